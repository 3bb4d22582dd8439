// SPDX-License-Identifier: MIT
// The channels the simulated receiver carries, read from a small text file.
#pragma once

#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::sim {

inline constexpr std::size_t kLabelWidth = 16;
inline constexpr std::size_t kExtendedWidth = 32;
inline constexpr int kMaxSongSeconds = 510;  // a song-time field is two bytes that are summed

struct Song {
  std::string artist;
  std::string title;
  int seconds = 0;
};

struct Channel {
  int number = 0;
  std::string name;
  std::string genre;
  bool premium = false;
  std::vector<Song> songs;
};

struct Lineup {
  std::vector<Channel> channels;  // ascending by number

  const Channel* find(int number) const;
  // The carried channel after `number`, wrapping past the highest to the lowest.
  const Channel* nextAfter(int number) const;
};

class LineupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Format, one record a line; blank lines and lines starting with '#' are ignored:
//   channel <number> | <name> | <genre> [| premium]
//   song <artist> | <title> | <seconds>
// A song belongs to the channel above it.
Lineup readLineup(std::istream& in, const std::string& sourceName);
Lineup loadLineup(const std::string& path);

}  // namespace corvane::sim

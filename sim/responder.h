// SPDX-License-Identifier: MIT
// Maps command payloads from the host to the payloads a freshly attached receiver answers with,
// and produces the label reports of a monitored channel from a song clock.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "lineup.h"

namespace corvane::sim {

struct ResponderOptions {
  std::uint32_t seed = 1;
  bool fatalOnUnknown = false;  // answer an unknown or truncated command with an 0xFF frame
  std::string radioId = "CV4R7Q2M";
};

struct SongPosition {
  std::size_t index = 0;  // into the channel's songs
  int elapsed = 0;        // whole seconds into the song
  double untilEnd = 0;    // song-clock seconds until the next song starts
};

class Responder {
 public:
  Responder(Lineup lineup, ResponderOptions options);

  // The unsolicited greeting of a receiver that has just been attached.
  static std::string announcement();

  // `now` is the song clock in seconds; every channel plays its songs in a loop on that clock.
  std::vector<std::string> handle(std::string_view command, double now);
  // Label reports once the monitored channel has moved on to another song.
  std::vector<std::string> tick(double now);
  // The periodic song-time report of the monitored channel.
  std::vector<std::string> songTime(double now);
  // Song-clock seconds until the monitored channel's song changes, if one is monitored.
  std::optional<double> untilSongChange(double now) const;

  SongPosition position(const Channel& channel, double now) const;
  const Lineup& lineup() const { return lineup_; }
  int tunedChannel() const { return tuned_; }
  bool muted() const { return muted_; }
  std::optional<int> monitoredChannel() const;

 private:
  struct Monitor {
    int channel = 0;
    bool service = true;   // channel name
    bool program = true;   // genre
    bool info = true;      // artist/title and song time
    bool extended = true;  // extended artist/title
    std::size_t songIndex = 0;
  };

  std::vector<std::string> powerUp();
  std::string changeChannel(int number);
  std::string channelInfo(const Channel* channel, int asked, double now);
  std::string extendedInfo(int number, double now);
  std::string signalQuality();
  std::vector<std::string> monitor(std::string_view command, double now);
  std::vector<std::string> songReports(const Channel& channel, const Monitor& m, double now) const;
  std::string songTimeReport(const Channel& channel, double now) const;
  std::vector<std::string> unknown(std::string_view command) const;

  Lineup lineup_;
  ResponderOptions options_;
  std::mt19937 rng_;
  std::vector<double> offsets_;  // per channel, where its playlist stood at clock 0
  int tuned_ = 0;
  bool muted_ = false;
  std::optional<Monitor> monitor_;
};

}  // namespace corvane::sim

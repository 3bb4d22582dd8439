// SPDX-License-Identifier: MIT
// Answers a host as a recorded receiver did. A capture holds what one host wrote and what it
// read after each write; a new host sends the same commands, perhaps in another order, in
// other pieces, or some the recording never saw. Each complete command is matched to a write
// of the capture and answered with what the receiver sent after that write; a command the
// capture does not hold is given back as unseen, so that the user learns where the replay and
// the session part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "comm/capture_format.h"

namespace corvane::sim {

struct ReplyChunk {
  double delay = 0;  // seconds after the command (or the opening) it answers
  std::string bytes;
};

struct Exchange {
  std::string command;
  std::vector<ReplyChunk> reply;
  int64_t line = 0;  // of the command in the capture
};

class ReplayScript {
 public:
  // Uses the port opened first in the capture; openings of other devices are left out.
  explicit ReplayScript(const std::vector<capture::Record>& records);

  // What the receiver sent unasked after the nth opening of its port (counted from 0).
  std::vector<ReplyChunk> greeting(std::size_t opening) const;
  const std::vector<Exchange>& exchanges() const { return exchanges_; }
  const std::string& device() const { return device_; }
  std::size_t devicesLeftOut() const { return devicesLeftOut_; }

  struct Answer {
    const Exchange* matched = nullptr;  // or:
    std::string unseen;                 // a command the capture never saw
  };
  // Takes bytes from the host; answers every command they complete, in order.
  std::vector<Answer> feed(std::string_view bytes);
  // Bytes held as the start of a longer command: the host has gone quiet, so they are unseen.
  std::vector<Answer> giveUp();
  bool holding() const { return !pending_.empty(); }
  // A new opener starts with nothing held.
  void reset() { pending_.clear(); }

 private:
  std::vector<Answer> match(bool final);
  const Exchange* choose(std::string_view pending);
  std::size_t unseenLength(bool final) const;

  std::string device_;
  std::size_t devicesLeftOut_ = 0;
  std::vector<std::vector<ReplyChunk>> greetings_;
  std::vector<Exchange> exchanges_;
  std::vector<bool> used_;
  std::size_t next_ = 0;  // the exchange expected next
  std::string pending_;
};

}  // namespace corvane::sim

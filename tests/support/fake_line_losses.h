// SPDX-License-Identifier: MIT
#pragma once
// FakeLineLosses: a serial backend whose lines are the real terminal devices, with loss counts
// the test raises, for every serial component of the process that opens a port while it lives.
// A pseudo-terminal never loses a byte; this is how a test shows what happens when a real line
// does.
//
//   FakeLineLosses losses;   // before the port opens
//   losses.dropBytes();      // the kernel dropped received bytes: the next read sees it
//   peer.write("x");         // ... and the component signals 1008

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "comm/serial_line.h"

namespace corvane::testing {

class FakeLineLosses {
 public:
  struct Counts {
    std::atomic<uint64_t> bufferOverruns{0};
    std::atomic<uint64_t> hardwareOverruns{0};
  };

  // A terminal line that also reports `counts`.
  class Line final : public comm::SerialLine {
   public:
    Line(std::unique_ptr<comm::SerialLine> terminal, std::shared_ptr<Counts> counts)
        : terminal_(std::move(terminal)), counts_(std::move(counts)) {}
    int fd() const override { return terminal_->fd(); }
    std::optional<std::string> configure(const comm::LineSettings& line,
                                         int32_t handshaking) override {
      return terminal_->configure(line, handshaking);
    }
    ssize_t read(char* into, size_t size) override { return terminal_->read(into, size); }
    ssize_t write(const char* from, size_t size) override { return terminal_->write(from, size); }
    std::optional<comm::LineLosses> losses() override {
      comm::LineLosses sum = terminal_->losses().value_or(comm::LineLosses{});
      sum.bufferOverruns += counts_->bufferOverruns;
      sum.hardwareOverruns += counts_->hardwareOverruns;
      return sum;
    }

   private:
    std::unique_ptr<comm::SerialLine> terminal_;
    std::shared_ptr<Counts> counts_;
  };

  FakeLineLosses()
      : previous_(comm::setSerialBackend([counts = counts_](const std::string& path) {
          return std::make_unique<Line>(comm::openTerminalLine(path), counts);
        })) {}
  ~FakeLineLosses() { comm::setSerialBackend(previous_); }
  FakeLineLosses(const FakeLineLosses&) = delete;
  FakeLineLosses& operator=(const FakeLineLosses&) = delete;

  void dropBytes(uint64_t n = 1) { counts_->bufferOverruns += n; }
  void overrun(uint64_t n = 1) { counts_->hardwareOverruns += n; }

 private:
  std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();
  comm::SerialBackend previous_;
};

}  // namespace corvane::testing

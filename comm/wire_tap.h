// SPDX-License-Identifier: MIT
#pragma once
// What the serial component writes and reads, shown to a person (the logging category
// corvane.wire, QT_LOGGING_RULES="corvane.wire.debug=true") and recorded to the capture file
// named by CORVANE_CAPTURE. Any host gets both without a rebuild.
//
// The port's read and write paths call it for every chunk, so while both are off it must cost
// no more than a test of two flags: that test is inline, and everything else is out of line.

#include <QLoggingCategory>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::comm {

Q_DECLARE_LOGGING_CATEGORY(wireCategory)

class CaptureFile;

class WireTap {
 public:
  using Settings = std::vector<std::pair<std::string, std::string>>;

  WireTap() = default;
  ~WireTap() { closed(); }
  WireTap(const WireTap&) = delete;
  WireTap& operator=(const WireTap&) = delete;

  // A port on `device` has opened with these settings (key, value).
  void opened(const std::string& device, const Settings& settings);
  void closed();

  void written(std::string_view bytes) {
    if (capture_ || wireCategory().isDebugEnabled()) record(Direction::Written, bytes);
  }
  void read(std::string_view bytes) {
    if (capture_ || wireCategory().isDebugEnabled()) record(Direction::Read, bytes);
  }

 private:
  enum class Direction { Written, Read };
  void record(Direction direction, std::string_view bytes);

  std::shared_ptr<CaptureFile> capture_;  // while open and capturing
  int64_t session_ = 0;
  std::string device_;
};

}  // namespace corvane::comm

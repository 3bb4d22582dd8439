// SPDX-License-Identifier: MIT
#include "comm/wire_tap.h"

#include <QDebug>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "comm/capture_format.h"

namespace corvane::comm {

// Off unless a rule turns it on: debug messages of a category are on by default otherwise.
Q_LOGGING_CATEGORY(wireCategory, "corvane.wire", QtInfoMsg)

namespace {

using MonotonicClock = std::chrono::steady_clock;

double secondsOf(MonotonicClock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

// The one capture of the process: every port of every thread appends to it, each line whole.
class CaptureFile {
 public:
  // The capture CORVANE_CAPTURE names at a port's opening; nothing when it is unset or the
  // file cannot be written (said on the log). Openings that name the same file share it.
  static std::shared_ptr<CaptureFile> named() {
    static std::mutex m;
    static std::shared_ptr<CaptureFile> current;
    const char* variable = std::getenv("CORVANE_CAPTURE");
    std::string path = variable ? variable : "";
    if (path.empty()) return nullptr;
    std::lock_guard lock(m);
    if (current && current->path_ == path) return current;
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out) {
      qWarning("corvane: cannot write the capture %s: %s", path.c_str(), std::strerror(errno));
      return nullptr;
    }
    current.reset(new CaptureFile(out, path));
    return current;
  }

  ~CaptureFile() { std::fclose(out_); }

  int64_t nextSession() {
    std::lock_guard lock(mutex_);
    return ++sessions_;
  }

  void write(capture::Record record) {
    std::lock_guard lock(mutex_);
    record.time = secondsOf(MonotonicClock::now() - start_);
    // Whole lines reach the file at once, so a host that dies leaves a readable capture.
    std::string line = capture::formatRecord(record);
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
  }

 private:
  CaptureFile(FILE* out, std::string path)
      : path_(std::move(path)), out_(out), start_(MonotonicClock::now()) {
    std::string header = std::string(capture::kHeaderLine) + "\n";
    std::fwrite(header.data(), 1, header.size(), out_);
    std::fflush(out_);
  }

  std::string path_;
  std::mutex mutex_;
  FILE* out_;
  MonotonicClock::time_point start_;
  int64_t sessions_ = 0;
};

void WireTap::opened(const std::string& device, const Settings& settings) {
  closed();
  device_ = device;
  capture_ = CaptureFile::named();
  if (capture_) {
    session_ = capture_->nextSession();
    capture::Record r;
    r.kind = capture::Record::Kind::Open;
    r.session = session_;
    r.settings = settings;
    r.device = device;
    capture_->write(std::move(r));
  }
  if (wireCategory().isDebugEnabled()) {
    QString shown;
    for (const auto& [key, value] : settings)
      shown += QString::fromStdString(" " + key + "=" + value);
    qCDebug(wireCategory).noquote().nospace()
        << QString::fromStdString(device) << " open "
        << QString::number(secondsOf(MonotonicClock::now().time_since_epoch()), 'f', 6) << shown;
  }
}

void WireTap::closed() {
  if (device_.empty()) return;
  if (capture_) {
    capture::Record r;
    r.kind = capture::Record::Kind::Close;
    r.session = session_;
    capture_->write(std::move(r));
  }
  qCDebug(wireCategory).noquote().nospace()
      << QString::fromStdString(device_) << " close "
      << QString::number(secondsOf(MonotonicClock::now().time_since_epoch()), 'f', 6);
  capture_.reset();
  device_.clear();
}

void WireTap::record(Direction direction, std::string_view bytes) {
  if (bytes.empty()) return;
  const bool written = direction == Direction::Written;
  if (capture_) {
    capture::Record r;
    r.kind = written ? capture::Record::Kind::Tx : capture::Record::Kind::Rx;
    r.session = session_;
    r.bytes = std::string(bytes);
    capture_->write(std::move(r));
  }
  // The time is the monotonic clock's own, so that traces of two programs line up.
  qCDebug(wireCategory).noquote().nospace()
      << QString::fromStdString(device_) << (written ? " tx " : " rx ")
      << QString::number(secondsOf(MonotonicClock::now().time_since_epoch()), 'f', 6) << " "
      << QString::fromStdString(capture::hexOf(bytes));
}

}  // namespace corvane::comm

// SPDX-License-Identifier: MIT
#include "comm/line_losses.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

#include <mutex>

namespace corvane::comm {
namespace {

std::mutex& readerMutex() {
  static std::mutex m;
  return m;
}

LineLossReader& currentReader() {
  static LineLossReader reader;
  return reader;
}

}  // namespace

std::optional<LineLosses> kernelLineLosses(int fd) {
  serial_icounter_struct counts{};
  if (fd < 0 || ::ioctl(fd, TIOCGICOUNT, &counts) != 0) return std::nullopt;
  return LineLosses{static_cast<uint64_t>(counts.buf_overrun),
                    static_cast<uint64_t>(counts.overrun)};
}

LineLossReader setLineLossReader(LineLossReader reader) {
  std::lock_guard lock(readerMutex());
  std::swap(reader, currentReader());
  return reader;
}

std::optional<LineLosses> readLineLosses(int fd) {
  LineLossReader reader;
  {
    std::lock_guard lock(readerMutex());
    reader = currentReader();
  }
  return reader ? reader(fd) : kernelLineLosses(fd);
}

}  // namespace corvane::comm

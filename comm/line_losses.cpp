// SPDX-License-Identifier: MIT
#include "comm/line_losses.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

#include <atomic>
#include <mutex>

namespace corvane::comm {
namespace {

// Supplies the loss counts of a serial line: from a replaceable process-wide reader, or from the
// driver when none is set, plus amounts added by hand. The reader is swapped and copied under one
// mutex, while the added amounts are atomics outside it. Mutex and reader are function-local
// statics, so each exists by its first use, even during static initialisation.
std::mutex& readerMutex() {
  static std::mutex m;
  return m;
}

LineLossReader& currentReader() {
  static LineLossReader reader;
  return reader;
}

std::atomic<uint64_t> addedBufferOverruns{0};
std::atomic<uint64_t> addedHardwareOverruns{0};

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
    // Copied under the lock but called after it, so a reader that itself calls setLineLossReader
    // does not deadlock.
    std::lock_guard lock(readerMutex());
    reader = currentReader();
  }
  std::optional<LineLosses> counts = reader ? reader(fd) : kernelLineLosses(fd);
  const uint64_t buffer = addedBufferOverruns, hardware = addedHardwareOverruns;
  // With nothing added, an empty result stays empty. Otherwise missing counts start from zero: 3
  // added buffer overruns give {3, 0}.
  if (buffer == 0 && hardware == 0) return counts;
  LineLosses sum = counts.value_or(LineLosses{});
  sum.bufferOverruns += buffer;
  sum.hardwareOverruns += hardware;
  return sum;
}

}  // namespace corvane::comm

void corvane_testing_add_line_losses(uint64_t bufferOverruns, uint64_t hardwareOverruns) {
  corvane::comm::addedBufferOverruns += bufferOverruns;  // in the file's unnamed namespace
  corvane::comm::addedHardwareOverruns += hardwareOverruns;
}

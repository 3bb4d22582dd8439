// SPDX-License-Identifier: MIT
// A UART under a pseudo-terminal, preloaded into a program that opens one: what a
// pseudo-terminal has not (the driver's loss counts, modem lines, an output queue that drains
// only as fast as the line sends) is played here, in the folder CORVANE_LINE_SHIM names.
//
// - counts: "overrun buf_overrun", read at every TIOCGICOUNT;
// - modem: the modem lines (TIOCM_* bits, decimal) after every change, written at once;
// - drained: while it does not exist, bytes written to a line wait in its output queue
//   (TIOCOUTQ tells how many) until flushed, and its close waits for them (up to 120 s), as
//   a UART's close waits for its queue to drain.
//
// A line is a pseudo-terminal's slave side; other descriptors pass through untouched.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum { kDescriptors = 1024 };
static size_t queued[kDescriptors];  // bytes written and not yet drained, per descriptor
static int modemLines;

static int isLine(int fd) {
  struct stat node;
  if (fd < 0 || fd >= kDescriptors || fstat(fd, &node) != 0 || !S_ISCHR(node.st_mode)) return 0;
  return major(node.st_rdev) >= 136 && major(node.st_rdev) <= 143;
}

static void shimPath(char* into, size_t size, const char* name) {
  const char* folder = getenv("CORVANE_LINE_SHIM");
  snprintf(into, size, "%s/%s", folder ? folder : ".", name);
}

static int exists(const char* name) {
  char path[4096];
  shimPath(path, sizeof path, name);
  return access(path, F_OK) == 0;
}

static void saveModemLines(void) {
  char path[4096], text[32];
  shimPath(path, sizeof path, "modem");
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const int n = snprintf(text, sizeof text, "%d\n", modemLines);
  if (write(fd, text, (size_t)n) != n) {
  }
  close(fd);
}

static void readCounts(struct serial_icounter_struct* counts) {
  char path[4096];
  shimPath(path, sizeof path, "counts");
  memset(counts, 0, sizeof *counts);
  FILE* file = fopen(path, "re");
  if (!file) return;
  if (fscanf(file, "%d %d", &counts->overrun, &counts->buf_overrun) != 2)
    counts->overrun = counts->buf_overrun = 0;
  fclose(file);
}

int ioctl(int fd, unsigned long request, ...) {
  static int (*next)(int, unsigned long, void*);
  if (!next) next = (int (*)(int, unsigned long, void*))dlsym(RTLD_NEXT, "ioctl");
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  if (!isLine(fd)) return next(fd, request, argument);
  switch (request) {
    case TIOCGICOUNT:
      readCounts((struct serial_icounter_struct*)argument);
      return 0;
    case TIOCOUTQ:
      *(int*)argument = exists("drained") ? 0 : (int)queued[fd];
      return 0;
    case TIOCMGET:
      *(int*)argument = modemLines;
      return 0;
    case TIOCMSET:
      modemLines = *(const int*)argument;
      saveModemLines();
      return 0;
    case TIOCMBIS:
      modemLines |= *(const int*)argument;
      saveModemLines();
      return 0;
    case TIOCMBIC:
      modemLines &= ~*(const int*)argument;
      saveModemLines();
      return 0;
    default:
      return next(fd, request, argument);
  }
}

ssize_t write(int fd, const void* bytes, size_t size) {
  static ssize_t (*next)(int, const void*, size_t);
  if (!next) next = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  const ssize_t n = next(fd, bytes, size);
  if (n > 0 && isLine(fd)) queued[fd] += (size_t)n;
  return n;
}

int tcflush(int fd, int which) {
  static int (*next)(int, int);
  if (!next) next = (int (*)(int, int))dlsym(RTLD_NEXT, "tcflush");
  if (fd >= 0 && fd < kDescriptors && (which == TCOFLUSH || which == TCIOFLUSH)) queued[fd] = 0;
  return next(fd, which);
}

int close(int fd) {
  static int (*next)(int);
  if (!next) next = (int (*)(int))dlsym(RTLD_NEXT, "close");
  if (fd >= 0 && fd < kDescriptors && queued[fd] > 0) {
    const struct timespec tick = {0, 10 * 1000 * 1000};
    for (int waited = 0; waited < 12000 && !exists("drained"); ++waited) nanosleep(&tick, NULL);
    queued[fd] = 0;
  }
  return next(fd);
}

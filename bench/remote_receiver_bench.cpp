// SPDX-License-Identifier: MIT
// bench_remote_receiver: how long an event takes from the pseudo-terminal to a corvane::Receiver
// that is a client of corvane-remote, on its local socket (unix:) and on its WebSocket (ws://),
// beside a Receiver on a pseudo-terminal of its own, in one run; and what each costs this
// process in CPU per event.
//
// Each path in turn, the others closed: a receiver frame (the mute answer, muted and unmuted in
// turn) is written into the far end of the path's terminal, and the clock stops when the
// Receiver's muteSet signal arrives; the next frame goes then. The CPU of this process over a
// path's rounds (every thread: the local Receiver's control thread, the remote ones' reading
// and parsing), divided by its rounds, is its CPU per event; the daemon's CPU per event is shown
// beside it. Repeated, so that the paths see the same moments of a busy machine.
//
//   bench_remote_receiver [--rounds N] [--repeats N]   (defaults 500 and 3)

#include <time.h>

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame.h"
#include "qt/receiver.h"
#include "remote/remote_testing.h"
#include "tests/support/pty_peer.h"
#include "tests/support/qt_app.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using corvane::Receiver;
using corvane::remote::testing::RemoteUnderTest;
using corvane::remote::testing::waitFor;

double processCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Another process's CPU (user and system) in seconds, from /proc.
double cpuSecondsOf(qint64 pid) {
  QFile stat(QString("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QByteArray line = stat.readAll();
  // The fields after the command's name, which may hold spaces, in parentheses.
  const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
  if (f.size() < 13) return 0;
  return double(f[11].toLongLong() + f[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

struct Path {
  const char* name;
  QString device;
  corvane::testing::PtyPeer* line;
  std::vector<double> latencyUs, callUs;
  double cpuSeconds = 0, daemonCpuSeconds = 0;
  long events = 0;
};

// One path's rounds: a fresh Receiver opens it, hears `rounds` mute answers one after the
// other, and closes. False when an event did not come.
bool runPath(Path& path, int rounds, qint64 daemon) {
  Receiver receiver;
  receiver.setDevice(path.device);
  QFuture<void> opened = receiver.open();
  if (!waitFor([&] { return opened.isFinished(); }, 60s) ||
      receiver.connectionState() != Receiver::Open) {
    std::fprintf(stderr, "%s: the Receiver did not open\n", path.name);
    return false;
  }
  long heard = 0;
  Clock::time_point arrived;
  QObject::connect(&receiver, &Receiver::muteSet, &receiver, [&] {
    arrived = Clock::now();
    ++heard;
  });
  const std::string frames[2] = {
      corvane::sim::encodeFrame(std::string("\x93\x01\x00\x01", 4)),
      corvane::sim::encodeFrame(std::string("\x93\x01\x00\x00", 4)),
  };
  const double cpuBefore = processCpuSeconds();
  const double daemonBefore = daemon ? cpuSecondsOf(daemon) : 0;
  for (int r = 0; r < rounds; ++r) {
    const long before = heard;
    const Clock::time_point sent = Clock::now();
    path.line->send(frames[r % 2]);
    if (!waitFor([&] { return heard > before; }, 10s)) {
      std::fprintf(stderr, "%s: round %d: no event\n", path.name, r);
      return false;
    }
    path.latencyUs.push_back(std::chrono::duration<double, std::micro>(arrived - sent).count());
  }
  path.cpuSeconds += processCpuSeconds() - cpuBefore;
  if (daemon) path.daemonCpuSeconds += cpuSecondsOf(daemon) - daemonBefore;
  path.events += rounds;
  // A late-bound call and its outcome, one after the other: the way back too.
  for (int r = 0; r < rounds; ++r) {
    const Clock::time_point asked = Clock::now();
    QFuture<QVariant> answer = receiver.call("getCurrentChannelNumber");
    if (!waitFor([&] { return answer.isFinished(); }, 10s)) {
      std::fprintf(stderr, "%s: call %d: no outcome\n", path.name, r);
      return false;
    }
    path.callUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - asked).count());
  }
  QFuture<void> closed = receiver.close();
  waitFor([&] { return closed.isFinished(); }, 30s);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 500, repeats = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--repeats")) repeats = std::atoi(argv[i + 1]);
  }
  corvane::testing::ensureQtApp();
  corvane::testing::PtyPeer own(8), shared(9);
  QTemporaryDir dir;
  const QString socket = dir.filePath("remote.sock");
  RemoteUnderTest remote({"--socket", socket, "--max-rate", "100000"}, {},
                         QString::fromStdString(shared.devicePath()));
  std::vector<Path> paths = {
      {"local", QString::fromStdString(own.devicePath()), &own, {}, {}},
      {"unix:", "unix:" + socket, &shared, {}, {}},
      {"ws://", QString("ws://127.0.0.1:%1").arg(remote.port()), &shared, {}, {}},
  };
  for (int r = 0; r < repeats; ++r)
    for (Path& p : paths)
      if (!runPath(p, rounds, p.line == &shared ? remote.pid() : 0)) return 1;

  std::printf("%d events on each path, in %d runs of %d\n", rounds * repeats, repeats, rounds);
  const Path& local = paths[0];
  const double localP50 = percentile(local.latencyUs, 0.5);
  const double localP99 = percentile(local.latencyUs, 0.99);
  const double localCpu = local.cpuSeconds / double(local.events) * 1e6;
  std::printf("%-6s %9s %9s %12s %12s %14s %10s %16s %12s %12s\n", "path", "p50 us", "p99 us",
              "p50 ratio", "p99 ratio", "cpu us/event", "cpu ratio", "daemon us/event",
              "call p50 us", "call p99 us");
  for (const Path& p : paths) {
    const double p50 = percentile(p.latencyUs, 0.5), p99 = percentile(p.latencyUs, 0.99);
    const double cpu = p.cpuSeconds / double(p.events) * 1e6;
    std::printf("%-6s %9.0f %9.0f %11.2fx %11.2fx %14.1f %9.2fx %16.1f %12.0f %12.0f\n", p.name,
                p50, p99, p50 / localP50, p99 / localP99, cpu, cpu / localCpu,
                p.daemonCpuSeconds / double(p.events) * 1e6, percentile(p.callUs, 0.5),
                percentile(p.callUs, 0.99));
  }
  return 0;
}

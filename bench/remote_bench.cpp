// SPDX-License-Identifier: MIT
// bench_remote: how long an event takes from the pseudo-terminal to 50 WebSocket clients of
// corvane-remote. A frame written into the receiver's side of a real pseudo-terminal is read
// by the remote's control, decoded, printed as the shell's JSON and fanned out; the clock
// stops for each client when its copy of the decoded event arrives. The clients read in this
// process, one thread for all of them, as a small box's clients would not: the numbers are an
// upper bound of what one client sees.
//
//   bench_remote [--clients N] [--rounds N]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/fan_out.h"
#include "frame.h"
#include "remote/remote_testing.h"
#include "tests/support/pty_peer.h"
#include "tests/support/qt_app.h"

namespace {

using Clock = std::chrono::steady_clock;
using corvane::remote::testing::RemoteUnderTest;
using corvane::remote::testing::waitFor;
using corvane::remote::testing::WsPeer;

}  // namespace

int main(int argc, char** argv) {
  int clients = 50, rounds = 400;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--clients")) clients = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
  }
  corvane::testing::ensureQtApp();
  corvane::testing::PtyPeer receiver(9);
  RemoteUnderTest remote({"--max-clients", QString::number(clients + 1), "--max-rate", "100000"},
                         {}, QString::fromStdString(receiver.devicePath()));
  std::vector<std::unique_ptr<WsPeer>> peers;
  std::vector<Clock::time_point> arrived(clients);
  std::vector<int> seen(clients, 0);
  for (int i = 0; i < clients; ++i) {
    peers.push_back(remote.client());
    if (!corvane::remote::testing::has(*peers.back(), "state")) {
      std::fprintf(stderr, "client %d was not admitted\n", i);
      return 1;
    }
    peers.back()->keep = false;
    peers.back()->onMessage = [&, i](const QByteArray& m) {
      if (m.startsWith("{\"event\":\"respMuteSet\"")) {
        arrived[i] = Clock::now();
        ++seen[i];
      }
    };
  }
  // The receiver's answer to a mute: one frame of 8 bytes.
  const std::string frame = corvane::sim::encodeFrame(std::string("\x93\x01\x00\x01", 4));
  corvane::bench::FanOutTimes times;
  for (int r = 1; r <= rounds; ++r) {
    const Clock::time_point sent = Clock::now();
    receiver.send(frame);
    if (!waitFor(
            [&] { return std::all_of(seen.begin(), seen.end(), [r](int n) { return n >= r; }); },
            std::chrono::seconds(10))) {
      std::fprintf(stderr, "round %d: not every client heard the event\n", r);
      return 1;
    }
    times.addRound(sent, arrived);
  }
  std::printf("%d clients, %d events each\n", clients, rounds);
  times.print();
  return 0;
}

// SPDX-License-Identifier: MIT
// bench_soak: an hour (or more) of receiver traffic, compressed, through a live control on a
// real pseudo-terminal. The simulator's responder answers what the host sends; the host
// follows a channel, asks for signal and channel information and changes channel now and
// then, as a radio front end would. Prints throughput, peak memory and memory growth.
//
//   bench_soak [--minutes N] [--time-every SECONDS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "control/xmcontrol.h"
#include "frame.h"
#include "lineup.h"
#include "link/incoming.h"
#include "responder.h"
#include "tests/support/port_control.h"
#include "tests/support/qt_app.h"

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;

// A field of /proc/self/status in KiB (VmRSS, VmHWM).
long statusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  size_t n = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, n, field) == 0 && line[n] == ':') return std::atol(line.c_str() + n + 1);
  return -1;
}

// What the host takes from the events: every raw frame, every report.
class HostSink : public EventSink {
 public:
  void onEvent(int32_t id, VariantRefs) override {
    if (id == eventid::respRAW) ++frames;
    if (id == eventid::ControlError) ++errors;
    if (id == eventid::respSingle) ++bytes;
  }
  size_t frames = 0, errors = 0, bytes = 0;
};

std::string hexOf(const std::vector<int>& bytes) {
  std::string out;
  char piece[4];
  for (int b : bytes) {
    std::snprintf(piece, sizeof piece, "%02X", b);
    out += (out.empty() ? "" : " ") + std::string(piece);
  }
  return out;
}

struct Options {
  double minutes = 60;
  double timeEvery = 1;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--minutes"))
      o.minutes = std::atof(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--time-every"))
      o.timeEvery = std::atof(argv[i + 1]);
    else
      break;
  }
  if (o.minutes <= 0 || o.timeEvery <= 0) {
    std::fprintf(stderr, "usage: bench_soak [--minutes N] [--time-every SECONDS]\n");
    std::exit(2);
  }
  return o;
}

int run(const Options& o) {
  testing::PortControl live;
  HostSink host;
  live.control.unadvise(&live.recorder);
  live.control.advise(&host);
  sim::Responder receiver(sim::loadLineup(CORVANE_SIM_LINEUP), sim::ResponderOptions{});
  sim::FrameDecoder fromHost;
  double now = 0;  // song clock, seconds

  // What the host sent goes to the receiver; its replies go back on the line.
  auto exchange = [&](const std::vector<int>& command) {
    std::string hex = hexOf(command);
    live.control.SendCommand(hex);
    std::string sent = live.peer.read(command.size() + 6);
    std::string replies;
    for (const auto& item : fromHost.feed(sent))
      if (item.kind == sim::DecodedItem::Kind::Frame)
        for (const auto& r : receiver.handle(item.bytes, now)) replies += sim::encodeFrame(r);
    return replies;
  };
  auto deliver = [&](const std::string& bytes) {
    // Far faster than 9600 baud, but never more waiting than the port's input buffer holds.
    const size_t base = host.bytes;
    for (size_t at = 0; at < bytes.size(); at += 512) {
      size_t n = std::min<size_t>(512, bytes.size() - at);
      live.peer.write(std::string_view(bytes).substr(at, n));
      testing::runUntil([&] { return host.bytes + 256 >= base + at + n; });
    }
    testing::runUntil([&] { return host.bytes >= base + bytes.size(); });
  };

  const std::vector<int> channels = [&] {
    std::vector<int> out;
    for (const auto& c : receiver.lineup().channels) out.push_back(c.number);
    return out;
  }();
  deliver(exchange({0x00, 0x10, 0x10, 0x10, 0x01}));

  const double end = o.minutes * 60;
  const auto started = Clock::now();
  std::vector<long> firstTenth, lastTenth;
  size_t step = 0, channelIndex = 0;
  double nextSongTime = 0;
  while (now < end) {
    if (step % 300 == 0) {  // every five minutes a new channel, followed
      int channel = channels[channelIndex++ % channels.size()];
      deliver(exchange({0x10, 0x02, channel, 0x00, 0x00, 0x01}));
      deliver(exchange({0x50, channel, 0x01, 0x01, 0x01, 0x01}));
    }
    if (step % 10 == 0) {  // the front end refreshes its display
      deliver(exchange({0x43}));
      deliver(exchange({0x25, 0x08, channels[step % channels.size()], 0x00}));
    }
    std::string reports;
    for (const auto& r : receiver.tick(now)) reports += sim::encodeFrame(r);
    while (nextSongTime <= now) {
      for (const auto& r : receiver.songTime(now)) reports += sim::encodeFrame(r);
      nextSongTime += o.timeEvery;
    }
    deliver(reports);
    long rss = statusKiB("VmRSS");
    if (now < end / 10) firstTenth.push_back(rss);
    if (now >= end - end / 10) lastTenth.push_back(rss);
    now += 1;
    ++step;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  live.control.unadvise(&host);

  auto mean = [](const std::vector<long>& v) {
    double sum = 0;
    for (long x : v) sum += static_cast<double>(x);
    return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
  };
  std::printf("simulated_minutes: %.1f\n", o.minutes);
  std::printf("wall_seconds: %.2f\n", seconds);
  std::printf("frames: %zu\n", host.frames);
  std::printf("bytes: %zu\n", host.bytes);
  std::printf("frames_per_second: %.0f\n", static_cast<double>(host.frames) / seconds);
  std::printf("bytes_per_second: %.0f\n", static_cast<double>(host.bytes) / seconds);
  std::printf("control_errors: %zu\n", host.errors);
  std::printf("peak_rss_kib: %ld\n", statusKiB("VmHWM"));
  std::printf("rss_first_tenth_kib: %.0f\n", mean(firstTenth));
  std::printf("rss_last_tenth_kib: %.0f\n", mean(lastTenth));
  std::printf("rss_growth_kib: %.0f\n", mean(lastTenth) - mean(firstTenth));
  std::printf("receive_buffer_bytes_at_end: %zu\n",
              modIncommingProcessor::rxBufferSizeForTesting());
  return host.errors == 0 ? 0 : 1;
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  return corvane::run(corvane::parse(argc, argv));
}

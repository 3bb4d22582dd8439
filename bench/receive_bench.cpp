// SPDX-License-Identifier: MIT
// Receive reassembly cost per byte, with a live control and a sink that does nothing, beside
// the cost of splitting the whole buffer again at every step, and the same replies end to end:
// written at full speed on a pseudo-terminal, through the serial component and OnComm.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "control/xmcontrol_internal.h"
#include "frame.h"
#include "lineup.h"
#include "link/incoming.h"
#include "responder.h"
#include "tests/support/literal_receiver.h"
#include "tests/support/pty_peer.h"
#include "tests/support/qt_app.h"
#include "tests/support/receiver_traffic.h"

namespace corvane {
namespace {

using Stream = std::vector<std::string>;

class NoopSink : public EventSink {
 public:
  void onEvent(int32_t, VariantRefs) override {}
};

struct LiveControl {
  LiveControl() {
    control.advise(&sink);
    gXMControl = &control;
  }
  ~LiveControl() { gXMControl = nullptr; }
  XMControl control;
  NoopSink sink;
};

void addByte(Stream& s, int b) {
  s.emplace_back(1, static_cast<char>(b));
}

// Noise that never holds the header pair, from the shared traffic generator.
void addNoise(Stream& s, std::mt19937& rng, size_t count) {
  std::string noise = s.empty() ? std::string() : s.back();
  const size_t keep = noise.size();
  testing::appendNoise(noise, rng, count);
  for (size_t i = keep; i < noise.size(); ++i) addByte(s, static_cast<unsigned char>(noise[i]));
}

void addFrame(Stream& s, std::string_view payload) {
  for (char c : sim::encodeFrame(payload)) s.emplace_back(1, c);
}

void addReplies(Stream& s, const std::vector<std::string>& replies) {
  for (const auto& r : replies) addFrame(s, r);
}

Stream replyMix() {
  const auto replies = testing::receiverReplies();
  Stream s;
  while (s.size() < (64u << 10)) addReplies(s, replies);
  return s;
}

Stream garbageSeparated(size_t bytes) {
  const auto replies = testing::receiverReplies();
  std::mt19937 rng(2);
  Stream s;
  while (s.size() < bytes) {
    addNoise(s, rng, 4096);
    addReplies(s, replies);
  }
  return s;
}

// No header at all; its first four bytes declare the longest length that still completes.
Stream headerless(size_t bytes) {
  std::mt19937 rng(3);
  Stream s;
  for (int b : {0x11, 0x22, 0x7F, 0xFB}) addByte(s, b);
  addNoise(s, rng, bytes - 4);
  return s;
}

double cpuSeconds(clockid_t clock) {
  timespec t{};
  ::clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// CPU of the thread that receives (the host's, with the kernel's work in its system calls)
// and of the whole process (with whatever feeds it), over a run.
struct CpuMeter {
  double thread = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  double process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
};

// Time per byte, and CPU per byte from the meter started before the run, so that in-process
// and end-to-end compare in one run.
void report(benchmark::State& state, size_t bytesPerRun, const CpuMeter& since) {
  double bytes = static_cast<double>(bytesPerRun) * static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["ns_per_byte"] =
      benchmark::Counter(bytes * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["cpu_ns_per_byte"] =
      (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - since.thread) * 1e9 / bytes;
  state.counters["process_cpu_ns_per_byte"] =
      (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - since.process) * 1e9 / bytes;
}

// What the port's notification does with a failure: it reports it and takes the next byte.
template <class Process>
void receive(const std::string& byte, Process process) {
  try {
    process(byte);
  } catch (const Failure& f) {
    reportOnLive(f, source::OnComm);
  }
}

void runReal(benchmark::State& state, const Stream& stream, bool trackPeak) {
  LiveControl live;
  size_t peak = 0;
  const CpuMeter cpu;
  for (auto _ : state) {
    modIncommingProcessor::resetReceiveStateForTesting();
    for (const std::string& b : stream) {
      receive(b, modIncommingProcessor::ProcessIncoming);
      if (trackPeak) peak = std::max(peak, modIncommingProcessor::rxBufferSizeForTesting());
    }
  }
  report(state, stream.size(), cpu);
  if (trackPeak) state.counters["peak_buffer_bytes"] = static_cast<double>(peak);
  modIncommingProcessor::resetReceiveStateForTesting();
}

// Counts the bytes raised, so that the run knows when the last one came; otherwise nothing.
class CountingSink : public EventSink {
 public:
  void onEvent(int32_t id, VariantRefs) override { bytes += id == eventid::respSingle; }
  size_t bytes = 0;
};

// Writes every byte to the far end as fast as the terminal takes it.
void writeAll(int fd, const std::string& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, 100);
    ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n > 0) at += static_cast<size_t>(n);
  }
}

// The reply mix sixteen times over (1 MiB), written at full speed on a pseudo-terminal's far
// end by a thread of its own, through the real serial component, its notifications and the
// control's OnComm handler, to a sink that does nothing but count.
void BM_EndToEndReplyMix(benchmark::State& state) {
  std::string bytes;
  for (const std::string& b : replyMix()) bytes += b;
  for (std::string once = bytes; bytes.size() < (1u << 20);) bytes += once;
  testing::PtyPeer peer(2);
  XMControl control;
  int16_t off = 0, port = 2;
  control.ShowSplash(off);
  CountingSink sink;
  control.advise(&sink);
  control.InitializeXM(port);
  const CpuMeter cpu;
  for (auto _ : state) {
    sink.bytes = 0;
    std::thread writer(writeAll, peer.masterFd(), std::cref(bytes));
    bool all =
        testing::runUntil([&] { return sink.bytes == bytes.size(); }, std::chrono::seconds(120));
    writer.join();
    if (!all) state.SkipWithError("not every byte arrived");
  }
  report(state, bytes.size(), cpu);
  control.CloseXM();
  control.unadvise(&sink);
}

void runLiteral(benchmark::State& state, const Stream& stream) {
  LiveControl live;
  size_t peak = 0;
  const CpuMeter cpu;
  for (auto _ : state) {
    testing::LiteralReceiver literal;
    for (const std::string& b : stream) {
      receive(b, [&](const std::string& d) { literal.process(d); });
      peak = std::max(peak, literal.buffer().size());
    }
  }
  report(state, stream.size(), cpu);
  state.counters["peak_buffer_bytes"] = static_cast<double>(peak);
}

void BM_ReplyMix(benchmark::State& state) {
  static const Stream s = replyMix();
  runReal(state, s, false);
}
void BM_GarbageSeparated(benchmark::State& state) {
  static const Stream s = garbageSeparated(256u << 10);
  runReal(state, s, false);
}
void BM_Headerless1MiB(benchmark::State& state) {
  static const Stream s = headerless(1u << 20);
  runReal(state, s, true);
}

void BM_LiteralReplyMix(benchmark::State& state) {
  static const Stream s = replyMix();
  runLiteral(state, s);
}
void BM_LiteralGarbageSeparated(benchmark::State& state) {
  static const Stream s = garbageSeparated(32u << 10);
  runLiteral(state, s);
}
void BM_LiteralHeaderless(benchmark::State& state) {
  runLiteral(state, headerless(static_cast<size_t>(state.range(0))));
}

BENCHMARK(BM_ReplyMix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EndToEndReplyMix)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GarbageSeparated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Headerless1MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralReplyMix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralGarbageSeparated)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LiteralHeaderless)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Arg(4 << 10)
    ->Arg(16 << 10);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();

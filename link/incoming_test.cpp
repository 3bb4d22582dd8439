// SPDX-License-Identifier: MIT
#include "link/incoming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "control/radio_state.h"
#include "control/xmcontrol_internal.h"
#include "sim/bytes_testing.h"
#include "tests/support/literal_receiver.h"
#include "tests/support/receive_streams.h"
#include "tests/support/recorder.h"
#include "time/clock.h"

namespace corvane {
namespace {

using modIncommingProcessor::ProcessIncoming;
using testing::EventRecorder;
using testing::LiteralReceiver;
using testing::ReceiveStream;

std::string byteText(int b) {
  return std::string(1, static_cast<char>(b));
}

bool isTyped(int32_t id) {
  return id >= eventid::respPoweredOn && id <= eventid::respUnknown;
}

// One line per event: its name and its parameters.
std::string render(const testing::RecordedEvent& e) {
  std::string out = e.name + "(";
  for (size_t i = 0; i < e.params.size(); ++i) out += (i ? ", " : "") + debugString(e.params[i]);
  return out + ")";
}

class Receive : public ::testing::Test {
 protected:
  void SetUp() override {
    modIncommingProcessor::resetReceiveStateForTesting();
    control.advise(&rec);
    gXMControl = &control;
  }
  void TearDown() override {
    gXMControl = nullptr;
    modIncommingProcessor::resetReceiveStateForTesting();
  }

  // Feeds bytes and gives the failures thrown, as "index:number".
  std::vector<std::string> feed(const std::vector<int>& bytes) {
    std::vector<std::string> failures;
    for (size_t i = 0; i < bytes.size(); ++i) {
      try {
        ProcessIncoming(byteText(bytes[i]));
      } catch (const Failure& f) {
        failures.push_back(std::to_string(i) + ":" + std::to_string(f.number()));
      }
    }
    return failures;
  }

  // The events other than the typed ones, which come from the response handlers.
  std::vector<std::string> rawEvents() const {
    std::vector<std::string> out;
    for (const auto& e : rec.events)
      if (!isTyped(e.id)) out.push_back(render(e));
    return out;
  }
  std::vector<std::string> frames() const {
    std::vector<std::string> out;
    for (const auto& e : rec.named("respRAW")) out.push_back(e.params[0].str());
    return out;
  }

  XMControl control;
  EventRecorder rec;
};

TEST_F(Receive, EachThreadReassemblesItsOwnStream) {
  feed({0x5A, 0xA5, 0x00, 0x02, 0xF2});
  // Another thread starts with an empty buffer and leaves this one's alone; a thread after it
  // starts afresh too.
  for (int round = 0; round < 2; ++round) {
    size_t before = 1, after = 0;
    std::thread other([&] {
      before = modIncommingProcessor::rxBufferSizeForTesting();
      ProcessIncoming(byteText(0x5A));
      ProcessIncoming(byteText(0xA5));
      after = modIncommingProcessor::rxBufferSizeForTesting();
    });
    other.join();
    EXPECT_EQ(before, 0u);
    EXPECT_EQ(after, 6u);
  }
  feed({0xFA, 0xED, 0xED});
  EXPECT_EQ(frames(), std::vector<std::string>{"F2 FA  "});
}

TEST_F(Receive, OneFrameRaisesEveryByteThenItsRawEventsAtTheLastPayloadByte) {
  EXPECT_TRUE(feed({0x5A, 0xA5, 0x00, 0x02, 0xF2, 0xFA, 0xED, 0xED}).empty());
  std::vector<std::string> expected;
  for (const char* b : {"5A", "A5", "00", "02", "F2", "FA"})
    expected.push_back(std::string("respSingle(str \"") + b + "\")");
  expected.push_back("respRAWALL(str \"5A A5 00 02 F2 FA \")");
  expected.push_back("respRAW(str \"F2 FA  \", str \"" + std::string("\xF2\xFA") +
                     "\", str \"242 250\", str \"respUnknown\")");
  expected.push_back("respSingle(str \"ED\")");
  expected.push_back("respSingle(str \"ED\")");
  EXPECT_EQ(rawEvents(), expected);

  // Whatever the handler raises comes before the raw events and is the unknown response.
  bool seenRawAll = false;
  for (const auto& e : rec.events) {
    if (e.id == eventid::respRAWALL) seenRawAll = true;
    if (isTyped(e.id)) {
      EXPECT_FALSE(seenRawAll);
      EXPECT_EQ(e.name, "respUnknown");
    }
  }
}

const std::string kOverflow = std::to_string(err::kOverflow);

class Streams : public Receive, public ::testing::WithParamInterface<ReceiveStream> {};

TEST_P(Streams, DeliverExactlyTheFramesTheHeaderRuleGives) {
  const ReceiveStream& s = GetParam();
  std::vector<int> bytes;
  for (char c : sim::test::bytes(s.bytes)) bytes.push_back(static_cast<unsigned char>(c));
  std::vector<std::string> failures;
  for (size_t at : s.overflows) failures.push_back(std::to_string(at) + ":" + kOverflow);
  EXPECT_EQ(feed(bytes), failures);
  std::vector<std::string> frames;
  for (const auto& e : rec.named("respRAW"))
    frames.push_back(e.params[3].str() + " " + e.params[0].str());
  EXPECT_EQ(frames, s.frames);
}

INSTANTIATE_TEST_SUITE_P(Receive, Streams, ::testing::ValuesIn(testing::receiveStreams()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Receive, TokenListOfAFrameReachesItsHandlerAndTheTypeNameItsRawEvent) {
  feed({0x5A, 0xA5, 0x00, 0x02, 0xFF, 0x07, 0xED});
  auto raw = rec.named("respRAW");
  ASSERT_EQ(raw.size(), 1u);
  EXPECT_EQ(raw[0].params[1].str(), "\xFF\a");
  EXPECT_EQ(raw[0].params[2].str(), "255 7");
  EXPECT_EQ(raw[0].params[3].str(), "respFatalError");
  for (const auto& e : rec.named("respFatalError")) {
    std::vector<Variant> tokens;
    for (const char* t : {"5A", "A5", "00", "02", "FF", "07", ""}) tokens.emplace_back(t);
    EXPECT_EQ(e.params[0], Variant(tokens));
  }
}

TEST_F(Receive, RawAllHandlerAssigningTheBufferSteersWhatFollows) {
  // The handler empties the buffer: the length is known (1) and four more pieces are read
  // as a new length field (0x0000), so the fourth byte after delivery completes a frame.
  int rawAlls = 0;
  rec.handler = [&](int32_t id, std::span<Variant* const> params) {
    if (id == eventid::respRAWALL && rawAlls++ == 0) *params[0] = Variant("");
  };
  feed({0x5A, 0xA5, 0x00, 0x01, 0xE0, 0xED, 0xED, 0x00, 0x00});
  auto all = rec.named("respRAWALL");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].params[0].str(), "ED ED 00 00 ");
  EXPECT_EQ(frames(), (std::vector<std::string>{"E0  ", " "}));
}

TEST_F(Receive, NonHexLengthFromTheHostFailsAndTheOldLengthStands) {
  rec.handler = [&](int32_t id, std::span<Variant* const> params) {
    if (id == eventid::respRAWALL && params[0]->str().starts_with("5A")) {
      *params[0] = Variant("ZZ QQ XX ");
    }
  };
  // The fourth piece makes "XX" the length's high byte: a type mismatch. The known length 1
  // still holds, so the next byte completes "ZZ QQ XX ED ED ".
  EXPECT_EQ(feed({0x5A, 0xA5, 0x00, 0x01, 0xE0, 0xED, 0xED, 0x5A, 0xA5, 0x00, 0x01, 0xE1}),
            (std::vector<std::string>{"5:" + std::to_string(err::kTypeMismatch)}));
  EXPECT_EQ(frames(), (std::vector<std::string>{"E0  ", "ED  ", "E1  "}));
  EXPECT_EQ(rec.named("respRAWALL")[1].params[0].str(), "ZZ QQ XX ED ED ");
}

TEST_F(Receive, WithoutLiveInstanceNothingIsRaisedButReassemblyGoesOn) {
  gXMControl = nullptr;
  feed({0x5A, 0xA5, 0x00, 0x03, 0xE0});
  gXMControl = &control;
  feed({0x01, 0x02, 0xED});
  EXPECT_EQ(frames(), (std::vector<std::string>{"E0 01 02  "}));
  EXPECT_EQ(rec.named("respSingle").size(), 3u);
}

// A stream without headers whose first four bytes declare the longest deliverable length.
std::vector<int> headerless(int high, int low, size_t payload) {
  std::vector<int> bytes{0x11, 0x22, high, low};
  for (size_t i = 0; i < payload; ++i) bytes.push_back(0x30 + static_cast<int>(i % 7));
  return bytes;
}

TEST_F(Receive, LongestDeliverableLengthAssemblesAndTheBufferStaysBounded) {
  for (int b : headerless(0x7F, 0xFB, 32763 + 5000)) {
    ProcessIncoming(byteText(b));
    ASSERT_LE(modIncommingProcessor::rxBufferSizeForTesting(), 3u * 32767u);
  }
  ASSERT_EQ(rec.named("respRAW").size(), 1u);
  EXPECT_EQ(rec.named("respRAW")[0].params[0].str().size(), 3u * 32763u + 1u);
  EXPECT_EQ(rec.named("respRAWALL")[0].params[0].str().size(), 3u * 32767u);
  EXPECT_LT(modIncommingProcessor::rxBufferSizeForTesting(), 16u);
}

// 0x7FFC up to 0x7FFF are lengths, not overflows (0x8000 is the first of those); the count
// they wait for lies beyond 16 bits, so only a header ends the wait.
TEST_F(Receive, LengthsUpTo7FFFAreTakenNeverCompleteAndAHeaderRecovers) {
  for (int low : {0xFC, 0xFF}) {
    SCOPED_TRACE(low);
    modIncommingProcessor::resetReceiveStateForTesting();
    rec.clear();
    std::vector<int> bytes = headerless(0x7F, low, 32768 + 10);
    for (int b : {0x5A, 0xA5, 0x00, 0x01, 0xE0}) bytes.push_back(b);
    EXPECT_EQ(feed(bytes), std::vector<std::string>{});
    EXPECT_EQ(frames(), (std::vector<std::string>{"E0  "}));
  }
}

// ---- The real reassembly against the rules read word for word --------------------------

struct StreamRun {
  std::vector<std::string> log;
  size_t frames = 0;
};

// How the deterministic host of a stream behaves.
struct Host {
  // Every few frames its respRAWALL handler rewrites the buffer.
  bool rewrites = false;
  // Now and then a handler runs an event loop, as a modal dialog does, and so takes the next
  // bytes before it returns: in a typed event, in respRAWALL (after a rewrite) and in respSingle.
  std::function<void()> takeByte;
};

void installHost(EventRecorder& rec, const Host& host) {
  rec.handler = [host, rawAlls = size_t{0}, typed = 0, singles = 0, nesting = 0](
                    int32_t id, std::span<Variant* const> params) mutable {
    auto take = [&](int n) {
      if (!host.takeByte || nesting >= 3) return;
      ++nesting;
      for (int i = 0; i < n; ++i) host.takeByte();
      --nesting;
    };
    if (isTyped(id) && typed++ % 3 == 0) take(1 + typed % 4);
    if (id == eventid::respSingle && ++singles % 89 == 0) take(2);
    if (id != eventid::respRAWALL) return;
    if (!host.rewrites) return take(rawAlls++ % 3);
    switch (rawAlls++ % 8) {
      case 0:
        *params[0] = Variant("");
        break;
      case 1:
        *params[0] = Variant("5A A5 00 ");
        break;
      case 2:
        *params[0] = Variant(int16_t(5));
        break;
      case 3:
        *params[0] = Variant("11 22 33 44 55 ");
        break;
      case 4:
        *params[0] = Variant("ZZ QQ 7 ");
        break;
      default:
        break;
    }
    take(static_cast<int>(rawAlls % 3));
  };
}

std::vector<std::string> randomStream(uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  const int codes[] = {0x80, 0x81, 0x90, 0x93, 0xA2, 0xA5, 0xB1, 0xC3, 0xD0, 0xD3,
                       0xD6, 0xE0, 0xE1, 0xE3, 0xFF, 0x42, 0xF2, 0x00, 0x5A, 0xA5};
  const int noisy[] = {0x5A, 0xA5, 0x00, 0x80, 0xFF, 0xED, 0x7F, 0xFC};
  std::vector<std::string> out;
  auto add = [&](int b) { out.push_back(byteText(b)); };
  while (out.size() < 1500) {
    switch (pick(6)) {
      case 0:
      case 1:
      case 2: {  // a frame, its length sometimes wrong
        int n = pick(12);
        int declared = pick(5) == 0 ? pick(16) : n;
        add(0x5A), add(0xA5), add(declared >> 8), add(declared & 0xFF);
        if (n) add(codes[pick(20)]);
        for (int i = 1; i < n; ++i) add(pick(3) == 0 ? noisy[pick(8)] : pick(256));
        if (pick(2)) add(0xED), add(0xED);
        break;
      }
      case 3:  // noise rich in header and length bytes
        for (int i = pick(8); i >= 0; --i) add(noisy[pick(8)]);
        break;
      case 4:  // any bytes
        for (int i = pick(8); i >= 0; --i) add(pick(256));
        break;
      default:  // an empty read, or a length too large to complete
        if (pick(2))
          out.emplace_back();
        else
          add(0x5A), add(0xA5), add(0x7F), add(0xFC + pick(6));
    }
  }
  return out;
}

template <class Process>
StreamRun runStream(const std::vector<std::string>& stream, bool rewrites, bool reenters,
                    Process process) {
  XMControl control;
  EventRecorder rec;
  StreamRun run;
  size_t next = 0;
  auto feed = [&] {
    size_t i = next++;
    try {
      process(stream[i]);
    } catch (const Failure& f) {
      run.log.push_back("failure at " + std::to_string(i) + ": " + std::to_string(f.number()) +
                        " " + f.description());
    }
  };
  Host host{rewrites, nullptr};
  if (reenters)
    host.takeByte = [&] {
      if (next < stream.size()) feed();
    };
  installHost(rec, host);
  control.advise(&rec);
  gXMControl = &control;
  while (next < stream.size()) {
    size_t before = rec.events.size();
    feed();
    for (size_t k = before; k < rec.events.size(); ++k) run.log.push_back(render(rec.events[k]));
  }
  run.frames = rec.named("respRAW").size();
  gXMControl = nullptr;
  return run;
}

TEST(ReceiveAgainstRules, RandomStreamsRaiseTheSameEventsAndFailures) {
  // Decoders may read the clock and the radio state: give both runs the same ones.
  ScopedClock clock("12:00:00");
  size_t frames = 0;
  for (uint32_t seed = 1; seed <= 90; ++seed) {
    bool rewrites = seed % 2 == 0, reenters = seed % 3 == 0;
    std::vector<std::string> stream = randomStream(seed);
    modIncommingProcessor::resetReceiveStateForTesting();
    modGlobalVar::RadioState = {};
    StreamRun real =
        runStream(stream, rewrites, reenters, [](const std::string& d) { ProcessIncoming(d); });
    LiteralReceiver literal;
    modGlobalVar::RadioState = {};
    StreamRun model =
        runStream(stream, rewrites, reenters, [&](const std::string& d) { literal.process(d); });
    auto [r, m] =
        std::mismatch(real.log.begin(), real.log.end(), model.log.begin(), model.log.end());
    ASSERT_TRUE(r == real.log.end() && m == model.log.end())
        << "seed " << seed << ", line " << (r - real.log.begin()) << ": "
        << (r == real.log.end() ? "(end)" : *r) << " where the rules give "
        << (m == model.log.end() ? "(end)" : *m);
    frames += real.frames;
  }
  modIncommingProcessor::resetReceiveStateForTesting();
  EXPECT_GT(frames, 1000u);
}

}  // namespace
}  // namespace corvane

// SPDX-License-Identifier: MIT
// The radio commands as a host calls them, seen from the far end of a pseudo-terminal.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "automation/dispatch.h"
#include "automation/failure.h"
#include "comm/mscomm.h"
#include "control/radio_state.h"
#include "control/xmcontrol.h"
#include "responses/decoder_testing.h"
#include "tests/support/failure_number.h"
#include "tests/support/port_control.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::failureNumber;
using testing::hexOf;
using testing::PortControl;

using Arg = std::optional<Variant>;  // nothing: the argument is omitted

// True is -1, not 1. Where a member takes it as a flag only nonzero counts, so as NextChannel it
// gives byte 09; as an option of ChangeChannelXM it gives 00.
const Variant kTrue = Variant::boolean(-1);
const Variant kFalse = Variant::boolean(0);
// The cast selects the 16-bit Variant. 40000 does not fit in 16 bits, so the cases that need it
// build their Variant directly.
Variant i2(int v) {
  return Variant(static_cast<int16_t>(v));
}

// The Sending texts so far, as hex, in order.
std::vector<std::string> sent(const testing::EventRecorder& rec) {
  std::vector<std::string> out;
  for (const auto& e : rec.named("Sending")) out.push_back(hexOf(e.params[0].str()));
  return out;
}

// Reads what the port wrote for these frames and checks it against the Sending texts.
void expectWire(PortControl& live, const std::vector<std::string>& frames) {
  std::string all;
  for (const auto& f : frames) all += (all.empty() ? "" : " ") + f;
  // Each byte is two digits, with one space between bytes, so n bytes make 3n - 1 characters: "5A
  // A5 00 02 13 01 ED ED" has 23, and (23 + 1) / 3 asks the peer for 8 bytes.
  EXPECT_EQ(hexOf(live.peer.read((all.size() + 1) / 3)), all);
  // The recorder keeps earlier Sendings, so a loop must clear it before each call or the lists
  // differ.
  EXPECT_EQ(sent(live.recorder), frames);
}

// The same messages as kCompatibilityBytes, in the upper case that hexOf gives. Each row is a
// write of its own, so the repeated rows count and the order matters.
const std::vector<std::string> kCompatibility = {
    "03 74 00 01 01 77",          "05 00 10 10 10 00 01 34",
    "04 74 02 01 01 01 7B",       "04 74 04 01 05 01 81",
    "04 25 07 01 01 01 81",       "01 40 01 40",
    "06 10 01 01 00 01 01 01 19", "03 74 0B 01 01 82",
    "03 74 0B 01 01 82",          "01 40 01 40",
    "04 25 07 01 01 01 31",
};

// One late-bound call and the frames it must cause, in order. args has one entry per parameter,
// with an empty entry where the host leaves the argument out.
struct LateCase {
  const char* name;
  int32_t dispid;
  std::vector<Arg> args;
  std::vector<std::string> frames;
};

// Apart from the compatibility rows, a frame is 5A A5, then 00 and the payload's byte count, the
// payload, and ED ED. Channel 25 is 19 in hex, so ChangeChannel(25) has the six payload bytes 10
// 02 19 00 00 01 and the count 06.
std::vector<LateCase> lateCases() {
  using namespace dispid;
  // With all five arguments omitted the compatibility flag defaults to True, so the raw messages
  // go out first and the power-up frame comes last.
  std::vector<std::string> powerUp = kCompatibility;
  powerUp.push_back("5A A5 00 05 00 10 10 10 01 ED ED");
  const Arg _;
  return {
      {"ChangeChannel(25)",
       ChangeChannelXM,
       {i2(25), _, _, _, _},
       {"5A A5 00 06 10 02 19 00 00 01 ED ED"}},
      {"ChangeChannel(0,3,1,2,0)",
       ChangeChannelXM,
       {i2(0), i2(3), i2(1), i2(2), i2(0)},
       {"5A A5 00 06 10 03 00 01 02 00 ED ED"}},
      {"ChannelInfo(25)",
       GetChannelInformationXM,
       {i2(25), _, _},
       {"5A A5 00 04 25 08 19 00 ED ED"}},
      {"ChannelInfo(25,True)",
       GetChannelInformationXM,
       {i2(25), kTrue, _},
       {"5A A5 00 04 25 09 19 00 ED ED"}},
      {"Mute", SetMuteXM, {Variant(int32_t{Mute})}, {"5A A5 00 02 13 01 ED ED"}},
      {"UnMute", SetMuteXM, {Variant(int32_t{UnMute})}, {"5A A5 00 02 13 00 ED ED"}},
      {"ExtendedInfo(255)",
       GetExtendedChannelInformationXM,
       {i2(255)},
       {"5A A5 00 02 22 FF ED ED"}},
      {"MonitorLabels(25)",
       MonitorLabelChangeXM,
       {i2(25), _, _, _, _},
       {"5A A5 00 06 50 19 01 01 01 01 ED ED"}},
      {"PowerUp()", PowerUpXM, {_, _, _, _, _}, powerUp},
      {"PowerUp(8,16,32,2,False)",
       PowerUpXM,
       {i2(8), i2(16), i2(32), i2(2), kFalse},
       {"5A A5 00 05 00 08 10 20 02 ED ED"}},
      {"PowerDown()", PowerDownXM, {_}, {"5A A5 00 02 01 01 ED ED"}},
      {"PowerDown(False)", PowerDownXM, {kFalse}, {"5A A5 00 02 01 00 ED ED"}},
      {"RadioID", GetRadioIDXM, {}, {"5A A5 00 01 31 ED ED"}},
      {"Chipset", GetChipsetInformation, {}, {"5A A5 00 02 70 05 ED ED"}},
      {"Signal", GetSignalInformationXM, {}, {"5A A5 00 01 43 ED ED"}},
  };
}

TEST(Commands, LateBoundCallsWriteTheirFramesWithTheDefaultsFilledIn) {
  PortControl live(2);
  // A value that no case sends, so that the check after the loop can tell whether a command
  // changed the stored channel.
  modGlobalVar::RadioState.CurrentChannelNumber = 7;
  for (const LateCase& c : lateCases()) {
    SCOPED_TRACE(c.name);
    live.recorder.clear();
    std::vector<Variant> values;
    // args points into values, so values must not reallocate while it grows: without the reserve,
    // a later push_back could leave the earlier pointers dangling.
    values.reserve(c.args.size());
    std::vector<Variant*> args;
    for (const Arg& a : c.args) {
      values.push_back(a.value_or(Variant()));
      // A null pointer is how an omitted argument reaches invoke, which then supplies the default.
      // The empty Variant pushed for it is only a placeholder.
      args.push_back(a ? &values.back() : nullptr);
    }
    invoke(live.control, c.dispid, MemberKind::Method, args);
    expectWire(live, c.frames);
  }
  EXPECT_TRUE(live.recorder.errors().empty());
  // Sending a command stores nothing: only the receiver's answer does.
  EXPECT_EQ(live.control.getCurrentChannelNumber(), Variant(int16_t{7}));
  // expectWire reads exactly the bytes it expects, so surplus bytes after the last frame would
  // show up only here.
  EXPECT_EQ(hexOf(live.peer.readFor(20ms)), "");
  // The state outlives this test, so the 7 must not be left for the next one.
  modGlobalVar::RadioState = {};
}

// How one option value lands in byte 1 of ChangeChannelXM(25, value).
TEST(Commands, OptionBytesAreTheRoundedLeadingNumberOfTheValue) {
  // Halves go to the even neighbour: 2.5 gives 02 and 3.5 gives 04. Text counts as far as it reads
  // as a number, so " -0.4x" is -0.4 and rounds to 00, while "radio" has no number and also gives
  // 00.
  struct Case {
    Variant value;
    const char* frame;
  } cases[] = {
      {Variant(2.5), "5A A5 00 06 10 02 19 00 00 01 ED ED"},
      {Variant(3.5), "5A A5 00 06 10 04 19 00 00 01 ED ED"},
      {Variant("3"), "5A A5 00 06 10 03 19 00 00 01 ED ED"},
      {Variant(" -0.4x"), "5A A5 00 06 10 00 19 00 00 01 ED ED"},
      {Variant("radio"), "5A A5 00 06 10 00 19 00 00 01 ED ED"},
      {kTrue, "5A A5 00 06 10 00 19 00 00 01 ED ED"},
      {Variant(), "5A A5 00 06 10 00 19 00 00 01 ED ED"},
  };
  PortControl live(2);
  // Not const, because ChangeChannelXM takes its options as Variant&.
  for (auto& c : cases) {
    SCOPED_TRACE(debugString(c.value));
    live.recorder.clear();
    int16_t channel = 25;
    Variant audio = i2(0), program = i2(0), routing = i2(1);
    // A direct call skips the dispatcher, so no defaults are filled in and every option has to be
    // given.
    live.control.ChangeChannelXM(channel, c.value, audio, program, routing);
    expectWire(live, {c.frame});
  }
  EXPECT_TRUE(live.recorder.errors().empty());
}

// 300 is 12C in hex: it fits 16 bits, so optionByte passes it on, but it is no byte. The frame
// then carries five payload bytes, 10 19 00 00 01, while its count still says 06. The call itself
// succeeds, and the overflow is seen only as one error event.
TEST(Commands, AnOptionBeyondAByteIsDroppedByTheFrameBuilderButCounted) {
  PortControl live(2);
  int16_t channel = 25;
  Variant method = i2(300), audio = i2(0), program = i2(0), routing = i2(1);
  live.control.ChangeChannelXM(channel, method, audio, program, routing);
  expectWire(live, {"5A A5 00 06 10 19 00 00 01 ED ED"});
  auto errors = live.recorder.errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].params[0], Variant(err::kOverflow));
  EXPECT_EQ(errors[0].params[2].str(), "Hex2Int");
}

// Refused before anything is built: no Sending, nothing written, no report; the first refused
// value in payload order is the error of the call.
TEST(Commands, RefusedArgumentsFailTheCallAndSendNothing) {
  // Null is refused, unlike the empty Variant, which the option test above sends as 00.
  const Variant null = Variant::null();
  // Each call declares its own variables, since the members take their arguments by reference.
  // number is the failure that must reach the caller.
  struct Case {
    const char* name;
    std::function<void(XMControl&)> call;
    int32_t number;
  } cases[] = {
      {"channel 256",
       [](XMControl& c) {
         // The first value past the range; 255 is still accepted, as the ExtendedInfo(255) case
         // shows.
         int16_t ch = 256;
         Variant m = i2(2), a = i2(0), p = i2(0), r = i2(1);
         c.ChangeChannelXM(ch, m, a, p, r);
       },
       err::kInvalidCall},
      {"channel -1",
       [](XMControl& c) {
         int16_t ch = -1;
         Variant m = i2(2), a = i2(0), p = i2(0), r = i2(1);
         c.ChangeChannelXM(ch, m, a, p, r);
       },
       err::kInvalidCall},
      {"info channel 256",
       [](XMControl& c) {
         int16_t ch = 256, next = 0;
         Variant p = i2(0);
         c.GetChannelInformationXM(ch, next, p);
       },
       err::kInvalidCall},
      {"extended channel -1",
       [](XMControl& c) {
         int16_t ch = -1;
         c.GetExtendedChannelInformationXM(ch);
       },
       err::kInvalidCall},
      {"Routing Null",
       [&](XMControl& c) {
         int16_t ch = 25;
         Variant m = i2(2), a = i2(0), p = i2(0), r = null;
         c.ChangeChannelXM(ch, m, a, p, r);
       },
       err::kInvalidNull},
      {"Method 40000",
       [](XMControl& c) {
         int16_t ch = 25;
         // Above 32767, so the conversion to 16 bits already fails and the call with it. The 300
         // of the test above passes that step and gets as far as the frame builder.
         Variant m = Variant(int32_t{40000}), a = i2(0), p = i2(0), r = i2(1);
         c.ChangeChannelXM(ch, m, a, p, r);
       },
       err::kOverflow},
      {"info ProgramType Null",
       [&](XMControl& c) {
         int16_t ch = 25, next = -1;
         Variant p = null;
         c.GetChannelInformationXM(ch, next, p);
       },
       err::kInvalidNull},
      {"monitor Extended_Info 40000",
       [](XMControl& c) {
         int16_t ch = 25;
         // Below -32768, and in the last group of the payload: the groups before it are accepted,
         // yet nothing may be sent.
         Variant s = i2(1), p = i2(1), i = i2(1), x = Variant(-40000.0);
         c.MonitorLabelChangeXM(ch, s, p, i, x);
       },
       err::kOverflow},
      // Method comes before Channel in the payload, Channel before the monitor's options.
      {"Method Null and channel 256",
       [&](XMControl& c) {
         int16_t ch = 256;
         Variant m = null, a = i2(0), p = i2(0), r = i2(1);
         c.ChangeChannelXM(ch, m, a, p, r);
       },
       err::kInvalidNull},
      {"monitor channel 256 and Service Null",
       [&](XMControl& c) {
         int16_t ch = 256;
         Variant s = null, p = i2(1), i = i2(1), x = i2(1);
         c.MonitorLabelChangeXM(ch, s, p, i, x);
       },
       err::kInvalidCall},
      {"Service 40000 before Info Null",
       [&](XMControl& c) {
         int16_t ch = 25;
         Variant s = i2(0), p = Variant(40000.0), i = null, x = i2(1);
         c.MonitorLabelChangeXM(ch, s, p, i, x);
       },
       err::kOverflow},
  };
  PortControl live(2);
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    live.recorder.clear();
    EXPECT_EQ(failureNumber([&] { c.call(live.control); }), c.number);
    // Looks at every event rather than Sending alone, so an error event would fail the case too.
    EXPECT_TRUE(live.recorder.events.empty());
  }
  EXPECT_EQ(hexOf(live.peer.readFor(20ms)), "");
}

// Sending is raised before the write fails, so the first compatibility message is still announced.
// The failure then leaves the loop in PowerUpXM, and neither the other messages nor the power-up
// frame are tried.
TEST(Commands, PowerUpOnAClosedPortFailsAfterItsFirstSending) {
  PortControl live(2);
  live.control.CloseXM();
  // Five null pointers, one per parameter of PowerUpXM, so the compatibility flag takes its
  // default, True.
  std::vector<Variant*> omitted(5, nullptr);
  EXPECT_EQ(
      failureNumber([&] { invoke(live.control, dispid::PowerUpXM, MemberKind::Method, omitted); }),
      commError::kPortClosed);
  EXPECT_EQ(sent(live.recorder), std::vector<std::string>{kCompatibility.front()});
  EXPECT_TRUE(live.recorder.errors().empty());
  EXPECT_EQ(hexOf(live.peer.readFor(20ms)), "");
}

}  // namespace
}  // namespace corvane

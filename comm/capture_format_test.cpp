// SPDX-License-Identifier: MIT
// The capture's text form: what is written reads back the same, and what cannot be read is
// refused with the line that is wrong.
#include "comm/capture_format.h"

#include <gtest/gtest.h>

#include <sstream>

namespace corvane::capture {
namespace {

std::vector<Record> read(const std::string& text) {
  std::istringstream in(text);
  return readCapture(in, "session.cap");
}

const std::string kHeader = std::string(kHeaderLine) + "\n";
const std::string kOpen =
    "open 0.000000 1 settings=9600,N,8,1 handshaking=0 device=/dev/serial/by-id/usb radio\n";

TEST(CaptureFormat, WrittenRecordsReadBackTheSame) {
  Record open;
  open.kind = Record::Kind::Open;
  open.time = 0.25;
  open.session = 1;
  open.settings = {{"settings", "9600,N,8,1"}, {"handshaking", "0"}};
  open.device = "/dev/serial/by-id/usb radio";  // a path with a space runs to the end
  Record tx;
  tx.kind = Record::Kind::Tx;
  tx.time = 1.5;
  tx.session = 1;
  tx.bytes = std::string("\x5A\xA5\x00\x01\x31\xED\xED", 7);  // zero bytes and high bytes
  Record rx = tx;
  rx.kind = Record::Kind::Rx;
  // One microsecond after tx, the smallest step six printed decimals can carry, so a coarser time
  // format would fail the check below.
  rx.time = 1.500001;
  // The explicit length matters: read as a C string, this literal would end at its first byte and
  // the record would be empty.
  rx.bytes = std::string("\x00\xFF\x80", 3);
  Record close;
  close.kind = Record::Kind::Close;
  close.time = 2;
  close.session = 1;

  std::string text = kHeader + "# a comment\n\n";
  for (const Record* r : {&open, &tx, &rx, &close}) text += formatRecord(*r);
  EXPECT_EQ(formatRecord(tx), "tx 1.500000 1 5A A5 00 01 31 ED ED\n");

  std::vector<Record> back = read(text);
  // Fatal on a mismatch, since the indexing below would run past a shorter vector.
  ASSERT_EQ(back.size(), 4u);
  EXPECT_EQ(back[0].device, open.device);
  EXPECT_EQ(back[0].settings, open.settings);
  EXPECT_EQ(back[0].line, 4);
  EXPECT_EQ(back[1].bytes, tx.bytes);
  EXPECT_EQ(back[2].bytes, rx.bytes);
  EXPECT_DOUBLE_EQ(back[2].time, 1.500001);
  EXPECT_EQ(back[3].kind, Record::Kind::Close);
}

TEST(CaptureFormat, ACaptureCutOffMidSessionStillReads) {
  // A host that died leaves whole lines and no close.
  std::vector<Record> records = read(kHeader + kOpen + "tx 0.5 1 31\n");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].bytes, "\x31");
}

TEST(CaptureFormat, RefusesWhatItCannotReadAndNamesTheLine) {
  struct Case {
    std::string text;
    int64_t line;
    std::string says;
  };
  // The two "5A A" rows differ only in the final newline: without it the line counts as cut off,
  // with it the lone A is at fault.
  const std::vector<Case> cases = {
      {"", 1, "empty"},
      {"corvane-capture 2\n", 1, "not a capture"},
      {"5A A5 00\n", 1, "not a capture"},
      {kHeader + kOpen + "tx 0.5 1 5A A", 3, "truncated"},
      {kHeader + kOpen + "tx 0.5 1 5A A\n", 3, "\"A\" is not a byte"},
      {kHeader + kOpen + "tx 0.5 1 5A GG\n", 3, "\"GG\" is not a byte"},
      {kHeader + kOpen + "tx 0.5 1\n", 3, "no bytes"},
      {kHeader + kOpen + "sent 0.5 1 5A\n", 3, "\"sent\" is not a record"},
      {kHeader + kOpen + "tx soon 1 5A\n", 3, "\"soon\" is not a time"},
      {kHeader + kOpen + "tx -1 1 5A\n", 3, "not a time"},
      {kHeader + kOpen + "tx\n", 3, "time is missing"},
      {kHeader + kOpen + "tx 0.5 x 5A\n", 3, "not an opening's number"},
      {kHeader + kOpen + "tx 0.5 2 5A\n", 3, "opening 2 is not open"},
      {kHeader + "tx 0.5 1 5A\n", 2, "opening 1 is not open"},
      {kHeader + kOpen + "close 1 1\nrx 2 1 5A\n", 4, "opening 1 is not open"},
      {kHeader + kOpen + kOpen, 3, "opened twice"},
      {kHeader + "open 0 1 settings=9600,N,8,1\n", 2, "device="},
      {kHeader + "open 0 1 9600,N,8,1 device=/dev/x\n", 2, "not a key=value"},
      {kHeader + kOpen + "tx 2 1 5A\nrx 1 1 A5\n", 4, "time goes back"},
      {kHeader + kOpen + "close 1 1 extra\n", 3, "nothing after"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      read(c.text);
      // Not fatal, so the remaining cases still run.
      ADD_FAILURE() << "read without complaint";
    } catch (const Error& e) {
      EXPECT_EQ(e.line(), c.line);
      std::string what = e.what();
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test.
      EXPECT_EQ(what.rfind("session.cap, line " + std::to_string(c.line) + ": ", 0), 0u) << what;
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
    }
  }
}

}  // namespace
}  // namespace corvane::capture

// SPDX-License-Identifier: MIT
// The bridge's pure parts: names as ids and labels as shown.

#include "mqtt/bridge.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane::mqtt {
namespace {

// Table-driven checks of the bridge's text helpers, which need no receiver or broker. Failed
// expectations do not end a test, so the remaining rows still run, and the streamed inputs tell
// which row was wrong.
TEST(BridgeText, ALabelKnownWholeIsNotReplacedByItsCut) {
  struct Case {
    const char* kept;
    const char* now;
    const char* shown;
  };
  // The rule is about prefixes, not the 16-character cut: "Saturday" has only 8 characters and
  // still does not replace the longer title. Order matters, since the same pair swapped must let
  // the longer text through.
  const std::vector<Case> cases{
      {"", "Benny Calloway O", "Benny Calloway O"},  // first seen cut
      {"Benny Calloway O", "Benny Calloway Orchestra", "Benny Calloway Orchestra"},  // then whole
      {"Benny Calloway Orchestra", "Benny Calloway O", "Benny Calloway Orchestra"},  // cut again
      {"Benny Calloway Orchestra", "Dottie Reyes", "Dottie Reyes"},                  // another song
      {"Wade Hollister", "Wade Hollister", "Wade Hollister"},                        // the same
      {"Wade Hollister", "", ""},                                                    // gone
      {"Saturday at the Pavilion", "Saturday", "Saturday at the Pavilion"},          // any prefix
      {"Porch Light On", "Porch Light Onward", "Porch Light Onward"},  // longer is new
  };
  for (const Case& c : cases)
    EXPECT_EQ(wholeText(c.kept, c.now), QString(c.shown)) << c.kept << " / " << c.now;
}

TEST(BridgeText, NodesAndHostNamesAsIds) {
  struct Case {
    QString in;
    QString node;
    QString host;
  };
  // A path keeps what follows its last slash, a host what precedes its first dot, so one input can
  // give two ids. "ä" becomes a single '_', counted as a character and not as its two UTF-8 bytes.
  const std::vector<Case> cases{
      {"/dev/ttyUSB0", "ttyUSB0", "_dev_ttyUSB0"},
      {"kitchen.lan", "kitchen_lan", "kitchen"},
      {"", "receiver", "host"},
      {"ä-b c", "_-b_c", "_-b_c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nodeOf(c.in), c.node) << c.in.toStdString();
    EXPECT_EQ(hostPart(c.in), c.host) << c.in.toStdString();
  }
  for (const char* good : {"a", "ttyUSB0", "living-room_2"}) EXPECT_TRUE(isValidNode(good));
  for (const char* bad : {"", "a/b", "a b", "ä"}) EXPECT_FALSE(isValidNode(bad)) << bad;
  // Both sides of the length limit: 64 characters pass, 65 do not.
  EXPECT_TRUE(isValidNode(QString(64, 'n')));
  EXPECT_FALSE(isValidNode(QString(65, 'n')));
}

}  // namespace
}  // namespace corvane::mqtt

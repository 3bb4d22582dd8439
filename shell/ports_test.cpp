// SPDX-License-Identifier: MIT
// The serial device listing, over a real pseudo-terminal and a by-id folder of links.
#include "shell/ports.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/pty_peer.h"
#include "tests/support/temp_dir.h"

namespace corvane::shell {
namespace {

using testing::PtyPeer;
using testing::TempDir;

const SerialDevice* entryOf(const std::vector<SerialDevice>& list, const std::string& device) {
  for (const SerialDevice& d : list)
    if (d.device == device) return &d;
  return nullptr;
}

TEST(SerialDeviceList, OneEntryPerDeviceWithItsStableNamesAndPorts) {
  PtyPeer first(7), second(8);
  TempDir byId;
  const std::string adapter = (byId.path() / "usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0").string();
  ASSERT_EQ(::symlink(first.devicePath().c_str(), adapter.c_str()), 0);
  // Port 9 by a link of the user's own: still the first device.
  TempDir mine;
  const std::string own = (mine.path() / "receiver").string();
  ASSERT_EQ(::symlink(first.devicePath().c_str(), own.c_str()), 0);
  ::setenv("CORVANE_COM9", own.c_str(), 1);
  // A dangling link leads nowhere and lists nothing.
  ASSERT_EQ(::symlink("/dev/corvane-gone", (byId.path() / "usb-gone").c_str()), 0);

  auto list = listSerialDevices({{first.devicePath(), "FT232R USB UART"}}, byId.path());
  ::unsetenv("CORVANE_COM9");

  const SerialDevice* a = entryOf(list, first.devicePath());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->byId, std::vector<std::string>{adapter});
  EXPECT_EQ(a->ports, (std::vector<int16_t>{7, 9}));
  EXPECT_EQ(a->description, "FT232R USB UART");
  const SerialDevice* b = entryOf(list, second.devicePath());
  ASSERT_NE(b, nullptr) << "a device only a variable names is listed too";
  EXPECT_TRUE(b->byId.empty());
  EXPECT_EQ(b->ports, std::vector<int16_t>{8});
  for (const SerialDevice& d : list) EXPECT_NE(d.device, "/dev/corvane-gone");
}

}  // namespace
}  // namespace corvane::shell

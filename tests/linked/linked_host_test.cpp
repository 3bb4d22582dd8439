// SPDX-License-Identifier: MIT
// An early-bound host as a user writes one: it links libCorvane and sees only what the
// library exports and the installed headers declare. Whatever it needs and cannot link here
// is missing from the public API.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>

#include "automation/conversions.h"
#include "control/xmcontrol.h"
#include "corvane/version.h"
#include "host/loader.h"
#include "host/registry.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

TEST(LinkedHost, TheLibraryReportsTheVersionItWasBuiltAs) {
  const Version v = runtimeVersion();
  EXPECT_EQ(v.major, CORVANE_VERSION_MAJOR);
  EXPECT_EQ(v.minor, CORVANE_VERSION_MINOR);
  EXPECT_EQ(v.patch, CORVANE_VERSION_PATCH);
  EXPECT_EQ(std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch),
            CORVANE_VERSION_STRING);
}

TEST(LinkedHost, DrivesTheControlThroughTheExportedApi) {
  XMControl control;
  control.InitProperties();
  int16_t off = 0;
  control.ShowSplash(off);
  double seconds = 205;
  EXPECT_EQ(control.CalcTime(seconds), Variant("00:03:25"));
  EXPECT_EQ(dispidOfName(control.members(), "Convert"), dispid::Convert);
  try {
    invoke(control, dispid::isCommOpen);
    ADD_FAILURE() << "a call without its argument was accepted";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number(), err::kWrongArgumentCount);
  }
  EXPECT_EQ(textOf(Variant(2.5)), "2.5");
}

TEST(LinkedHost, FindsTheRegistrationBesideTheLinkedLibrary) {
  // This program lies where <program dir>/../lib/corvane/0 is not the build tree's: only the
  // folder of the libCorvane it is linked with leads to the registration.
  unsetenv("CORVANE_COMPONENT_PATH");
  const host::ComponentRegistry registry = host::ComponentRegistry::standard();
  std::vector<fs::path> found;
  for (const fs::path& dir : registry.searchPath()) found.push_back(fs::weakly_canonical(dir));
  EXPECT_THAT(found, ::testing::Contains(fs::canonical(CORVANE_TEST_COMPONENT_DIR)));
  EXPECT_NE(host::createComponent("Corvane.XMControl", registry), nullptr);
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

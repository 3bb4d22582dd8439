// SPDX-License-Identifier: MIT
#pragma once
// A control made live directly (no port), with a recorder advised to it and a fresh
// RadioState, for tests of module code that reports and raises through gXMControl.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/radio_state.h"
#include "control/xmcontrol_internal.h"
#include "tests/support/recorder.h"

namespace corvane::testing {

class LiveControlTest : public ::testing::Test {
 protected:
  LiveControlTest() {
    modGlobalVar::RadioState = {};
    gXMControl = &ctl;
    ctl.advise(&rec);
  }
  ~LiveControlTest() override {
    ctl.unadvise(&rec);
    gXMControl = nullptr;
    modGlobalVar::RadioState = {};
  }

  // The sources of the ControlError reports so far, in order.
  std::vector<std::string> reportSources() const { return rec.errorSources(); }

  XMControl ctl;
  EventRecorder rec;
};

}  // namespace corvane::testing

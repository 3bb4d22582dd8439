// SPDX-License-Identifier: MIT
// The serial component's settings text, and the property bag as the control reads and writes
// its one persisted property from it.
#include <cstdlib>

#include "automation/failure.h"
#include "comm/line_settings.h"
#include "fuzz/fuzz_support.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::Input in(data, size);
  if (auto line = comm::parseLineSettings(in.text(32))) {
    if (line->baud <= 0 || line->dataBits < 5 || line->dataBits > 8) std::abort();
  }

  XMControl& control = fuzzing::liveControl();
  PropertyBag bag;
  static const char* const names[] = {"ShowSplashOnInit", "showsplashoninit", "SHOWSPLASHONINIT",
                                      "Other", ""};
  while (!in.empty()) {
    const uint8_t op = in.byte();
    const std::string name = op & 0x80 ? in.text(24) : names[op % 5];
    try {
      switch (op % 6) {
        case 0:
          bag.write(name, in.variant(), in.variant());
          break;
        case 1:
          (void)bag.read(name, in.variant());
          break;
        case 2:
          bag.remove(name);
          break;
        case 3:
          control.ReadProperties(bag);
          break;
        case 4:
          control.WriteProperties(bag);
          break;
        default:
          control.InitProperties();
          break;
      }
    } catch (const Failure&) {
      // A stored value the control cannot take is the host's error to see.
    }
  }
  return 0;
}

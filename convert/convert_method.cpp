// The public Convert method.
#include "control/xmcontrol.h"

namespace corvane {

Variant XMControl::Convert(Variant&, int32_t&, int32_t&, int16_t&) {
  throw notImplemented("Convert");
}

}  // namespace corvane

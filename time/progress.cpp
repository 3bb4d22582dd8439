// GetProgressInformation.
#include "control/xmcontrol.h"

namespace corvane {

void XMControl::GetProgressInformation(Variant&) {
  throw notImplemented("GetProgressInformation");
}

}  // namespace corvane

// SPDX-License-Identifier: MIT
#include "corvane/version.h"

namespace corvane {

Version runtimeVersion() {
  return {CORVANE_VERSION_MAJOR, CORVANE_VERSION_MINOR, CORVANE_VERSION_PATCH};
}

}  // namespace corvane

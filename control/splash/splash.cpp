#include "control/splash/splash.h"

namespace corvane {

void showSplash() {}

}  // namespace corvane

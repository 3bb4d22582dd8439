#pragma once
// The one QApplication of a test process, created on first use (offscreen under ctest).

class QApplication;

namespace corvane::testing {

QApplication& qtApp();

}  // namespace corvane::testing

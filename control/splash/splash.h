// SPDX-License-Identifier: MIT
#pragma once
// The splash screen as the core sees it (the window itself lives on Qt).

namespace corvane {

// Shows frmSplash without waiting for it and (re)starts its two-second timer. Does nothing in
// a process without a widget application (a host that has no windows).
void showSplash();

// Whether frmSplash is loaded and shown; for tests.
bool splashVisibleForTesting();

}  // namespace corvane

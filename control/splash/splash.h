#pragma once
// The splash screen as the core sees it (the window itself lives on Qt).

namespace corvane {

// Shows frmSplash without waiting for it and (re)starts its two-second timer.
void showSplash();

}  // namespace corvane

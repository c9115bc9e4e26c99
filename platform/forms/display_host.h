#pragma once

// Display mode: the program's windows shown in a host's window; platform code only.

#include <string>

class QRect;
class QWidget;

namespace platform::detail {

// Whether the program draws into a host's window.
bool hosted();

// Finds the host's window and lays out the screen the program sees in it. Returns why that
// failed (no such window), or "" when it worked. Called once, after Qt has started.
std::string attachHost();

// The screen of display mode, in the program's logical pixels, from (0, 0).
QRect hostScreenRect();

// Shows a window in the host instead of on the desktop, or takes it away.
void hostShow(QWidget* window);
void hostHide(QWidget* window);

// Draws what the host shows anew now; called while a sound holds the event loop.
void refreshHost();

} // namespace platform::detail

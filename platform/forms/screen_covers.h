#pragma once

// The monitors that a full-screen window leaves bare; platform code only.

#include <functional>

class QWidget;

namespace platform::detail {

// While a full-screen window shows, every other monitor of the screen is covered by a black
// window of its own, kept on top, so that the desktop shows nowhere. Monitors plugged in or
// removed meanwhile are covered or dropped as the display server reports them. Pointer moves,
// clicks and keys over a cover reach the full-screen window's handlers, at the position relative
// to that window. `refit` puts the full-screen window back on the primary monitor; it is called
// when the monitors change.
void coversShown(QWidget* fullScreen, std::function<void()> refit);
void coversHidden(QWidget* fullScreen);

// How many covers show now; for tests.
int coverCount();

} // namespace platform::detail

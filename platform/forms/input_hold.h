#pragma once

// The hold on the display's keyboard and pointer; platform code only.

#include <cstdint>
#include <string>

class QWidget;

namespace platform::detail {

// A window that holds input has shown, or is about to be hidden. `hiding` must come before the
// window is unmapped: the X server drops a grab whose window goes, and the hold has to move to
// the next window first.
void holderShown(QWidget* window, const std::string& name);
void holderHiding(QWidget* window);

// The spans of InputHoldSpan.
void holdSpanBegin(bool holdNow);
void holdSpanEnd();

// A window of the program was unmapped by another client and mapped again: the X server dropped
// the grab it held, and the hold takes it anew.
void holderUnmapped(std::uint32_t window);
// Makes sure that the grabs are still held and, while the lock holds, that the keyboard's focus is
// on one of the program's windows; takes them anew where they slipped.
void keepHold();

// Who holds input now: a form's name, "" between two windows, nothing when input is free.
struct HoldState {
    bool held = false;
    std::string window;
};
HoldState holdState();

} // namespace platform::detail

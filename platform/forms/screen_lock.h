#pragma once

// The lock of a protected run on the program's own connection to the display; platform code
// only. The covers and their upkeep are x11_lock's; this file feeds them Qt's events and timers
// and tells them which windows are the run's.

#include <cstdint>

class QWidget;

namespace platform::detail {

// While the lock holds, every window the program shows stands outside the window manager, so
// that the lock alone decides what lies above what: black covers over every screen, the run's
// windows above them in the order they were shown, every other client's window beneath.
// Whether it holds is lockHolds() (runtime_internal.h), which message boxes look at too.
void lockBegin();
void lockEnd();

// A window about to be shown while the lock holds: out of the window manager's reach.
void lockWindow(QWidget* window);

// The window that holds the keyboard and the pointer between two windows of the run, viewable for
// as long as the lock holds; 0 without it.
std::uint32_t lockGapWindow();

// Ends the program now if a termination signal came while the server's saver is off, once it is
// put back; called where the event loop stands still.
void endIfTerminated();

// Looks after the covers and the hold now, at most every few milliseconds; called while a sound
// holds the event loop.
void keepLock();

} // namespace platform::detail

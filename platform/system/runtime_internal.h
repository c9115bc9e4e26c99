#pragma once

// Shared by the run time's own files and its test face; the program never includes this.

#include "platform/system/runtime.h"

#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace platform::detail {

// Runs a handler of the program from the event loop. A failure it raises cannot pass through
// Qt: it is kept, the innermost loop ends, and the call that ran that loop (a modal show,
// DoEvents, a message box) raises it again, so it reaches the caller as if the handler had been
// called there.
void dispatch(const std::function<void()>& handler);
void rethrowPending();
// Runs a change made from code (a text set, a list index chosen) whose handlers Qt calls: a
// failure in them comes out of this call, not out of the loop, as if the handler had been
// called directly.
void runDirect(const std::function<void()>& change);
bool failurePending();

// The stack of running loops, innermost last; a failure ends the innermost.
int pushLoop(std::function<void()> quit);
void popLoop(int id);

// Test seams: each is empty in the program.
struct Seams {
    std::function<float()> clock;
    std::function<void(const std::string& title, MsgBoxIcon icon, const std::string& text)> msgBox;
    std::function<void()> eachDoEvents;
    std::optional<std::string> commandLine;
};
Seams& seams();

std::string iconName(MsgBoxIcon icon);

// Virtual time for timers, set while a test clock is in use.
class TimerScheduler {
public:
    virtual ~TimerScheduler() = default;
    virtual void start(void* timer, int intervalMs, std::function<void()> tick) = 0;
    virtual void stop(void* timer) = 0;
};
TimerScheduler*& timerScheduler();

// Virtual steady time for the media controls' frame clocks, set while a test clock drives them.
class SteadyScheduler : public TimerScheduler {
public:
    // Seconds of virtual steady time; a sleep moves it on to `seconds`, with no tick meanwhile.
    virtual double steadyNow() const = 0;
    virtual void steadySleepUntil(double seconds) = 0;
};
SteadyScheduler*& frameScheduler();

// In display mode: the size of the screen the program lays its windows out on, in logical
// pixels. The host's window shows it whole, scaled down when the host is small.
struct HostScreen {
    int width = 0;
    int height = 0;
};
std::optional<HostScreen>& hostScreen();

// Whether a protected run's lock holds (platform/forms/screen_lock sets it): every window shown
// meanwhile, a message box too, stands outside the window manager, above the lock's covers.
bool lockHolds();
void setLockHolds(bool holds);

} // namespace platform::detail

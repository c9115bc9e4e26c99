#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What the form run time and the Windows libraries offered besides windows and controls:
// event pumping, the clock, message boxes, the screen and the mouse pointer.
namespace platform {

inline constexpr int TwipsPerPixel = 15;

// The title of a message box that names none: the program's module description.
inline constexpr const char* ProgramTitle = "SCRNSAVE:NUVOK";

// Runs the events that are waiting (input, paints, timers) and returns. A failure raised by a
// handler that ran meanwhile comes out of this call, as if the handler had been called here.
void DoEvents();
// DoEvents that, when nothing is waiting, sleeps until something arrives or `maxMs` has passed,
// so that a pause of the program does not keep a processor busy.
void DoEventsWaiting(int maxMs);

// The time of day in seconds since midnight, single precision, as the run time's Timer gave it.
float TimeOfDay();

enum class MsgBoxIcon { None, Exclamation, Stop };

// A modal message box with an OK button; returns when the user has closed it. A title that is
// not given is the program's title. A lone carriage return shows as a line break; the text
// itself is kept exact (and logged so).
void MsgBox(const std::string& text, MsgBoxIcon icon = MsgBoxIcon::None,
            const std::optional<std::string>& title = std::nullopt);

// The system's warning sound, as the run time's Beep gave it: the display's bell. Logged on
// ssnuvok.form as {"event":"beep"}.
void Beep();

// The primary screen's size in twips: its logical size in pixels times 15.
int ScreenWidthTwips();
int ScreenHeightTwips();

// Moves the mouse pointer to a pixel position of the screen, limited to the screen.
void SetCursorPos(int x, int y);

// The hourglass pointer over every window of the program, while `busy` is set.
void SetHourglass(bool busy);

// Display mode: the program draws into a window that a host gives it (a desktop's screen saver,
// or the preview of a settings dialog). The host locks the desktop and watches for activity, so
// the program takes no input, holds nothing, leaves the pointer where it is and shows no message
// box: each message goes to standard error and the log instead. Set before the Application is
// made; window 0 is the root window of the display.
void setDisplayHost(std::uint64_t window);
std::optional<std::uint64_t> DisplayHost();

// The first thing the program does: opens /dev/null on any of the standard descriptors 0 to 2
// that its launcher left closed, so that no file or connection opened later lands there and takes
// what is written to standard error, and ignores SIGPIPE, so that a log whose reader has gone
// fails to be written rather than ending the program. Call it before anything opens a file.
void PrepareProcess();

// Ends the process at once on SIGTERM or SIGINT, whatever it is doing (a sound included), as a
// host ends its display modes.
void EndOnTerminationSignal();

} // namespace platform

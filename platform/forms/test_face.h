#pragma once

// The run time under a test's control: message boxes recorded and answered, a clock the test
// moves, input sent to forms, the command line set. For tests only.

#include "platform/system/runtime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Form;
class Control;
class Label;
class TextBox;
} // namespace platform

namespace platform::test {

struct RecordedBox {
    std::string title;
    MsgBoxIcon icon = MsgBoxIcon::None;
    std::string text;
    std::string owner; // of a box on the screen: the form it is a dialog of, "" for none
};

// While one lives, message boxes are not shown: each is recorded and answered with OK at once,
// after `onBox` (if set) has run in its place, as code would run while the box was open.
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    const std::vector<RecordedBox>& boxes() const { return boxes_; }
    std::vector<std::string> texts() const;
    std::function<void(const RecordedBox&)> onBox;

private:
    std::vector<RecordedBox> boxes_;
};

// While one lives, the time of day and every timer made afterwards run on it: time stands
// still until the test moves it.
class TestClock {
public:
    explicit TestClock(float timeOfDay = 43200.0f);
    ~TestClock();
    float TimeOfDay() const;
    // Moves time on, ticking each timer whose time has come, in order, with the events that
    // are waiting run after each tick.
    void advance(double seconds);
    // Moves time on by `step` at every DoEvents, so that a pause of the program ends by itself.
    void advanceOnEachDoEvents(double step);
    // The media controls' frame clocks run on this clock's time too, from now on: their timers
    // tick as it moves, and a sleep of theirs moves it on. Otherwise they keep the steady clock.
    void driveFrameClocks();

    struct Scheduler;

private:
    std::unique_ptr<Scheduler> scheduler_;
};

// While one lives, the lines written to a logging category ("ssnuvok.msgbox") are kept, and
// that category is turned on.
class LogRecorder {
public:
    explicit LogRecorder(std::string category);
    ~LogRecorder();
    const std::vector<std::string>& lines() const;

private:
    std::string category_;
};

// The message box that is open on the screen (not recorded), as it shows: its title, icon and
// displayed text. Empty when none is open.
std::optional<RecordedBox> shownMessageBox();
// Presses OK on the open message box.
void pressMessageBoxOk();

// The font or colour chooser that is open on the screen (CommonDialog), as the user sees it: for
// the font chooser the families it offers and whether it offers effects (underline, strike-out).
struct ShownChooser {
    enum class Kind { Font, Color } kind = Kind::Font;
    std::vector<std::string> families;
    bool styles = false; // a choice of style (bold, italic)
    bool effects = false;
};
std::optional<ShownChooser> shownChooser();
// Answer the chooser that is open, or opens within five seconds, as a user does: a click on a
// family and a size typed, or a colour (0xRRGGBB) set, then OK; or Escape. Post them before the
// click that opens the chooser. chooseFont is false when the family is not offered (the chooser
// is then cancelled).
bool chooseFont(const std::string& family, int points);
void chooseColor(std::uint32_t rgb);
void cancelChooser();

// The command line the program sees while one lives.
class CommandLineOverride {
public:
    explicit CommandLineOverride(std::string text);
    ~CommandLineOverride();
};

// Runs a function at the next pass of the event loop: posted before a modal show, it runs
// inside the show.
void post(std::function<void()> function);
// Runs the waiting events until `done` holds or the time is up; returns whether it held.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// Input to a form's window. Keys are Windows key codes (platform::key, 'A', '1'); positions are
// pixels of the form's client area.
void pressKey(Form& form, int keyCode, int shiftState = 0);
void typeText(Form& form, const std::string& text);
void moveMouse(Form& form, int x, int y);
void click(Form& form, int x, int y);

// Input to a control: a click in its middle, keys to it (it takes the focus first), a move to a
// pixel position of the control.
void click(Control& control);
void typeText(Control& control, const std::string& text);
void pressKey(Control& control, int keyCode, int shiftState = 0);
void moveMouse(Control& control, int x, int y);
// The form shown modally on top of the others, null when there is none.
Form* modalForm();
// Alt and a letter, as the keyboard sends it: an access key of a caption ("&Old").
void pressAccessKey(Form& form, char letter);
// Keys the user types ahead while the program is busy: they wait in the window's queue and reach
// whatever has the focus at the next pass of the event loop.
void typeAhead(Form& form, const std::string& text);
// What a text box shows on the screen (the password character in place of each one typed).
std::string shownText(const TextBox& box);
void doubleClick(Control& control);
// A click in a control's middle as the window system delivers it, through its window: a modal
// window above it takes it away. The form must show.
void clickThroughWindow(Control& control);

// The rows of a list control (list box, file, directory or drive list, drop-down list) as it
// shows them, top to bottom, and input to one row: a click, a double click. A drop-down list's
// entry is picked as a user picks it, with the keyboard on the closed list.
std::vector<std::string> shownRows(Control& list);
void clickRow(Control& list, int row);
void doubleClickRow(Control& list, int row);
void pickEntry(Control& dropDown, int index);

// Input to a horizontal scroll bar: a click on one of its arrows or in its track on one side of
// the thumb, and a drag of the thumb to where `value` lies, let go there.
enum class ScrollPart { LeftArrow, RightArrow, TrackLeft, TrackRight };
void clickScrollBar(Control& bar, ScrollPart part);
void dragScrollThumb(Control& bar, int value);

// The colour (0xRRGGBB) of a pixel of a form's client area, as the window draws it now.
std::uint32_t pixelAt(Form& form, int x, int y);

// How many pixels of a control, as it draws now with the controls it holds, have the colour
// 0xRRGGBB.
int pixelCount(Control& control, std::uint32_t rgb);

// A control as it draws now with the controls it holds: its pixels (0xRRGGBB), row by row.
struct DrawnPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};
DrawnPixels drawnPixels(Control& control);

// What a window asks of the window manager for its frame.
struct WindowFrame {
    bool systemMenu = false;
    bool closeButton = false;
    bool minimizeButton = false;
    bool maximizeButton = false;
    bool resizable = false; // the user may drag its edges
    friend bool operator==(const WindowFrame&, const WindowFrame&) = default;
};
WindowFrame windowFrame(Form& form);
// The form whose dialog a form's window is, while it shows; null for a window of its own.
Form* ownerOf(Form& form);

// The pixels (0xRRGGBB) of a control as it draws now with the controls it holds, row by row.
std::vector<std::uint32_t> controlPixels(Control& control);

// How a label's caption lies in it as the label draws it, in pixels of the label: the room it
// writes in (inside its border, its margins and its inset) and the height the caption's wrapped
// lines take there in the font the label draws with.
struct LabelText {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    double textHeight = 0;
};
LabelText labelText(Label& label);

// Whether the keyboard and the pointer are held, and by which form ("" between two windows).
struct InputHoldState {
    bool held = false;
    std::string window;
};
InputHoldState inputHold();

// Where the pointer is, in pixels of the screen.
struct Point {
    int x = 0;
    int y = 0;
};
Point pointerPosition();
// The screen's size in pixels.
Point screenSize();

} // namespace platform::test

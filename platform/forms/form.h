#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Control;
class Timer;

// A colour as the run time wrote it: red, green and blue.
struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    static constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return Color{r, g, b};
    }
    friend bool operator==(const Color&, const Color&) = default;
};

// A place and size in twips, relative to the container (the screen for a form).
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

enum class WindowState { Normal = 0, Minimized = 1, Maximized = 2 };
enum class BorderStyle { None = 0, FixedSingle = 1, Sizable = 2, FixedDouble = 3 };
// The unit of a form's inside: the place and size of its controls, its mouse positions and
// ScaleWidth/ScaleHeight. The form's own place and size stay in twips.
enum class ScaleMode { Twip = 1, Pixel = 3 };

// Key codes of the KeyDown and KeyUp events, as Windows numbered its virtual keys.
namespace key {
inline constexpr int Back = 8, Tab = 9, Return = 13, Shift = 16, Control = 17, Menu = 18,
                     Escape = 27, Space = 32, Left = 37, Up = 38, Right = 39, Down = 40,
                     Delete = 46, F1 = 112;
} // namespace key
// Shift states of key and mouse events.
namespace shift {
inline constexpr int Shift = 1, Ctrl = 2, Alt = 4;
}

// A window of the program. A form class names its window (frmRunWin); it places its controls
// in its constructor, as the design time did, and carries its handlers as virtual functions
// and control event members. Geometry is in twips; a form's size is its client area. Keys go to
// the control that has the focus, and to the form only while none has it: a click on the form
// never takes the focus from its controls.
class Form {
public:
    // The scale is fixed when the form is made, before its controls are placed in it.
    explicit Form(std::string name, ScaleMode scale = ScaleMode::Twip);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    const std::string& Name() const { return name_; }

    // Runs Form_Load, once, without showing the window.
    void Load();
    bool IsLoaded() const { return loaded_; }
    // Loads the form if needed and shows it; ShowModal returns when the form has been unloaded
    // (or hidden). A failure raised by one of the form's handlers meanwhile comes out of it.
    // A window shown modally over another of the program's windows is that window's dialog: the
    // window manager keeps it above its owner, offers no maximise, and minimises and restores
    // the two together. A full-screen window, and one that holds the display, stands alone.
    void Show();
    void ShowModal();
    void Hide();
    // Runs Form_Unload; unless that cancels, closes the window, stops its timers and ends its
    // modal show. Unloading a form that is not loaded does nothing.
    void Unload();
    bool Visible() const;

    std::string Caption() const;
    void setCaption(const std::string& caption);

    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void setLeft(int twips);
    void setTop(int twips);
    void setWidth(int twips);
    void setHeight(int twips);
    void Move(const Rect& twips);

    ScaleMode scaleMode() const { return scaleMode_; }
    // How many units of the scale one pixel is.
    int unitsPerPixel() const;
    // The client area in units of the scale.
    int ScaleWidth() const;
    int ScaleHeight() const;

    WindowState windowState() const { return windowState_; }
    void setWindowState(WindowState state);

    void setBorderStyle(BorderStyle style);
    void setControlBox(bool on);
    void setBackColor(Color color);
    Color BackColor() const { return backColor_; }
    // Keeps the window above every other window of the desktop.
    void setStaysOnTop(bool on);
    // While it shows, the window stays on top and holds the keyboard and the pointer of the whole
    // display: input anywhere else goes to no other program.
    void setHoldsInput(bool on);
    bool HoldsInput() const { return holdsInput_; }

    // The implementation's handle; only platform code uses it.
    struct Impl;
    Impl& impl() { return *impl_; }

protected:
    virtual void Form_Load() {}
    virtual void Form_Unload(int& cancel) { (void)cancel; }
    virtual void Form_Resize() {}
    virtual void Form_KeyDown(int& keyCode, int shift) { (void)keyCode, (void)shift; }
    virtual void Form_KeyPress(int& keyAscii) { (void)keyAscii; }
    virtual void Form_MouseDown(int button, int shift, float x, float y) {
        (void)button, (void)shift, (void)x, (void)y;
    }
    virtual void Form_MouseMove(int button, int shift, float x, float y) {
        (void)button, (void)shift, (void)x, (void)y;
    }

private:
    friend class Timer;
    friend struct FormEvents;

    void applyWindowState();
    void applyOwner();
    void updateCovers();
    void closeWindow();
    bool fixedBorder() const;
    void sizeFromCode(const std::function<void()>& change);

    std::string name_;
    std::unique_ptr<Impl> impl_;
    bool loaded_ = false;
    WindowState windowState_ = WindowState::Normal;
    ScaleMode scaleMode_ = ScaleMode::Twip;
    BorderStyle borderStyle_ = BorderStyle::Sizable;
    Color backColor_ = Color::rgb(0xc0, 0xc0, 0xc0);
    bool holdsInput_ = false;
    std::vector<Timer*> timers_;
};

// Makes a window system-modal: until it closes, it stays above every other window and holds the
// keyboard and the pointer of the whole display, so that no other window can be reached.
void SetSysModalWindow(Form& form);

// While one lives, a hold on input that a window has taken (Form::setHoldsInput) outlasts that
// window: between two holding windows nothing else on the desktop gets input. The hold is let go
// when the last span ends and no holding window shows. A span made with `holdNow` holds input
// from its start, before any window has taken it; the program's own windows, a message box among
// them, still get their input.
class InputHoldSpan {
public:
    explicit InputHoldSpan(bool holdNow = false);
    ~InputHoldSpan();
    InputHoldSpan(const InputHoldSpan&) = delete;
    InputHoldSpan& operator=(const InputHoldSpan&) = delete;
};

// The lock of a protected run, while one made with `on` lives. Every screen of the display lies
// under black covers, above which only the windows the program shows meanwhile appear, in the
// order they were shown, whatever another client maps or raises; a window of the run that another
// client unmaps comes back at once. Input is held from the start, as by an InputHoldSpan made with
// `holdNow`, and asked for again until the X server grants it; until the keyboard is the
// program's, the text boxes of the window that holds input take no text. From the first lock on,
// the process leaves no core file. In display mode it does nothing: the host locks.
class ScreenLock {
public:
    explicit ScreenLock(bool on);
    ~ScreenLock();
    ScreenLock(const ScreenLock&) = delete;
    ScreenLock& operator=(const ScreenLock&) = delete;

private:
    bool on_;
    std::unique_ptr<InputHoldSpan> hold_;
};

} // namespace platform

#include "platform/forms/form.h"

#include "platform/forms/form_impl.h"

#include "platform/forms/command_button.h"
#include "platform/forms/control_impl.h"
#include "platform/forms/display_host.h"
#include "platform/forms/input_hold.h"
#include "platform/forms/screen_covers.h"
#include "platform/forms/screen_lock.h"
#include "platform/forms/timer.h"
#include "platform/system/log.h"
#include "platform/system/runtime.h"
#include "platform/system/runtime_internal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <unordered_map>

namespace platform {

// Reaches the form's protected handlers from its window.
struct FormEvents {
    static void keyDown(Form& f, int& code, int shift) { f.Form_KeyDown(code, shift); }
    static void keyPress(Form& f, int& ascii) { f.Form_KeyPress(ascii); }
    static void mouseDown(Form& f, int b, int s, float x, float y) { f.Form_MouseDown(b, s, x, y); }
    static void mouseMove(Form& f, int b, int s, float x, float y) { f.Form_MouseMove(b, s, x, y); }
    static void resize(Form& f) { f.Form_Resize(); }
};

namespace {

void logForm(const char* event, const std::string& name) {
    log::write(log::Category::Form,
               std::string("{\"event\":\"") + event + "\",\"form\":" + log::jsonString(name) + "}");
}

} // namespace

// Qt keys and the Windows codes they report. The punctuation keys are those of a US keyboard,
// under either of their characters.
static const std::unordered_map<int, int>& keyCodes() {
    static const std::unordered_map<int, int> codes = {
        {Qt::Key_Backspace, key::Back},
        {Qt::Key_Tab, key::Tab},
        {Qt::Key_Backtab, key::Tab},
        {Qt::Key_Return, key::Return},
        {Qt::Key_Enter, key::Return},
        {Qt::Key_Shift, key::Shift},
        {Qt::Key_Control, key::Control},
        {Qt::Key_Alt, key::Menu},
        {Qt::Key_Pause, 19},
        {Qt::Key_CapsLock, 20},
        {Qt::Key_Escape, key::Escape},
        {Qt::Key_Space, key::Space},
        {Qt::Key_PageUp, 33},
        {Qt::Key_PageDown, 34},
        {Qt::Key_End, 35},
        {Qt::Key_Home, 36},
        {Qt::Key_Left, key::Left},
        {Qt::Key_Up, key::Up},
        {Qt::Key_Right, key::Right},
        {Qt::Key_Down, key::Down},
        {Qt::Key_Print, 44},
        {Qt::Key_Insert, 45},
        {Qt::Key_Delete, key::Delete},
        {Qt::Key_Meta, 91},
        {Qt::Key_Super_L, 91},
        {Qt::Key_Super_R, 92},
        {Qt::Key_Menu, 93},
        {Qt::Key_NumLock, 144},
        {Qt::Key_ScrollLock, 145},
        {Qt::Key_Semicolon, 186},
        {Qt::Key_Colon, 186},
        {Qt::Key_Equal, 187},
        {Qt::Key_Plus, 187},
        {Qt::Key_Comma, 188},
        {Qt::Key_Less, 188},
        {Qt::Key_Minus, 189},
        {Qt::Key_Underscore, 189},
        {Qt::Key_Period, 190},
        {Qt::Key_Greater, 190},
        {Qt::Key_Slash, 191},
        {Qt::Key_Question, 191},
        {Qt::Key_QuoteLeft, 192},
        {Qt::Key_AsciiTilde, 192},
        {Qt::Key_BracketLeft, 219},
        {Qt::Key_BraceLeft, 219},
        {Qt::Key_Backslash, 220},
        {Qt::Key_Bar, 220},
        {Qt::Key_BracketRight, 221},
        {Qt::Key_BraceRight, 221},
        {Qt::Key_Apostrophe, 222},
        {Qt::Key_QuoteDbl, 222},
        {Qt::Key_Exclam, '1'},
        {Qt::Key_At, '2'},
        {Qt::Key_NumberSign, '3'},
        {Qt::Key_Dollar, '4'},
        {Qt::Key_Percent, '5'},
        {Qt::Key_AsciiCircum, '6'},
        {Qt::Key_Ampersand, '7'},
        {Qt::Key_Asterisk, '8'},
        {Qt::Key_ParenLeft, '9'},
        {Qt::Key_ParenRight, '0'},
    };
    return codes;
}

int virtualKeyCode(int qtKey) {
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) {
        return qtKey; // the same numbers as the letters' and digits' codes
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) {
        return key::F1 + (qtKey - Qt::Key_F1);
    }
    const auto it = keyCodes().find(qtKey);
    return it == keyCodes().end() ? 0 : it->second;
}

int qtKeyForCode(int keyCode) {
    if ((keyCode >= 'A' && keyCode <= 'Z') || (keyCode >= '0' && keyCode <= '9')) {
        return keyCode;
    }
    if (keyCode >= key::F1 && keyCode < key::F1 + 24) {
        return Qt::Key_F1 + (keyCode - key::F1);
    }
    // The lowest Qt key of a code is its unshifted one (Key_Comma before Key_Less).
    int found = Qt::Key_unknown;
    for (const auto& [qt, code] : keyCodes()) {
        if (code == keyCode && qt < found) {
            found = qt;
        }
    }
    return found;
}

int shiftState(Qt::KeyboardModifiers modifiers) {
    int state = 0;
    if (modifiers & Qt::ShiftModifier)
        state |= shift::Shift;
    if (modifiers & Qt::ControlModifier)
        state |= shift::Ctrl;
    if (modifiers & Qt::AltModifier)
        state |= shift::Alt;
    return state;
}

int mouseButtons(Qt::MouseButtons buttons) {
    int state = 0;
    if (buttons & Qt::LeftButton)
        state |= 1;
    if (buttons & Qt::RightButton)
        state |= 2;
    if (buttons & Qt::MiddleButton)
        state |= 4;
    return state;
}

FormWidget::FormWidget(Form& form) : QWidget(nullptr), form_(form) {
    setMouseTracking(true);
    // A form never takes the focus from its controls, by a click or by Tab: keys go to the
    // control that has the focus, and to the form only while none has it. A click beside the
    // controls of a player leaves the keys with the control that reports them.
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    // The focus shows from the start, not only once the keyboard has moved it: the style draws
    // the focus of a window that has had a keyboard focus change.
    setAttribute(Qt::WA_KeyboardFocusChange);
}

namespace {

bool pressable(CommandButton* button) {
    return button && button->Enabled() && button->Visible();
}

} // namespace

void FormWidget::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape belong to the form's default and cancel buttons; Enter on a button
    // presses that button.
    QWidget* focus = focusWidget();
    const bool fromChild = focus && focus != this;
    Form::Impl& impl = form_.impl();
    const int pressed = event->key();
    if (pressed == Qt::Key_Return || pressed == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QPushButton*>(focus)) {
            button->click();
            return;
        }
        if (pressable(impl.defaultButton)) {
            static_cast<QPushButton*>(impl.defaultButton->impl().widget.data())->click();
            return;
        }
    }
    if (pressed == Qt::Key_Escape && pressable(impl.cancelButton)) {
        static_cast<QPushButton*>(impl.cancelButton->impl().widget.data())->click();
        return;
    }
    if (fromChild) {
        event->ignore(); // a key a control left alone is not the form's
        return;
    }
    int code = virtualKeyCode(event->key());
    if (code == 0) {
        code = 255; // a key Windows had no code for is still a key press
    }
    const int state = shiftState(event->modifiers());
    const QString text = event->text();
    detail::dispatch([&] {
        FormEvents::keyDown(form_, code, state);
        if (!text.isEmpty() && form_.IsLoaded()) {
            const char16_t ch = text.at(0).unicode();
            int ascii = ch < 256 ? int(ch) : int('?');
            FormEvents::keyPress(form_, ascii);
        }
    });
}

void FormWidget::mousePressEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    const int buttons = mouseButtons(event->button());
    const int state = shiftState(event->modifiers());
    detail::dispatch([&] {
        const int unit = form_.unitsPerPixel();
        FormEvents::mouseDown(form_, buttons, state, float(p.x() * unit), float(p.y() * unit));
    });
}

void FormWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    const int buttons = mouseButtons(event->buttons());
    const int state = shiftState(event->modifiers());
    detail::dispatch([&] {
        const int unit = form_.unitsPerPixel();
        FormEvents::mouseMove(form_, buttons, state, float(p.x() * unit), float(p.y() * unit));
    });
}

void FormWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (form_.IsLoaded()) {
        detail::dispatch([&] { FormEvents::resize(form_); });
    }
}

void FormWidget::closeEvent(QCloseEvent* event) {
    if (form_.impl().closing) {
        event->accept();
        return;
    }
    // The window manager's close box: the form decides, as it does for an unload from code.
    event->ignore();
    detail::dispatch([&] { form_.Unload(); });
}

Form::Form(std::string name, ScaleMode scale)
    : name_(std::move(name)), impl_(std::make_unique<Impl>()), scaleMode_(scale) {
    impl_->widget = std::make_unique<FormWidget>(*this);
    impl_->widget->setObjectName(QString::fromStdString(name_));
    setBackColor(backColor_);
}

Form::~Form() {
    detail::coversHidden(impl_->widget.get());
    detail::hostHide(impl_->widget.get());
    detail::holderHiding(impl_->widget.get());
    // The timers, members of the form class, are gone already.
    if (impl_->modalLoop) {
        impl_->modalLoop->exit();
    }
}

void Form::Load() {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    for (Timer* timer : timers_) {
        timer->restart();
    }
    Form_Load();
}

void Form::Show() {
    Load();
    if (!loaded_) {
        return; // Form_Load unloaded it
    }
    FormWidget& w = *impl_->widget;
    const bool wasVisible = w.isVisible();
    if (!wasVisible) {
        logForm("show", name_);
    }
    // Resize and the like run at once; a failure in them comes out of Show.
    if (detail::hosted()) {
        detail::runDirect([&] {
            applyWindowState();
            detail::hostShow(&w);
        });
        return;
    }
    if (!wasVisible) {
        detail::lockWindow(&w);
    }
    detail::runDirect([&] {
        if (!wasVisible) {
            applyOwner();
        }
        applyWindowState();
        w.show();
        w.raise();
        w.activateWindow();
    });
    if (holdsInput_ && w.isVisible()) {
        detail::holderShown(&w, name_);
    }
    updateCovers();
}

// A full-screen window leaves no other monitor showing the desktop.
void Form::updateCovers() {
    FormWidget& w = *impl_->widget;
    const bool fullScreen = windowState_ == WindowState::Maximized &&
                            borderStyle_ == BorderStyle::None && w.isVisible() && !detail::hosted();
    if (fullScreen) {
        detail::coversShown(&w, [this] { detail::runDirect([&] { applyWindowState(); }); });
    } else {
        detail::coversHidden(&w);
    }
}

void Form::ShowModal() {
    // While it shows, the program's other windows take no input.
    if (!impl_->widget->isVisible()) {
        QWidget* owner = QApplication::activeModalWidget();
        if (!owner) {
            owner = QApplication::activeWindow();
        }
        impl_->owner = owner ? owner->window() : nullptr;
        impl_->widget->setWindowModality(Qt::ApplicationModal);
    }
    Show();
    if (!loaded_ || !impl_->widget->isVisible()) {
        detail::rethrowPending();
        return;
    }
    QEventLoop loop;
    impl_->modalLoop = &loop;
    const int id = detail::pushLoop([&loop] { loop.exit(); });
    loop.exec(QEventLoop::AllEvents);
    detail::popLoop(id);
    impl_->modalLoop = nullptr;
    if (detail::failurePending()) {
        // A failure leaves the form: its window goes with it, as an unhandled error took it.
        closeWindow();
        detail::rethrowPending();
    }
}

void Form::Hide() {
    detail::holderHiding(impl_->widget.get());
    detail::hostHide(impl_->widget.get());
    impl_->widget->hide();
    detail::coversHidden(impl_->widget.get());
    if (impl_->modalLoop) {
        impl_->modalLoop->exit();
    }
}

void Form::Unload() {
    if (!loaded_) {
        return;
    }
    int cancel = 0;
    Form_Unload(cancel);
    if (cancel != 0 || !loaded_) {
        return;
    }
    closeWindow();
}

void Form::closeWindow() {
    if (!loaded_) {
        return;
    }
    loaded_ = false;
    for (Timer* timer : timers_) {
        timer->restart();
    }
    FormWidget& w = *impl_->widget;
    detail::holderHiding(&w);
    detail::hostHide(&w);
    impl_->closing = true;
    w.close();
    w.hide();
    impl_->closing = false;
    detail::coversHidden(&w);
    // The keys go back to the window below, also where no window manager hands them back.
    if (QWidget* below = impl_->dialogOf; below && below->isVisible()) {
        below->activateWindow();
    }
    impl_->dialogOf = nullptr;
    logForm("unload", name_);
    if (impl_->modalLoop) {
        impl_->modalLoop->exit();
    }
}

bool Form::Visible() const {
    return impl_->widget->isVisible();
}

std::string Form::Caption() const {
    return impl_->widget->windowTitle().toStdString();
}
void Form::setCaption(const std::string& caption) {
    impl_->widget->setWindowTitle(QString::fromStdString(caption));
}

// Before the window shows: a dialog of the window it was shown over, or a window of its own.
void Form::applyOwner() {
    FormWidget& w = *impl_->widget;
    QWidget* owner = impl_->owner;
    impl_->owner = nullptr;
    const bool dialog = owner && owner != &w && owner->isVisible() && owner->windowHandle() &&
                        !holdsInput_ && borderStyle_ != BorderStyle::None &&
                        windowState_ == WindowState::Normal;
    const Qt::WindowType type = dialog ? Qt::Dialog : Qt::Window;
    if (w.windowType() != type) {
        // A new type makes a new native window, at the place and size set so far.
        w.setWindowFlags((w.windowFlags() & ~Qt::WindowType_Mask) | type);
    }
    w.winId();
    w.windowHandle()->setTransientParent(dialog ? owner->windowHandle() : nullptr);
    impl_->dialogOf = dialog ? owner : nullptr;
}

// A form's place counts from the primary monitor's top-left corner, where the screen of the
// time began: a window centred on the screen is centred on that monitor.
static QPoint screenOrigin() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().topLeft() : QPoint();
}

int Form::Left() const {
    return (impl_->widget->x() - screenOrigin().x()) * TwipsPerPixel;
}
int Form::Top() const {
    return (impl_->widget->y() - screenOrigin().y()) * TwipsPerPixel;
}
int Form::Width() const {
    return impl_->widget->width() * TwipsPerPixel;
}
int Form::Height() const {
    return impl_->widget->height() * TwipsPerPixel;
}

int Form::unitsPerPixel() const {
    return scaleMode_ == ScaleMode::Pixel ? 1 : TwipsPerPixel;
}
int Form::ScaleWidth() const {
    return impl_->widget->width() * unitsPerPixel();
}
int Form::ScaleHeight() const {
    return impl_->widget->height() * unitsPerPixel();
}

void Form::setLeft(int twips) {
    impl_->widget->move(screenOrigin().x() + twipsToPixels(twips), impl_->widget->y());
}
void Form::setTop(int twips) {
    impl_->widget->move(impl_->widget->x(), screenOrigin().y() + twipsToPixels(twips));
}
// A change of size from code raises Resize at once; its failure comes out of the setter.
void Form::setWidth(int twips) {
    sizeFromCode(
        [&] { impl_->widget->resize(std::max(0, twipsToPixels(twips)), impl_->widget->height()); });
}
void Form::setHeight(int twips) {
    sizeFromCode(
        [&] { impl_->widget->resize(impl_->widget->width(), std::max(0, twipsToPixels(twips))); });
}
void Form::Move(const Rect& r) {
    sizeFromCode([&] {
        impl_->widget->setGeometry(
            screenOrigin().x() + twipsToPixels(r.left), screenOrigin().y() + twipsToPixels(r.top),
            std::max(0, twipsToPixels(r.width)), std::max(0, twipsToPixels(r.height)));
    });
}

bool Form::fixedBorder() const {
    return borderStyle_ == BorderStyle::FixedSingle || borderStyle_ == BorderStyle::FixedDouble;
}

// A window with a fixed border keeps the size the program gives it: the user cannot drag its
// edges, and the window manager offers no maximise.
void Form::sizeFromCode(const std::function<void()>& change) {
    FormWidget& w = *impl_->widget;
    w.setMinimumSize(0, 0);
    w.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    detail::runDirect(change);
    if (fixedBorder() && windowState_ == WindowState::Normal) {
        w.setFixedSize(w.size());
    }
}

void Form::setWindowState(WindowState state) {
    windowState_ = state;
    if (impl_->widget->isVisible()) {
        detail::runDirect([&] { applyWindowState(); });
        updateCovers();
    }
}

void Form::applyWindowState() {
    FormWidget& w = *impl_->widget;
    if (windowState_ != WindowState::Normal) {
        w.setMinimumSize(0, 0);
        w.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    switch (windowState_) {
    case WindowState::Normal:
        w.setWindowState(Qt::WindowNoState);
        if (fixedBorder()) {
            w.setFixedSize(w.size());
        }
        break;
    case WindowState::Minimized:
        w.setWindowState(Qt::WindowMinimized);
        break;
    case WindowState::Maximized:
        if (detail::hosted()) {
            w.setWindowState(Qt::WindowNoState);
            w.setGeometry(detail::hostScreenRect());
            break;
        }
        // A maximised window without a border covered the whole screen: on a desktop with panels
        // that is the full-screen state, above them.
        w.setWindowState(w.windowFlags() & Qt::FramelessWindowHint ? Qt::WindowFullScreen
                                                                   : Qt::WindowMaximized);
        // With no window manager nobody else gives a maximised window the screen.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            w.setGeometry(w.windowFlags() & Qt::FramelessWindowHint ? screen->geometry()
                                                                    : screen->availableGeometry());
        }
        break;
    }
}

void Form::setBorderStyle(BorderStyle style) {
    borderStyle_ = style;
    FormWidget& w = *impl_->widget;
    w.setWindowFlag(Qt::FramelessWindowHint, style == BorderStyle::None);
    w.setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, style != BorderStyle::Sizable);
    sizeFromCode([] {});
}

// Without its control box a window has no system menu and no close, minimise or maximise
// button, only its title.
void Form::setControlBox(bool on) {
    FormWidget& w = *impl_->widget;
    Qt::WindowFlags flags = w.windowFlags();
    const Qt::WindowFlags buttons = Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                    Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                    Qt::WindowFullscreenButtonHint;
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (on) {
        flags |= buttons;
    } else {
        flags &= ~buttons;
        // Without a caption either, there is nothing to show in a title bar: the window has none.
        if (w.windowTitle().isEmpty()) {
            flags &= ~Qt::WindowTitleHint;
        }
    }
    w.setWindowFlags(flags);
}

void Form::setBackColor(Color color) {
    backColor_ = color;
    QPalette palette = impl_->widget->palette();
    const QColor back(color.red, color.green, color.blue);
    palette.setColor(QPalette::Window, back);
    // Greyed text stays readable on the window's own colour, as on the old grey dialogs.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, back.darker(150));
    impl_->widget->setPalette(palette);
}

void Form::setStaysOnTop(bool on) {
    if (detail::hosted()) {
        return; // the host's window is where the host puts it
    }
    FormWidget& w = *impl_->widget;
    if (bool(w.windowFlags() & Qt::WindowStaysOnTopHint) == on) {
        return;
    }
    // A new window flag takes the window off the screen: it comes back at once.
    const bool wasVisible = w.isVisible();
    if (wasVisible) {
        detail::holderHiding(&w);
    }
    w.setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (wasVisible) {
        detail::runDirect([&] {
            w.show();
            w.raise();
            w.activateWindow();
        });
        if (holdsInput_) {
            detail::holderShown(&w, name_);
        }
    }
}

void Form::setHoldsInput(bool on) {
    holdsInput_ = on;
    if (detail::hosted()) {
        return; // the host holds the desktop
    }
    setStaysOnTop(on);
    FormWidget& w = *impl_->widget;
    if (!w.isVisible()) {
        return;
    }
    if (on) {
        detail::holderShown(&w, name_);
    } else {
        detail::holderHiding(&w);
    }
}

void SetSysModalWindow(Form& form) {
    form.setHoldsInput(true);
}

} // namespace platform

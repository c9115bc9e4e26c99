/*
 * Turns Qt window events into calls of the form's handlers, and twips, colours and window states
 * into calls on a QWidget. Input goes from a FormWidget override through detail::dispatch and
 * FormEvents to the protected Form_ handlers, with keys, buttons and positions converted on the
 * way. The flag loaded_ steers the life cycle: Show calls Load, Unload asks Form_Unload, and
 * closeWindow clears the flag. ShowModal runs a nested event loop and publishes it in modalLoop,
 * so that Hide, closeWindow and the destructor can end it.
 */
#include "platform/form.h"

#include "platform/form_impl.h"

#include "platform/command_button.h"
#include "platform/control_impl.h"
#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/runtime_internal.h"
#include "platform/timer.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

#include <cmath>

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

int toPixels(int twips) {
    return static_cast<int>(std::lround(twips / double(TwipsPerPixel)));
}

void logForm(const char* event, const std::string& name) {
    log::write(log::Category::Form,
               std::string("{\"event\":\"") + event + "\",\"form\":" + log::jsonString(name) + "}");
}

} // namespace

int virtualKeyCode(int qtKey) {
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) {
        return qtKey; // the same numbers as the letters' and digits' codes
    }
    // Qt numbers its function keys in a row, so the distance from F1 carries over: F5 becomes
    // key::F1 + 4.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) {
        return key::F1 + (qtKey - Qt::Key_F1);
    }
    switch (qtKey) {
    case Qt::Key_Backspace:
        return key::Back;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return key::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return key::Return;
    case Qt::Key_Shift:
        return key::Shift;
    case Qt::Key_Control:
        return key::Control;
    case Qt::Key_Alt:
        return key::Menu;
    case Qt::Key_Escape:
        return key::Escape;
    case Qt::Key_Space:
        return key::Space;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return key::Left;
    case Qt::Key_Up:
        return key::Up;
    case Qt::Key_Right:
        return key::Right;
    case Qt::Key_Down:
        return key::Down;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return key::Delete;
    case Qt::Key_Pause:
        return 19;
    case Qt::Key_CapsLock:
        return 20;
    case Qt::Key_NumLock:
        return 144;
    case Qt::Key_ScrollLock:
        return 145;
    default:
        return 0;
    }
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

// Left counts 1, right 2 and middle 4, so left and right held together give 3. Other buttons add
// nothing, and a press of one of those reports 0.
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
    // Without tracking, Qt sends moves only while a button is held, and Form_MouseMove would miss
    // the rest.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
}

namespace {

bool pressable(CommandButton* button) {
    return button && button->Enabled() && button->Visible();
}

} // namespace

// Tries the key in a fixed order: focused button, default button, cancel button, then the form's
// own handlers. A step that presses a button returns, so that key does not reach KeyDown here as
// well.
void FormWidget::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape belong to the form's default and cancel buttons; Enter on a button
    // presses that button.
    QWidget* focus = focusWidget();
    // Qt passes a key that a child ignored up to its parent, so this handler also sees keys meant
    // for a control.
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
    // Keys the program's own handlers take; a key of no known code still counts as a key.
    int code = virtualKeyCode(event->key());
    const int state = shiftState(event->modifiers());
    const QString text = event->text();
    detail::dispatch([&] {
        // Only a key with neither a known code nor text gets a substitute: the low byte of the
        // native key (0x1234 gives 0x34), or 255 when Qt has no native key.
        if (code == 0 && text.isEmpty()) {
            code = event->nativeVirtualKey() ? int(event->nativeVirtualKey() & 0xff) : 255;
        }
        FormEvents::keyDown(form_, code, state);
        // Form_KeyDown may have unloaded the form, hence the check. Only the first UTF-16 unit of
        // the text counts: U+00E9 gives 233, while U+20AC lies above 255 and becomes '?'.
        if (!text.isEmpty() && form_.IsLoaded()) {
            const char16_t ch = text.at(0).unicode();
            int ascii = ch < 256 ? int(ch) : int('?');
            FormEvents::keyPress(form_, ascii);
        }
    });
}

void FormWidget::mousePressEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    // The one button that went down; mouseMoveEvent passes those being held instead, which is 0
    // for a bare move.
    const int buttons = mouseButtons(event->button());
    const int state = shiftState(event->modifiers());
    detail::dispatch([&] {
        FormEvents::mouseDown(form_, buttons, state, float(p.x() * TwipsPerPixel),
                              float(p.y() * TwipsPerPixel));
    });
}

void FormWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    const int buttons = mouseButtons(event->buttons());
    const int state = shiftState(event->modifiers());
    detail::dispatch([&] {
        FormEvents::mouseMove(form_, buttons, state, float(p.x() * TwipsPerPixel),
                              float(p.y() * TwipsPerPixel));
    });
}

void FormWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A size set before Load or after closeWindow changes the widget without reaching Form_Resize.
    if (form_.IsLoaded()) {
        detail::dispatch([&] { FormEvents::resize(form_); });
    }
}

void FormWidget::closeEvent(QCloseEvent* event) {
    // Set by closeWindow around its own close(); without this branch that close would be refused
    // like one from the user.
    if (form_.impl().closing) {
        event->accept();
        return;
    }
    // The window manager's close box: the form decides, as it does for an unload from code.
    event->ignore();
    detail::dispatch([&] { form_.Unload(); });
}

Form::Form(std::string name) : name_(std::move(name)), impl_(std::make_unique<Impl>()) {
    // The widget refers back to this form and has no Qt parent: the form owns it and must outlive
    // it.
    impl_->widget = std::make_unique<FormWidget>(*this);
    impl_->widget->setObjectName(QString::fromStdString(name_));
    setBackColor(backColor_);
}

Form::~Form() {
    if (impl_->modalLoop) {
        impl_->modalLoop->exit();
    }
    for (Timer* timer : timers_) {
        timer->restart(); // stops it: the form is going
    }
}

void Form::Load() {
    if (loaded_) {
        return;
    }
    // Set before Form_Load runs, so a Show or Load from inside that handler does not start it
    // again, and an Unload there takes effect.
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
    // Needed here because setWindowState only stores the state while the window is hidden.
    applyWindowState();
    w.show();
    w.raise();
    w.activateWindow();
    if (!wasVisible) {
        logForm("show", name_);
    }
}

void Form::ShowModal() {
    Show();
    // With no window on the screen, nothing the user does there could end the loop, so it is not
    // entered.
    if (!loaded_ || !impl_->widget->isVisible()) {
        detail::rethrowPending();
        return;
    }
    QEventLoop loop;
    impl_->modalLoop = &loop;
    modalRunning_ = true;
    // The id ties this entry to its popLoop below. After the loop, modalLoop is cleared before
    // `loop` goes out of scope, so a later Hide finds null and not a dead loop.
    const int id = detail::pushLoop([&loop] { loop.exit(); });
    loop.exec(QEventLoop::AllEvents);
    detail::popLoop(id);
    impl_->modalLoop = nullptr;
    modalRunning_ = false;
    if (detail::failurePending()) {
        // A failure leaves the form: its window goes with it, as an unhandled error took it.
        closeWindow();
        detail::rethrowPending();
    }
}

// The form stays loaded, so a later Show does not run Form_Load again. If the form is modal, its
// ShowModal returns.
void Form::Hide() {
    impl_->widget->hide();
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
    // A nonzero cancel keeps the form open. Form_Unload may also have closed the form itself; then
    // loaded_ is already false and nothing is left to do.
    if (cancel != 0 || !loaded_) {
        return;
    }
    closeWindow();
}

// Closes without asking Form_Unload, so the form cannot refuse; ShowModal relies on that after a
// failure.
void Form::closeWindow() {
    if (!loaded_) {
        return;
    }
    // Cleared before the rest, so a nested call returns at once and resizes no longer reach the
    // form.
    loaded_ = false;
    for (Timer* timer : timers_) {
        timer->restart();
    }
    FormWidget& w = *impl_->widget;
    const bool wasVisible = w.isVisible();
    impl_->closing = true;
    w.close();
    w.hide();
    impl_->closing = false;
    logForm("unload", name_);
    (void)wasVisible;
    // exit() only tells the loop to stop; ShowModal goes on once the current handler has returned
    // to it.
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

// The getters scale whole pixels, so twips that are no multiple of TwipsPerPixel read back
// rounded.
int Form::Left() const {
    return impl_->widget->x() * TwipsPerPixel;
}
int Form::Top() const {
    return impl_->widget->y() * TwipsPerPixel;
}
int Form::Width() const {
    return impl_->widget->width() * TwipsPerPixel;
}
int Form::Height() const {
    return impl_->widget->height() * TwipsPerPixel;
}

void Form::setLeft(int twips) {
    impl_->widget->move(toPixels(twips), impl_->widget->y());
}
void Form::setTop(int twips) {
    impl_->widget->move(impl_->widget->x(), toPixels(twips));
}
void Form::setWidth(int twips) {
    impl_->widget->resize(std::max(0, toPixels(twips)), impl_->widget->height());
}
void Form::setHeight(int twips) {
    impl_->widget->resize(impl_->widget->width(), std::max(0, toPixels(twips)));
}
void Form::Move(const Rect& r) {
    impl_->widget->setGeometry(toPixels(r.left), toPixels(r.top), std::max(0, toPixels(r.width)),
                               std::max(0, toPixels(r.height)));
}

// On a hidden form the state is only remembered; Show applies it.
void Form::setWindowState(WindowState state) {
    windowState_ = state;
    if (impl_->widget->isVisible()) {
        applyWindowState();
    }
}

void Form::applyWindowState() {
    FormWidget& w = *impl_->widget;
    switch (windowState_) {
    case WindowState::Normal:
        w.setWindowState(Qt::WindowNoState);
        break;
    case WindowState::Minimized:
        w.setWindowState(Qt::WindowMinimized);
        break;
    case WindowState::Maximized:
        w.setWindowState(Qt::WindowMaximized);
        // With no window manager nobody else gives a maximised window the screen.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            // A frameless window covers the whole screen; one with a frame keeps to the area that
            // panels leave free.
            w.setGeometry(w.windowFlags() & Qt::FramelessWindowHint ? screen->geometry()
                                                                    : screen->availableGeometry());
        }
        break;
    }
}

// Qt hides a visible window when its flags change, so call this and the other flag setters before
// Show, or call Show again afterwards.
void Form::setBorderStyle(BorderStyle style) {
    FormWidget& w = *impl_->widget;
    w.setWindowFlag(Qt::FramelessWindowHint, style == BorderStyle::None);
    w.setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, style != BorderStyle::Sizable);
}

void Form::setControlBox(bool on) {
    FormWidget& w = *impl_->widget;
    // This hint turns off Qt's default decorations, so the title is asked for explicitly below and
    // stays when the menu and close button go.
    w.setWindowFlag(Qt::CustomizeWindowHint, !on);
    w.setWindowFlag(Qt::WindowTitleHint, true);
    w.setWindowFlag(Qt::WindowSystemMenuHint, on);
    w.setWindowFlag(Qt::WindowCloseButtonHint, on);
}

void Form::setBackColor(Color color) {
    backColor_ = color;
    QPalette palette = impl_->widget->palette();
    palette.setColor(QPalette::Window, QColor(color.red, color.green, color.blue));
    impl_->widget->setPalette(palette);
}

void Form::setStaysOnTop(bool on) {
    impl_->widget->setWindowFlag(Qt::WindowStaysOnTopHint, on);
}

} // namespace platform

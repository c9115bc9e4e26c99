#include "platform/forms/control.h"

#include "platform/forms/control_impl.h"
#include "platform/forms/form_impl.h"
#include "platform/system/runtime.h"
#include "platform/system/runtime_internal.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>

namespace platform {

int twipsToPixels(int twips) {
    return static_cast<int>(std::lround(twips / double(TwipsPerPixel)));
}

ControlParent::ControlParent(Control& container) : form(&container.form()), container(&container) {}

QWidget* childArea(const ControlParent& parent) {
    if (parent.container) {
        return parent.container->impl().widget;
    }
    return parent.form->impl().widget.get();
}

namespace {

// Marks the windows that are controls of their own, so that a container tells a move over one of
// them from a move over itself.
constexpr const char* ControlProperty = "ssnuvokControl";
// A control's window carries the object that raises its events.
constexpr const char* EventsProperty = "ssnuvokControlEvents";

// The window inside a scrolling control where its rows are drawn and the mouse moves.
QWidget* viewportOf(QWidget* widget) {
    auto* area = qobject_cast<QAbstractScrollArea*>(widget);
    return area ? area->viewport() : nullptr;
}

// A move that Qt passes up from a control inside a container belongs to that control alone, as
// each control had its own MouseMove.
bool overChildControl(QWidget* container, const QPoint& at) {
    for (QWidget* w = container->childAt(at); w && w != container; w = w->parentWidget()) {
        if (w->property(ControlProperty).toBool()) {
            return true;
        }
    }
    return false;
}

// Turns a control's Qt events into its event members, as the run time raised them.
class ControlEvents : public QObject {
public:
    ControlEvents(Control& control, QObject* parent) : QObject(parent), control_(control) {}

    // A press on a control that takes the focus: its MouseDown runs now, before the press moves
    // the focus, as the run time raised it (a form can tell "Cancel" pressed from the focus
    // moving on).
    void pressComing(QMouseEvent* event) {
        early_ = event;
        mouse(control_.onMouseDown, event, false);
    }
    void pressDone() { early_ = nullptr; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        QWidget* widget = control_.impl().widget;
        if (watched != widget) {
            // The rows of a list report their moves in the list's own place.
            if (watched == viewportOf(widget) && event->type() == QEvent::MouseMove) {
                auto* move = static_cast<QMouseEvent*>(event);
                const QPoint at = static_cast<QWidget*>(watched)->mapTo(widget, QPoint(0, 0));
                mouse(control_.onMouseMove, move, true, QPointF(at));
            }
            return false;
        }
        switch (event->type()) {
        case QEvent::KeyPress:
            return keyPress(static_cast<QKeyEvent*>(event));
        case QEvent::MouseMove: {
            auto* move = static_cast<QMouseEvent*>(event);
            if (!overChildControl(widget, move->position().toPoint())) {
                mouse(control_.onMouseMove, move, true);
            }
            break;
        }
        case QEvent::MouseButtonPress:
            if (event == early_) {
                early_ = nullptr; // its MouseDown ran before the focus moved
                break;
            }
            mouse(control_.onMouseDown, static_cast<QMouseEvent*>(event), false);
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            // The focus moving between the program's windows and other windows is no move from
            // control to control.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) {
                break;
            }
            call(event->type() == QEvent::FocusIn ? control_.onGotFocus : control_.onLostFocus);
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    static void call(const std::function<void()>& handler) {
        if (handler) {
            detail::dispatch(handler);
        }
    }

    void mouse(const std::function<void(int, int, float, float)>& handler, QMouseEvent* event,
               bool held, QPointF offset = {}) {
        if (!handler) {
            return;
        }
        const QPointF p = event->position() + offset;
        const int buttons = mouseButtons(held ? event->buttons() : event->button());
        const int state = shiftState(event->modifiers());
        detail::dispatch([&] {
            const int unit = control_.form().unitsPerPixel();
            handler(buttons, state, float(p.x() * unit), float(p.y() * unit));
        });
    }

    bool keyPress(QKeyEvent* event) {
        if (resending_) {
            return false;
        }
        int code = virtualKeyCode(event->key());
        if (code == 0) {
            code = 255;
        }
        const int state = shiftState(event->modifiers());
        const QString text = event->text();
        if (control_.onKeyDown) {
            detail::dispatch([&] { control_.onKeyDown(code, state); });
            if (code == 0) {
                return true;
            }
        }
        if (text.isEmpty() || !control_.onKeyPress) {
            return false;
        }
        const char16_t ch = text.at(0).unicode();
        const int typed = ch < 256 ? int(ch) : -1;
        int ascii = typed < 0 ? int('?') : typed;
        detail::dispatch([&] { control_.onKeyPress(ascii); });
        if (ascii == 0) {
            return true;
        }
        if (typed >= 0 && ascii != typed) {
            // The handler changed the character: the control gets the new one instead.
            QKeyEvent changed(event->type(), event->key(), event->modifiers(),
                              QString(QChar(char16_t(ascii))));
            resending_ = true;
            QCoreApplication::sendEvent(control_.impl().widget, &changed);
            resending_ = false;
            return true;
        }
        return false;
    }

    Control& control_;
    bool resending_ = false;
    QEvent* early_ = nullptr;
};

} // namespace

namespace detail {

bool notifyPress(QWidget* widget, QMouseEvent* event, const std::function<bool()>& deliver) {
    auto* events = static_cast<ControlEvents*>(widget->property(EventsProperty).value<void*>());
    if (!events || !widget->isEnabled() || !(widget->focusPolicy() & Qt::ClickFocus)) {
        return deliver();
    }
    const QPointer<QWidget> alive = widget;
    events->pressComing(event);
    struct Done {
        const QPointer<QWidget>& alive;
        ControlEvents* events;
        ~Done() {
            if (alive) {
                events->pressDone();
            }
        }
    } done{alive, events};
    return alive ? deliver() : true;
}

} // namespace detail

Control::Control(ControlParent parent, const Rect& twips, std::unique_ptr<Impl> impl)
    : form_(*parent.form), impl_(std::move(impl)) {
    QWidget* w = impl_->widget;
    w->setParent(childArea(parent));
    w->setMouseTracking(true);
    w->setProperty(ControlProperty, true);
    auto* events = new ControlEvents(*this, w);
    w->installEventFilter(events);
    w->setProperty(EventsProperty, QVariant::fromValue(static_cast<void*>(events)));
    if (QWidget* rows = viewportOf(w)) {
        rows->setMouseTracking(true);
        // Its moves are the list's: they reach the list's handler here, once.
        rows->setAttribute(Qt::WA_NoMousePropagation);
        rows->installEventFilter(events);
    }
    Move(twips);
    setFont(Font{});
    w->show();
}

Control::~Control() {
    // The window goes with the control; a form that is going deletes its children itself.
    delete impl_->widget;
}

int Control::Left() const {
    return impl_->widget->x() * form_.unitsPerPixel();
}
int Control::Top() const {
    return impl_->widget->y() * form_.unitsPerPixel();
}
int Control::Width() const {
    return impl_->widget->width() * form_.unitsPerPixel();
}
int Control::Height() const {
    return impl_->widget->height() * form_.unitsPerPixel();
}

void Control::Move(const Rect& r) {
    const auto pixels = [unit = form_.unitsPerPixel()](int units) {
        return static_cast<int>(std::lround(units / double(unit)));
    };
    impl_->widget->setGeometry(pixels(r.left), pixels(r.top), std::max(0, pixels(r.width)),
                               std::max(0, pixels(r.height)));
}

bool Control::Visible() const {
    return impl_->widget->isVisibleTo(impl_->widget->window());
}
void Control::setVisible(bool visible) {
    impl_->widget->setVisible(visible);
}
bool Control::Enabled() const {
    return impl_->widget->isEnabled();
}
void Control::setEnabled(bool enabled) {
    impl_->widget->setEnabled(enabled);
}

namespace {

void setColorRoles(QWidget* w, Color c, std::initializer_list<QPalette::ColorRole> roles) {
    QPalette palette = w->palette();
    for (const QPalette::ColorRole role : roles) {
        palette.setColor(role, QColor(c.red, c.green, c.blue));
    }
    w->setPalette(palette);
}

} // namespace

void Control::setBackColor(Color c) {
    setColorRoles(impl_->widget, c, {QPalette::Window, QPalette::Base, QPalette::Button});
    // Greyed text stays readable on the control's own colour.
    QPalette palette = impl_->widget->palette();
    palette.setColor(QPalette::Disabled, QPalette::WindowText,
                     QColor(c.red, c.green, c.blue).darker(150));
    impl_->widget->setPalette(palette);
    impl_->widget->setAutoFillBackground(true);
}

void Control::setForeColor(Color c) {
    setColorRoles(impl_->widget, c, {QPalette::WindowText, QPalette::Text, QPalette::ButtonText});
}

namespace {

// The old screen fonts are seldom there. A name the system lacks falls to the faces that took
// their place, then to the metric twins of those that free systems carry, then to the generic
// family: a text laid out for the old face then still fits where it was placed.
QStringList fontFamilies(const std::string& name) {
    const QString asked = QString::fromStdString(name);
    const QString key = asked.toLower();
    static const QStringList serif = {"Times New Roman", "Liberation Serif", "Nimbus Roman",
                                      "Tinos", "DejaVu Serif"};
    static const QStringList sans = {"Microsoft Sans Serif", "Arial", "Liberation Sans",
                                     "Nimbus Sans",          "Arimo", "DejaVu Sans"};
    if (key == "ms serif" || key == "times new roman" || key == "tms rmn") {
        return QStringList{asked} + serif;
    }
    if (key == "ms sans serif" || key == "arial" || key == "helv" || key == "system") {
        return QStringList{asked} + sans;
    }
    return {asked};
}

} // namespace

void Control::setFont(const Font& font) {
    QFont f;
    f.setFamilies(fontFamilies(font.name));
    f.setPointSizeF(font.size > 0 ? font.size : 8.25);
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    // The old screen fonts are seldom there: the nearest sans-serif or serif face stands in.
    f.setStyleHint(font.name.find("Serif") != std::string::npos &&
                           font.name.find("Sans") == std::string::npos
                       ? QFont::Serif
                       : QFont::SansSerif);
    impl_->widget->setFont(f);
}

void Control::SetFocus() {
    impl_->widget->setFocus(Qt::OtherFocusReason);
}
bool Control::HasFocus() const {
    return impl_->widget->hasFocus();
}

} // namespace platform

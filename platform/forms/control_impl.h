#pragma once

// The Qt side of a control; platform code only.

#include "platform/forms/control.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QMouseEvent;

namespace platform {

struct Control::Impl {
    explicit Impl(QWidget* widget) : widget(widget) {}
    virtual ~Impl() = default;
    QPointer<QWidget> widget; // owned by its parent window, which may delete it first
};

// The control's widget as the kind its control made.
template <typename W> W* widgetOf(Control& control) {
    return static_cast<W*>(control.impl().widget.data());
}
template <typename W> const W* widgetOf(const Control& control) {
    return static_cast<const W*>(const_cast<Control&>(control).impl().widget.data());
}

// The window a control's children go into: a form's client area or a container's inside.
QWidget* childArea(const ControlParent& parent);

int twipsToPixels(int twips);

namespace detail {
// Every mouse press on a window passes here before the toolkit moves the focus for it; `deliver`
// is the toolkit's own delivery. A control that takes the focus on a click raises MouseDown
// first.
bool notifyPress(QWidget* widget, QMouseEvent* event, const std::function<bool()>& deliver);
} // namespace detail

} // namespace platform

/*
 * Puts a push button on a form and passes its clicks to onClick. The caption lives in the Qt
 * widget; the default and cancel roles are pointers in the form's Impl, which the form's buttons
 * share.
 */
#include "platform/forms/command_button.h"

#include "platform/forms/control_impl.h"
#include "platform/forms/form_impl.h"
#include "platform/system/runtime_internal.h"

#include <QPushButton>

namespace platform {

CommandButton::CommandButton(ControlParent parent, const Rect& twips, const std::string& caption)
    : Control(parent, twips, std::make_unique<Impl>(new QPushButton)) {
    auto* button = widgetOf<QPushButton>(*this);
    button->setAutoDefault(false);
    button->setText(QString::fromStdString(caption));
    QObject::connect(button, &QPushButton::clicked, [this] {
        if (onClick) {
            detail::dispatch(onClick);
        }
    });
}

// The form must not keep a role for a button that is gone, so its Impl has to outlive the button.
CommandButton::~CommandButton() {
    Form::Impl& f = form().impl();
    if (f.defaultButton == this)
        f.defaultButton = nullptr;
    if (f.cancelButton == this)
        f.cancelButton = nullptr;
}

std::string CommandButton::Caption() const {
    return widgetOf<QPushButton>(*this)->text().toStdString();
}
void CommandButton::setCaption(const std::string& caption) {
    widgetOf<QPushButton>(*this)->setText(QString::fromStdString(caption));
}

void CommandButton::setDefault(bool on) {
    Form::Impl& f = form().impl();
    if (on) {
        // The old default's own call with false clears the form's pointer, so the new one is
        // stored only afterwards.
        if (f.defaultButton && f.defaultButton != this) {
            f.defaultButton->setDefault(false);
        }
        f.defaultButton = this;
    } else if (f.defaultButton == this) {
        f.defaultButton = nullptr;
    }
    widgetOf<QPushButton>(*this)->setDefault(on);
}

void CommandButton::setCancel(bool on) {
    Form::Impl& f = form().impl();
    if (on) {
        f.cancelButton = this;
    } else if (f.cancelButton == this) {
        f.cancelButton = nullptr;
    }
}

// Calls the handler directly, without detail::dispatch, so what it throws reaches the caller.
void CommandButton::setValue(bool pressed) {
    if (pressed && onClick) {
        onClick();
    }
}

} // namespace platform

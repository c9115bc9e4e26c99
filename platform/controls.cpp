/*
 * Puts labels, text boxes, command buttons and frames on top of Qt widgets. Each constructor hands
 * a new widget to the Impl of Control, and the methods fetch it back through widgetOf, so text and
 * captions live in the widget alone. Clicks and text changes reach onClick or onChange through
 * detail::dispatch, and the handler is looked up at the time of the event, so it can be set or
 * replaced after construction. The form's Impl points to its default and cancel buttons, so a
 * button has to clear those pointers when it is destroyed.
 */
#include "platform/command_button.h"
#include "platform/label.h"
#include "platform/text_box.h"

#include "platform/control_impl.h"
#include "platform/form_impl.h"
#include "platform/runtime_internal.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

namespace platform {

namespace {

// The cast is unchecked: W must be the class the constructor created or one of its bases, as
// QLabel is for ClickableLabel.
template <typename W> W* widgetOf(Control& control) {
    return static_cast<W*>(control.impl().widget.data());
}
template <typename W> const W* widgetOf(const Control& control) {
    return static_cast<const W*>(const_cast<Control&>(control).impl().widget.data());
}

// QLabel has no clicked signal, so a plain function member stands in for one.
class ClickableLabel : public QLabel {
public:
    std::function<void()> clicked;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        // A click counts on release of the left button with the pointer still over the label, so
        // dragging off cancels it. The test of clicked matters because calling an empty
        // std::function throws.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            clicked) {
            clicked();
        }
    }
};

} // namespace

Label::Label(ControlParent parent, const Rect& twips, const std::string& caption)
    : Control(parent, twips, std::make_unique<Impl>(new ClickableLabel)) {
    auto* label = widgetOf<ClickableLabel>(*this);
    label->setWordWrap(true);
    // Otherwise QLabel guesses the format, and a caption such as "<b>x</b>" would lose its tags
    // and turn bold.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The lambda holds this, so the Label must stay at its address for as long as the widget can
    // be clicked.
    label->clicked = [this] {
        if (onClick) {
            detail::dispatch(onClick);
        }
    };
    setCaption(caption);
}

std::string Label::Caption() const {
    return widgetOf<QLabel>(*this)->text().toStdString();
}
void Label::setCaption(const std::string& caption) {
    widgetOf<QLabel>(*this)->setText(QString::fromStdString(caption));
}

void Label::setAlignment(Alignment alignment) {
    const Qt::Alignment horizontal = alignment == Alignment::Center         ? Qt::AlignHCenter
                                     : alignment == Alignment::RightJustify ? Qt::AlignRight
                                                                            : Qt::AlignLeft;
    widgetOf<QLabel>(*this)->setAlignment(horizontal | Qt::AlignTop);
}

TextBox::TextBox(ControlParent parent, const Rect& twips, const std::string& text)
    : Control(parent, twips, std::make_unique<Impl>(new QLineEdit)) {
    auto* edit = widgetOf<QLineEdit>(*this);
    // Set before the signal is connected, so the initial text raises no change event.
    edit->setText(QString::fromStdString(text));
    QObject::connect(edit, &QLineEdit::textChanged, [this] {
        if (onChange) {
            detail::dispatch(onChange);
        }
    });
}

std::string TextBox::Text() const {
    return widgetOf<QLineEdit>(*this)->text().toStdString();
}
void TextBox::setText(const std::string& text) {
    // QLineEdit also emits textChanged for text set by code, so onChange can run from inside this
    // call when the text differs.
    detail::runDirect([&] { widgetOf<QLineEdit>(*this)->setText(QString::fromStdString(text)); });
}

void TextBox::setPasswordChar(char c) {
    auto* edit = widgetOf<QLineEdit>(*this);
    if (c == 0) {
        edit->setEchoMode(QLineEdit::Normal);
        edit->setStyleSheet({});
        return;
    }
    edit->setEchoMode(QLineEdit::Password);
    // The style sheet takes a character code: '*' gives 42. Going through unsigned char keeps
    // codes above 127 from turning negative.
    edit->setStyleSheet(QString("QLineEdit { lineedit-password-character: %1; }")
                            .arg(int(static_cast<unsigned char>(c))));
}

void TextBox::setMaxLength(int characters) {
    // Zero or less means no limit of its own, which is QLineEdit's default of 32767.
    widgetOf<QLineEdit>(*this)->setMaxLength(characters > 0 ? characters : 32767);
}

void TextBox::SelectAll() {
    widgetOf<QLineEdit>(*this)->selectAll();
}

CommandButton::CommandButton(ControlParent parent, const Rect& twips, const std::string& caption)
    : Control(parent, twips, std::make_unique<Impl>(new QPushButton)) {
    auto* button = widgetOf<QPushButton>(*this);
    // In a dialog, Qt makes push buttons auto-default, so one with the focus would take over
    // Enter. Only setDefault is to decide that.
    button->setAutoDefault(false);
    button->setText(QString::fromStdString(caption));
    QObject::connect(button, &QPushButton::clicked, [this] {
        if (onClick) {
            detail::dispatch(onClick);
        }
    });
}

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
        // The old button is told while the form still points to it, so its own call clears the
        // field and takes the default look off its widget. The new pointer is stored after that.
        if (f.defaultButton && f.defaultButton != this) {
            f.defaultButton->setDefault(false);
        }
        f.defaultButton = this;
    } else if (f.defaultButton == this) {
        f.defaultButton = nullptr;
    }
    widgetOf<QPushButton>(*this)->setDefault(on);
}

// Qt push buttons have no cancel property, so the form's pointer is the whole state and a previous
// cancel button needs no call.
void CommandButton::setCancel(bool on) {
    Form::Impl& f = form().impl();
    if (on) {
        f.cancelButton = this;
    } else if (f.cancelButton == this) {
        f.cancelButton = nullptr;
    }
}

// Acts as a click made by code, but calls onClick directly and not through detail::dispatch. False
// does nothing.
void CommandButton::setValue(bool pressed) {
    if (pressed && onClick) {
        onClick();
    }
}

Frame::Frame(ControlParent parent, const Rect& twips, const std::string& caption)
    : Control(parent, twips, std::make_unique<Impl>(new QGroupBox)) {
    setCaption(caption);
}

void Frame::setCaption(const std::string& caption) {
    widgetOf<QGroupBox>(*this)->setTitle(QString::fromStdString(caption));
}

} // namespace platform

/*
 * Builds labels, text boxes, command buttons and frames on Qt widgets. Each constructor hands a
 * new widget to Control, which places and shows it, and the methods reach that widget again
 * through widgetOf. Captions and text are kept in the widget itself. Input travels from a Qt event
 * or signal through a lambda to detail::dispatch and on to the handler, which is looked up at that
 * moment and so may be set after construction. The default and cancel buttons are recorded in the
 * form's Impl.
 */
#include "platform/forms/command_button.h"
#include "platform/forms/label.h"
#include "platform/forms/text_box.h"

#include "platform/forms/control_impl.h"
#include "platform/forms/form_impl.h"
#include "platform/system/log.h"
#include "platform/system/runtime_internal.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>

namespace platform {

namespace {

// The cast is unchecked: W must be the class the constructor created or one of its bases, as with
// ClickableLabel and QLabel for a label. The result is null once Qt has deleted the widget.
template <typename W> W* widgetOf(Control& control) {
    return static_cast<W*>(control.impl().widget.data());
}
template <typename W> const W* widgetOf(const Control& control) {
    return static_cast<const W*>(const_cast<Control&>(control).impl().widget.data());
}

// QLabel has no click signal, so the mouse events are turned into two callbacks here. Qt sends
// press, release, double-click, release for a double click, so clicked runs, then doubleClicked,
// then clicked again.
class ClickableLabel : public QLabel {
public:
    std::function<void()> clicked;
    std::function<void()> doubleClicked;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        QLabel::mouseDoubleClickEvent(event);
        if (event->button() == Qt::LeftButton && doubleClicked) {
            doubleClicked();
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        // Qt sends the release to the label that was pressed, even when the pointer has left it;
        // such a release is no click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            clicked) {
            clicked();
        }
    }
};

// The character a password box shows for each one typed.
class PasswordCharStyle : public QProxyStyle {
public:
    explicit PasswordCharStyle(QChar character) : character(character) {}
    QChar character;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_LineEdit_PasswordCharacter) {
            return character.unicode();
        }
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// A 3-D frame: an etched box from the control's top edge with the caption set into its top
// line, so that controls placed near the top stay inside the box.
class EtchedFrame : public QGroupBox {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        const int top = metrics.height() / 2;
        // An outline drawn with a one-pixel pen reaches one pixel beyond its rectangle's size,
        // hence the -1 steps. In a 200 x 100 frame with a font 16 high, the dark outline runs from
        // (0, 8) to (198, 98) and the light one from (1, 9) to (199, 99), the last pixel.
        const QRect box = rect().adjusted(0, top, -1, -1);
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        painter.setPen(palette().color(QPalette::Light));
        painter.drawRect(box.adjusted(1, 1, 0, 0));
        const QString caption = title();
        if (caption.isEmpty()) {
            return;
        }
        // Painted after the outlines, to blank the part of the top line behind the caption. The 4
        // extra pixels leave 2 on each side of the centred text.
        const QRect text(8, 0, metrics.horizontalAdvance(caption) + 4, metrics.height());
        painter.fillRect(text, palette().color(QPalette::Window));
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::WindowText));
        painter.drawText(text, Qt::AlignCenter, caption);
    }
};

} // namespace

Label::Label(ControlParent parent, const Rect& twips, const std::string& caption)
    : Control(parent, twips, std::make_unique<Impl>(new ClickableLabel)) {
    auto* label = widgetOf<ClickableLabel>(*this);
    label->setWordWrap(true);
    // Without this Qt guesses the format, and a caption that looks like markup would be rendered
    // as such.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->clicked = [this] {
        if (onClick) {
            detail::dispatch(onClick);
        }
    };
    label->doubleClicked = [this] {
        if (onDblClick) {
            detail::dispatch(onDblClick);
        }
    };
    setCaption(caption);
}

void Label::setBorderStyle(BorderStyle style) {
    auto* label = widgetOf<QLabel>(*this);
    label->setFrameStyle(style == BorderStyle::None ? QFrame::NoFrame
                                                    : QFrame::Box | QFrame::Plain);
    label->setLineWidth(1);
}

// With a buddy set, an ampersand in the caption marks a shortcut key that moves the focus to that
// control.
void Label::setBuddy(Control& control) {
    widgetOf<QLabel>(*this)->setBuddy(control.impl().widget);
}

std::string Label::Caption() const {
    return widgetOf<QLabel>(*this)->text().toStdString();
}
void Label::setCaption(const std::string& caption) {
    widgetOf<QLabel>(*this)->setText(QString::fromStdString(caption));
    fitToText();
    // Captions set while the form is not loaded, such as those given at construction, stay out of
    // the log.
    if (form().IsLoaded()) {
        log::write(log::Category::Form,
                   "{\"event\":\"label\",\"form\":" + log::jsonString(form().Name()) +
                       ",\"text\":" + log::jsonString(caption) + "}");
    }
}

// Qt replaces both directions at once, so the top alignment is given again each time. A value
// other than Center or RightJustify aligns left.
void Label::setAlignment(Alignment alignment) {
    const Qt::Alignment horizontal = alignment == Alignment::Center         ? Qt::AlignHCenter
                                     : alignment == Alignment::RightJustify ? Qt::AlignRight
                                                                            : Qt::AlignLeft;
    widgetOf<QLabel>(*this)->setAlignment(horizontal | Qt::AlignTop);
}

TextBox::TextBox(ControlParent parent, const Rect& twips, const std::string& text)
    : Control(parent, twips, std::make_unique<Impl>(new QLineEdit)) {
    auto* edit = widgetOf<QLineEdit>(*this);
    edit->setText(QString::fromStdString(text));
    // textChanged fires for typing and for setText alike. It is connected after the first text is
    // set, so that text raises no change.
    QObject::connect(edit, &QLineEdit::textChanged, [this] {
        if (onChange) {
            detail::dispatch(onChange);
        }
    });
}

// Counts UTF-16 units, not the UTF-8 bytes that Text returns: one "é" is 1 here and 2 bytes there.
int TextBox::TextLength() const {
    return int(widgetOf<QLineEdit>(*this)->text().size());
}

std::string TextBox::Text() const {
    return widgetOf<QLineEdit>(*this)->text().toStdString();
}
// The signal fires inside this call, and only when the new text differs from the old.
void TextBox::setText(const std::string& text) {
    detail::runDirect([&] { widgetOf<QLineEdit>(*this)->setText(QString::fromStdString(text)); });
}

void TextBox::setPasswordChar(char c) {
    auto* edit = widgetOf<QLineEdit>(*this);
    if (c == 0) {
        edit->setEchoMode(QLineEdit::Normal);
        edit->setContextMenuPolicy(Qt::DefaultContextMenu);
        return;
    }
    // The box takes the character from its style when the style is set.
    auto* previous = dynamic_cast<PasswordCharStyle*>(edit->style());
    // The cast keeps codes above 127 positive: where char is signed, 0xB7 is -73 and becomes 183
    // again.
    auto* style = new PasswordCharStyle(QChar(static_cast<unsigned char>(c)));
    // setStyle does not take ownership, so the edit is made the parent to free the style. The
    // previous one is deleted only after it has been replaced; on the first call the cast above
    // gave null and the delete does nothing.
    style->setParent(edit);
    edit->setStyle(style);
    delete previous;
    edit->setEchoMode(QLineEdit::Password);
    // Its menu could only paste, and a menu would take the input hold of a system-modal window.
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    edit->update();
}

// Zero or less means no limit of its own and gives Qt's default of 32767. Text already longer than
// the new limit is cut.
void TextBox::setMaxLength(int characters) {
    widgetOf<QLineEdit>(*this)->setMaxLength(characters > 0 ? characters : 32767);
}

void TextBox::SelectAll() {
    widgetOf<QLineEdit>(*this)->selectAll();
}

CommandButton::CommandButton(ControlParent parent, const Rect& twips, const std::string& caption)
    : Control(parent, twips, std::make_unique<Impl>(new QPushButton)) {
    auto* button = widgetOf<QPushButton>(*this);
    // Otherwise Qt could make a button in a dialog the default just because it has the focus.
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

// At most one button per form holds the role. Passing false to a button without it leaves the
// holder alone.
void CommandButton::setDefault(bool on) {
    Form::Impl& f = form().impl();
    if (on) {
        if (f.defaultButton && f.defaultButton != this) {
            f.defaultButton->setDefault(false);
        }
        f.defaultButton = this;
    } else if (f.defaultButton == this) {
        f.defaultButton = nullptr;
    }
    widgetOf<QPushButton>(*this)->setDefault(on);
}

// Qt has no such role for a button, so only the form's pointer changes and the former holder needs
// no call.
void CommandButton::setCancel(bool on) {
    Form::Impl& f = form().impl();
    if (on) {
        f.cancelButton = this;
    } else if (f.cancelButton == this) {
        f.cancelButton = nullptr;
    }
}

void CommandButton::setValue(bool pressed) {
    if (pressed && onClick) {
        onClick();
    }
}

Frame::Frame(ControlParent parent, const Rect& twips, const std::string& caption)
    : Control(parent, twips, std::make_unique<Impl>(new EtchedFrame)) {
    setCaption(caption);
}

// The title is only stored in the group box; EtchedFrame reads it when it paints.
void Frame::setCaption(const std::string& caption) {
    widgetOf<QGroupBox>(*this)->setTitle(QString::fromStdString(caption));
}

} // namespace platform

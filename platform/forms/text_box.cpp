/*
 * Keeps a QLineEdit behind the control and converts between its UTF-16 text and the program's
 * UTF-8 strings. The widget holds the text, echo mode and length limit, so the methods read and
 * write it directly. Its textChanged signal leads typed and set text alike to onChange.
 */
#include "platform/forms/text_box.h"

#include "platform/forms/control_impl.h"
#include "platform/system/runtime_internal.h"

#include <QLineEdit>
#include <QProxyStyle>

namespace platform {

namespace {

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

} // namespace

TextBox::TextBox(ControlParent parent, const Rect& twips, const std::string& text)
    : Control(parent, twips, std::make_unique<Impl>(new QLineEdit)) {
    auto* edit = widgetOf<QLineEdit>(*this);
    edit->setText(QString::fromStdString(text));
    // Connected after the first text is set, so that text raises no change. onChange is looked up
    // at each signal and may be set later.
    QObject::connect(edit, &QLineEdit::textChanged, [this] {
        if (onChange) {
            detail::dispatch(onChange);
        }
    });
}

// Counts UTF-16 units: a character beyond U+FFFF counts as two.
int TextBox::TextLength() const {
    return int(widgetOf<QLineEdit>(*this)->text().size());
}

std::string TextBox::Text() const {
    return widgetOf<QLineEdit>(*this)->text().toStdString();
}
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
    // Without the cast a signed char would be sign-extended: 0xE9 has to become U+00E9, not
    // U+FFE9.
    auto* style = new PasswordCharStyle(QChar(static_cast<unsigned char>(c)));
    style->setParent(edit);
    edit->setStyle(style);
    // Deleted only once the edit has its new style; null the first time.
    delete previous;
    edit->setEchoMode(QLineEdit::Password);
    // Its menu could only paste, and a menu would take the input hold of a system-modal window.
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    edit->update();
}

void TextBox::setMaxLength(int characters) {
    // 32767 is the limit a QLineEdit starts with. Text already longer than a new limit is cut to
    // it.
    widgetOf<QLineEdit>(*this)->setMaxLength(characters > 0 ? characters : 32767);
}

void TextBox::SelectAll() {
    widgetOf<QLineEdit>(*this)->selectAll();
}

} // namespace platform

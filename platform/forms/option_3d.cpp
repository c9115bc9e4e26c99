#include "platform/forms/option_3d.h"

#include "platform/forms/control_impl.h"
#include "platform/system/runtime_internal.h"

#include <QRadioButton>

namespace platform {

namespace {

// The whole button answers a click, not only its mark and text.
class OptionWidget : public QRadioButton {
protected:
    bool hitButton(const QPoint& at) const override { return rect().contains(at); }
};

QRadioButton* buttonOf(const Control& control) {
    return static_cast<QRadioButton*>(const_cast<Control&>(control).impl().widget.data());
}

} // namespace

Option3D::Option3D(ControlParent parent, const Rect& twips, const std::string& caption)
    : Control(parent, twips, std::make_unique<Impl>(new OptionWidget)) {
    QRadioButton* button = buttonOf(*this);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setText(QString::fromStdString(caption));
    QObject::connect(button, &QRadioButton::toggled, [this](bool selected) {
        if (selected && onClick) {
            detail::dispatch(onClick);
        }
    });
}

std::string Option3D::Caption() const {
    return buttonOf(*this)->text().toStdString();
}

void Option3D::setCaption(const std::string& caption) {
    buttonOf(*this)->setText(QString::fromStdString(caption));
}

bool Option3D::Value() const {
    return buttonOf(*this)->isChecked();
}

void Option3D::setValue(bool selected) {
    QRadioButton* button = buttonOf(*this);
    detail::runDirect([&] {
        if (selected) {
            button->setChecked(true);
            return;
        }
        // A group in which one is selected keeps one selected; from code it may be left empty.
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
    });
}

} // namespace platform

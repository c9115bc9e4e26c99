#include "platform/forms/check_3d.h"

#include "platform/forms/caption_layout.h"
#include "platform/forms/control_impl.h"
#include "platform/system/failure.h"
#include "platform/system/runtime_internal.h"

#include <QApplication>
#include <QCheckBox>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace platform {

namespace {

// The whole box answers a click, not only its mark and text. The style draws the mark and the
// focus; the caption keeps clear of a control placed in its blanks.
class CheckWidget : public QCheckBox {
protected:
    bool hitButton(const QPoint& at) const override { return rect().contains(at); }

    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const QString caption = option.text;
        // A box lower than the style's mark (195 twips) gets a mark of its own height, whole.
        QStyleOptionButton mark = option;
        // The mark is white inside (grey while disabled) whatever colour the box sits on, so
        // that an enabled box never looks disabled.
        for (const QPalette::ColorGroup group :
             {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            mark.palette.setColor(group, QPalette::Base,
                                  QApplication::palette().color(group, QPalette::Base));
        }
        mark.rect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
        if (mark.rect.height() > height()) {
            mark.rect = QRect(mark.rect.left(), 0, height(), height());
        }
        painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, mark);
        const QRect box = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::WindowText));
        drawCaption(painter, *this, box, Qt::AlignLeft | Qt::AlignVCenter, caption);
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = box.adjusted(-1, 0, 0, 0);
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }
};

QCheckBox* boxOf(const Control& control) {
    return static_cast<QCheckBox*>(const_cast<Control&>(control).impl().widget.data());
}

} // namespace

Check3D::Check3D(ControlParent parent, const Rect& twips, const std::string& caption)
    : Control(parent, twips, std::make_unique<Impl>(new CheckWidget)) {
    QCheckBox* box = boxOf(*this);
    box->setFocusPolicy(Qt::StrongFocus);
    box->setText(QString::fromStdString(caption));
    QObject::connect(box, &QCheckBox::toggled, [this] {
        if (onClick) {
            detail::dispatch(onClick);
        }
    });
}

std::string Check3D::Caption() const {
    return boxOf(*this)->text().toStdString();
}

void Check3D::setCaption(const std::string& caption) {
    boxOf(*this)->setText(QString::fromStdString(caption));
}

int Check3D::Value() const {
    return boxOf(*this)->isChecked() ? 1 : 0;
}

void Check3D::setValue(int value) {
    if (value != 0 && value != 1) {
        throw Failure(code::InvalidPropertyValue);
    }
    detail::runDirect([&] { boxOf(*this)->setChecked(value == 1); });
}

} // namespace platform

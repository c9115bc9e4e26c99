#include "platform/forms/panel_3d.h"

#include "platform/forms/caption_layout.h"
#include "platform/forms/control_impl.h"

#include <QFrame>
#include <QPainter>
#include <qdrawutil.h>

namespace platform {

namespace {

class PanelWidget : public QFrame {
public:
    QString caption;
    CaptionAlignment alignment = CaptionAlignment::CenterMiddle;
    Bevel outer = Bevel::Raised;
    Bevel inner = Bevel::None;
    int bevelWidth = 1;
    int borderWidth = 3;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QRect box = rect();
        const auto bevel = [&](Bevel kind) {
            if (kind == Bevel::None || bevelWidth <= 0) {
                return;
            }
            qDrawShadePanel(&painter, box, palette(), kind == Bevel::Inset, bevelWidth);
            box.adjust(bevelWidth, bevelWidth, -bevelWidth, -bevelWidth);
        };
        bevel(outer);
        box.adjust(borderWidth, borderWidth, -borderWidth, -borderWidth);
        bevel(inner);
        if (caption.isEmpty()) {
            return;
        }
        const int index = int(alignment);
        const Qt::Alignment horizontal = index < 3   ? Qt::AlignLeft
                                         : index < 6 ? Qt::AlignRight
                                                     : Qt::AlignHCenter;
        const Qt::Alignment vertical = index % 3 == 0   ? Qt::AlignTop
                                       : index % 3 == 1 ? Qt::AlignVCenter
                                                        : Qt::AlignBottom;
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::WindowText));
        painter.setFont(font());
        drawCaption(painter, *this, box.adjusted(2, 0, -2, 0), horizontal | vertical, caption);
    }
};

PanelWidget* panelOf(const Control& control) {
    return static_cast<PanelWidget*>(const_cast<Control&>(control).impl().widget.data());
}

} // namespace

Panel3D::Panel3D(ControlParent parent, const Rect& twips, const std::string& caption)
    : Control(parent, twips, std::make_unique<Impl>(new PanelWidget)) {
    impl().widget->setAutoFillBackground(true); // the panel hides what lies behind it
    setCaption(caption);
}

std::string Panel3D::Caption() const {
    return panelOf(*this)->caption.toStdString();
}

void Panel3D::setCaption(const std::string& caption) {
    panelOf(*this)->caption = QString::fromStdString(caption);
    panelOf(*this)->update();
}

void Panel3D::setAlignment(CaptionAlignment alignment) {
    panelOf(*this)->alignment = alignment;
    panelOf(*this)->update();
}

void Panel3D::setBevelOuter(Bevel bevel) {
    panelOf(*this)->outer = bevel;
    panelOf(*this)->update();
}

void Panel3D::setBevelInner(Bevel bevel) {
    panelOf(*this)->inner = bevel;
    panelOf(*this)->update();
}

void Panel3D::setBevelWidth(int pixels) {
    panelOf(*this)->bevelWidth = pixels;
    panelOf(*this)->update();
}

void Panel3D::setBorderWidth(int pixels) {
    panelOf(*this)->borderWidth = pixels;
    panelOf(*this)->update();
}

} // namespace platform

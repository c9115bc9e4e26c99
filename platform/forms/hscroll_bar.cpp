#include "platform/forms/hscroll_bar.h"

#include "platform/forms/control_impl.h"
#include "platform/system/failure.h"
#include "platform/system/runtime_internal.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QStyleOptionSlider>
#include <QStylePainter>

namespace platform {

namespace {

class ScrollWidget : public QScrollBar {
public:
    ScrollWidget() : QScrollBar(Qt::Horizontal) {}

protected:
    // Qt turns a scroll bar's horizontal arrow keys round (its controls are inverted for the
    // wheel): here Right raises the value and Left lowers it, as on every horizontal scroll bar.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Left) {
            triggerAction(event->key() == Qt::Key_Right ? SliderSingleStepAdd
                                                        : SliderSingleStepSub);
            event->accept();
            return;
        }
        QScrollBar::keyPressEvent(event);
    }

    // The desktop style draws no focus on a scroll bar: the focused one frames its thumb.
    void paintEvent(QPaintEvent* event) override {
        QScrollBar::paintEvent(event);
        if (!hasFocus()) {
            return;
        }
        QStyleOptionSlider bar;
        initStyleOption(&bar);
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect =
            style()
                ->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider, this)
                .adjusted(2, 2, -2, -2);
        QStylePainter painter(this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
};

QScrollBar* barOf(const Control& control) {
    return static_cast<QScrollBar*>(const_cast<Control&>(control).impl().widget.data());
}

} // namespace

HScrollBar::HScrollBar(ControlParent parent, const Rect& twips)
    : Control(parent, twips, std::make_unique<Impl>(new ScrollWidget)) {
    QScrollBar* bar = barOf(*this);
    // A drag changes the value only when the thumb is let go, as the old scroll bar did.
    bar->setTracking(false);
    bar->setFocusPolicy(Qt::StrongFocus);
    bar->setRange(0, 32767);
    bar->setValue(0);
    bar->setSingleStep(1);
    bar->setPageStep(1);
    QObject::connect(bar, &QScrollBar::valueChanged, [this] {
        if (onChange) {
            detail::dispatch(onChange);
        }
    });
}

int HScrollBar::Min() const {
    return barOf(*this)->minimum();
}
int HScrollBar::Max() const {
    return barOf(*this)->maximum();
}
void HScrollBar::setMin(int value) {
    detail::runDirect([&] { barOf(*this)->setMinimum(value); });
}
void HScrollBar::setMax(int value) {
    detail::runDirect([&] { barOf(*this)->setMaximum(value); });
}
int HScrollBar::SmallChange() const {
    return barOf(*this)->singleStep();
}
int HScrollBar::LargeChange() const {
    return barOf(*this)->pageStep();
}
void HScrollBar::setSmallChange(int step) {
    if (step < 1) {
        throw Failure(code::InvalidPropertyValue);
    }
    barOf(*this)->setSingleStep(step);
}
void HScrollBar::setLargeChange(int step) {
    if (step < 1) {
        throw Failure(code::InvalidPropertyValue);
    }
    barOf(*this)->setPageStep(step);
}
int HScrollBar::Value() const {
    return barOf(*this)->value();
}
void HScrollBar::setValue(int value) {
    if (value < Min() || value > Max()) {
        throw Failure(code::InvalidPropertyValue);
    }
    detail::runDirect([&] { barOf(*this)->setValue(value); });
}

} // namespace platform

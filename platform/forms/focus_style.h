#pragma once

// The desktop's style with a focus that shows; platform code only.

#include <QProxyStyle>

namespace platform {

// The desktop's own style, with its focus frame drawn clearly on every control that has the
// focus: a line in the highlight colour (in the highlighted text's colour over a selected row).
// A button and a drop-down list show it inside, so that the focused button is told from the
// default one; a list that has the focus is framed in it, also while none of its rows is
// current.
class FocusStyle : public QProxyStyle {
public:
    explicit FocusStyle(const QString& desktopStyle);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override;
};

} // namespace platform

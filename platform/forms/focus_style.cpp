/*
 * Wraps a desktop style and marks keyboard focus with a thin rectangle in the palette's highlight
 * colours. Nearly everything is passed to the wrapped style first and the mark is drawn on top;
 * only the focus rectangle itself is replaced outright. Buttons and combo boxes build a focus
 * option and send it through drawPrimitive(), so colour and minimum size are decided in one place.
 */
#include "platform/forms/focus_style.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyleOption>

namespace platform {

namespace {

void drawLine(QPainter* painter, const QRect& rect, const QColor& color) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(color, 1));
    // A one-pixel outline covers one pixel more than the rectangle's width and height, so both
    // shrink by one: a 10 by 10 rectangle is outlined on pixels 0 to 9 and stays inside its area.
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

} // namespace

FocusStyle::FocusStyle(const QString& desktopStyle) : QProxyStyle(desktopStyle) {}

void FocusStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
    if (element == PE_FrameFocusRect) {
        // Below three pixels an outline has no interior left and would be a solid block.
        if (option->rect.width() < 3 || option->rect.height() < 3) {
            return;
        }
        // A selected item is already filled with the highlight colour, on which a line of that
        // colour would vanish.
        drawLine(painter, option->rect,
                 option->palette.color(option->state & State_Selected ? QPalette::HighlightedText
                                                                      : QPalette::Highlight));
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    // Lists and other item views get the line around their whole frame; other framed widgets keep
    // the wrapped style's look.
    if (element == PE_Frame && (option->state & State_HasFocus) &&
        qobject_cast<const QAbstractItemView*>(widget)) {
        drawLine(painter, option->rect, option->palette.color(QPalette::Highlight));
    }
}

void FocusStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element == CE_PushButton && (option->state & State_HasFocus)) {
        QStyleOptionFocusRect focus;
        // Copies only the part common to all options, such as state and palette; the rectangle is
        // then replaced by the button's focus area, one pixel further in on each side.
        focus.QStyleOption::operator=(*option);
        focus.rect = subElementRect(SE_PushButtonFocusRect, option, widget).adjusted(1, 1, -1, -1);
        drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
    }
}

void FocusStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                    QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    // The cast gives null for an option of another kind, hence the test of box. An editable combo
    // box is left to the wrapped style.
    if (control == CC_ComboBox && box && !box->editable && (option->state & State_HasFocus)) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(*option);
        focus.state &= ~State_Selected; // a focused list marks itself selected
        focus.rect = subControlRect(CC_ComboBox, option, SC_ComboBoxEditField, widget);
        drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
    }
}

} // namespace platform

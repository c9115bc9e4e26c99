#pragma once

#include "platform/forms/control.h"

#include <functional>

namespace platform {

// The horizontal scroll bar. Its value changes by SmallChange on an arrow (a click, or the Left
// and Right keys while it has the focus), by LargeChange on a click in the track (or Page Up and
// Page Down), and to where the thumb is let go after a drag; each change, and setting Value from
// code, raises Change. Values outside Min to Max fail with 380.
class HScrollBar : public Control {
public:
    HScrollBar(ControlParent parent, const Rect& twips);

    int Min() const;
    int Max() const;
    void setMin(int value);
    void setMax(int value);
    int SmallChange() const;
    int LargeChange() const;
    void setSmallChange(int step);
    void setLargeChange(int step);
    int Value() const;
    void setValue(int value);

    std::function<void()> onChange;
};

} // namespace platform

#pragma once

#include "platform/forms/control.h"

#include <functional>
#include <string>

namespace platform {

// The 3-D check box: ticked (Value 1) or cleared (0). A click anywhere on it turns it over;
// that, and setting Value from code to the other state, raises Click.
class Check3D : public Control {
public:
    Check3D(ControlParent parent, const Rect& twips, const std::string& caption = {});

    std::string Caption() const;
    void setCaption(const std::string& caption);
    int Value() const;
    // 0 or 1; 380 for any other value.
    void setValue(int value);

    std::function<void()> onClick;
};

} // namespace platform

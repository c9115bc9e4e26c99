#pragma once

#include "platform/forms/control.h"

#include <functional>
#include <string>

namespace platform {

// The 3-D option button. The option buttons of one container form a group in which one at most
// is selected (Value true): selecting one, by a click anywhere on it or by setting Value from
// code, clears the others and raises its Click. A form keeps a group as an array and hands its
// one handler the index.
class Option3D : public Control {
public:
    Option3D(ControlParent parent, const Rect& twips, const std::string& caption = {});

    std::string Caption() const;
    void setCaption(const std::string& caption);
    bool Value() const;
    // True selects the button; false clears it and leaves the group with none selected.
    void setValue(bool selected);

    std::function<void()> onClick;
};

} // namespace platform

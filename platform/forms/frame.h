#pragma once

#include "platform/forms/control.h"

#include <string>

namespace platform {

// The frame control: a captioned box that holds other controls.
class Frame : public Control {
public:
    Frame(ControlParent parent, const Rect& twips, const std::string& caption = {});
    void setCaption(const std::string& caption);
};

} // namespace platform

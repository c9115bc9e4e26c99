#pragma once

#include "platform/forms/control.h"

#include <functional>
#include <string>

namespace platform {

enum class Alignment { LeftJustify = 0, RightJustify = 1, Center = 2 };

// The label control: text the user cannot edit, wrapped at word boundaries within its width.
class Label : public Control {
public:
    Label(ControlParent parent, const Rect& twips, const std::string& caption = {});

    std::string Caption() const;
    void setCaption(const std::string& caption);
    void setAlignment(Alignment alignment);
    // None, or FixedSingle for a thin line around the label.
    void setBorderStyle(BorderStyle style);

    std::function<void()> onClick;
    std::function<void()> onDblClick;
};

} // namespace platform

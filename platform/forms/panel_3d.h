#pragma once

#include "platform/forms/control.h"

#include <string>

namespace platform {

enum class Bevel { None = 0, Inset = 1, Raised = 2 };

// Where a 3-D panel's caption sits: left, right or centred, at the top, the middle or the bottom.
enum class CaptionAlignment {
    LeftTop = 0,
    LeftMiddle = 1,
    LeftBottom = 2,
    RightTop = 3,
    RightMiddle = 4,
    RightBottom = 5,
    CenterTop = 6,
    CenterMiddle = 7,
    CenterBottom = 8,
};

// The 3-D panel: a raised, inset or flat box, drawn with the desktop's colours, that holds other
// controls and may carry a caption. Its edge is an outer bevel, a border of the panel's colour,
// then an inner bevel; the widths are in pixels.
class Panel3D : public Control {
public:
    Panel3D(ControlParent parent, const Rect& twips, const std::string& caption = {});

    std::string Caption() const;
    void setCaption(const std::string& caption);
    void setAlignment(CaptionAlignment alignment);
    void setBevelOuter(Bevel bevel);
    void setBevelInner(Bevel bevel);
    void setBevelWidth(int pixels);
    void setBorderWidth(int pixels);
};

} // namespace platform

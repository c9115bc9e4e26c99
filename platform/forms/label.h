#pragma once

#include "platform/forms/control.h"

#include <functional>
#include <string>

namespace platform {

enum class Alignment { LeftJustify = 0, RightJustify = 1, Center = 2 };
enum class BackStyle { Transparent = 0, Opaque = 1 };

// The label control: text the user cannot edit, wrapped at word boundaries within its width.
class Label : public Control {
public:
    Label(ControlParent parent, const Rect& twips, const std::string& caption = {});

    std::string Caption() const;
    void setCaption(const std::string& caption);
    void setAlignment(Alignment alignment);
    // None, or FixedSingle for a thin line around the label.
    void setBorderStyle(BorderStyle style);
    // Keeps the text off the label's edges by half the width of an x, as a label with a border
    // does; off, a label without a border writes from its very edge.
    void setInset(bool on);
    // Shows every text whole within the label's place and size: the text starts right below the
    // border, and one that is still too tall is written a little smaller.
    void setShrinkToFit(bool on);
    // The control that an access key in the caption ("&Old Password :", Alt+O) moves the focus
    // to, while that control is enabled. The "&" is not shown; its letter is underlined.
    void setBuddy(Control& control);

    // With automatic sizing on, the label takes the size of its text whenever the text, its font
    // or its container changes: a wrapping label as wide as its text, up to its container's
    // width, and as high as the wrapped lines; a label that does not wrap as wide as its longest
    // line. Off, it keeps the size it is given and wraps within it.
    void setAutoSize(bool on);
    bool AutoSize() const { return autoSize_; }
    void setWordWrap(bool on);
    // A transparent label shows what lies beneath it around its letters.
    void setBackStyle(BackStyle style);
    // The pointer's moves and clicks over the label then belong to what lies beneath it, as if
    // the label were not there: text written over a picture leaves the picture's events whole.
    void setPointerPassesThrough(bool on);

    // The font, one property at a time. A font name the system lacks falls to a readable face
    // of the same kind. An empty name fails with 380, as does a size that is not above 0 or is
    // beyond 2048 points.
    void setFontName(const std::string& name);
    const std::string& FontName() const { return font_.name; }
    void setFontSize(float points);
    float FontSize() const { return font_.size; }
    void setFontBold(bool on);
    void setFontItalic(bool on);
    // The text colour as a colour number, red + 256 x green + 65536 x blue; a number outside
    // 0 to &HFFFFFF fails with 380.
    void setForeColorNumber(double number);

    std::function<void()> onClick;
    std::function<void()> onDblClick;

private:
    friend struct LabelSizing;
    void applyFont();
    void fitToText();

    Font font_;
    bool autoSize_ = false;
    bool wordWrap_ = true;
};

} // namespace platform

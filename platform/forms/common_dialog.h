#pragma once

#include "platform/forms/control.h"

#include <string>

namespace platform {

// The common dialog control: the desktop's font and colour choosers, opened modally over the
// form that holds the control. The control itself shows nothing on its form. Each chooser opens
// at the control's current choice and reports whether the user chose: closed without a choice
// (Cancel, Escape, the window's close box), it leaves the control's properties as they were.
class CommonDialog {
public:
    // What the font chooser offers, as the old control's flags numbered it.
    static constexpr int ScreenFonts = 0x1;      // the fonts of the screen
    static constexpr int ScalableOnly = 0x20000; // only fonts that scale smoothly to any size

    explicit CommonDialog(ControlParent parent);
    CommonDialog(const CommonDialog&) = delete;
    CommonDialog& operator=(const CommonDialog&) = delete;

    void setFlags(int flags) { flags_ = flags; }
    int Flags() const { return flags_; }

    // The font chosen: a family name and a size in whole points. The chooser offers only those:
    // no style (bold, italic), no effects (underline, strike-out) and no colour.
    const std::string& FontName() const { return fontName_; }
    void setFontName(const std::string& name) { fontName_ = name; }
    float FontSize() const { return fontSize_; }
    void setFontSize(float points) { fontSize_ = points; }
    // The colour chosen as a colour number, red + 256 x green + 65536 x blue.
    int Color() const { return color_; }
    void setColor(int number) { color_ = number; }

    // Open a chooser and return when the user has closed it: true when a font or a colour was
    // chosen, false when the chooser was cancelled.
    bool ShowFont();
    bool ShowColor();

private:
    Form& form_;
    int flags_ = 0;
    std::string fontName_;
    float fontSize_ = 0;
    int color_ = 0;
};

} // namespace platform

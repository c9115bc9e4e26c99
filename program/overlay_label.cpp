/*
 * Styles, colours, sizes and places the overlay label; colour and size arrive as text and are
 * turned into numbers first.
 */
#include "program/overlay_label.h"

#include "program/shared_routines.h"

#include "platform/forms/label.h"
#include "platform/media/picture_box.h"

#include <cmath>

namespace ssnuvok {

void StyleOverlayLabel(platform::Label& label) {
    label.setBackStyle(platform::BackStyle::Transparent);
    label.setPointerPassesThrough(true);
    label.setAlignment(platform::Alignment::Center);
    label.setWordWrap(true);
}

void SetOverlayColor(platform::Label& label, const std::string& color) {
    // Rounded to a whole number, halves going to the even one by default: 12.5 becomes 12.
    label.setForeColorNumber(std::nearbyint(NumberFromText(color)));
}

void SetOverlaySize(platform::Label& label, const std::string& points) {
    label.setFontSize(float(NumberFromText(points)));
}

void PlaceOverlay(platform::Label& label, const platform::PictureBox& picture, bool centred) {
    if (centred) {
        // A label 1000 wide in a box 3000 wide starts at 1000.
        label.Move({(picture.Width() - label.Width()) / 2, (picture.Height() - label.Height()) / 2,
                    label.Width(), label.Height()});
    } else {
        label.Move(
            {picture.ScaleLeft(), picture.ScaleTop(), picture.ScaleWidth(), picture.ScaleHeight()});
    }
}

} // namespace ssnuvok

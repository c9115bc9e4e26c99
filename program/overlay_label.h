#pragma once

#include <string>

namespace platform {
class Label;
class PictureBox;
} // namespace platform

namespace ssnuvok {

// The overlay text as the slide show writes it over a picture, and as the overlay dialog's sample
// shows it: one label inside the picture box.

// The label's look: the picture shows around its letters, the text is centred and wrapped at the
// label's width, and the pointer passes through it to the picture.
void StyleOverlayLabel(platform::Label& label);

// The text colour from the colour number's text (red + 256 x green + 65536 x blue): 13 when the
// text is no number, 380 when the number is no colour.
void SetOverlayColor(platform::Label& label, const std::string& color);
// The font size from a text in points: 13 when it is no number, 380 when it is no size.
void SetOverlaySize(platform::Label& label, const std::string& points);

// Centred: the label, as large as its text, in the middle of the box (its outer size). Otherwise
// the label covers the box's inner area, so that the text starts at the top.
void PlaceOverlay(platform::Label& label, const platform::PictureBox& picture, bool centred);

} // namespace ssnuvok

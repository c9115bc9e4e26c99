#pragma once

#include <string>

namespace fixtures {

// A bitmap font in the plain-text format of the X server's fonts (BDF): one glyph, "A", 8 pixels
// high, under a family name of its own. A screen font that does not scale.
std::string writeBdfFont(const std::string& family);

} // namespace fixtures

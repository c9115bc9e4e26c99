#pragma once

#include "store/settings.h"

#include <string_view>

namespace ssnuvok {

// The settings that play the built-in demo, as an installation wrote them on a new machine: the
// animations of `demoFolder` in turn, full screen with fades, the chime of that folder at every
// pass. The other types start where a user would look next: the pictures of `slideFolder`, every
// one, a font and a colour ready for a text; a video at twice its size once its scale is ticked.
// No password. Both folders are DOS paths ("C:\DEMO", "Z:\usr\share\ssnuvok\demo").
Settings DemoSettings(std::string_view demoFolder, std::string_view slideFolder);

} // namespace ssnuvok

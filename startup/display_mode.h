#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ssnuvok {

// Where the command line asks the program to draw when a host runs it: a desktop's screen saver
// ("--root", "--window-id ID", or its window in XSCREENSAVER_WINDOW) or a settings dialog's
// preview ("/p ID"). Window 0 is the root window.
struct DisplayMode {
    std::optional<std::uint64_t> window; // none: the program runs as usual
    std::string error;                   // a window id that is no number
};

DisplayMode DisplayModeFrom(const std::vector<std::string>& arguments,
                            const char* xscreensaverWindow);

} // namespace ssnuvok

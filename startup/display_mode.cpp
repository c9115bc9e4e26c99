#include "startup/display_mode.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace ssnuvok {
namespace {

// A window id as X tools print it: decimal, or hexadecimal after "0x".
std::optional<std::uint64_t> windowId(const std::string& text) {
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) {
        return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || end == nullptr || *end != '\0' || value > 0xffffffffULL) {
        return std::nullopt;
    }
    return value;
}

std::string lowered(std::string text) {
    for (char& c : text) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

} // namespace

DisplayMode DisplayModeFrom(const std::vector<std::string>& arguments,
                            const char* xscreensaverWindow) {
    DisplayMode mode;
    const auto take = [&](const std::string& text) {
        if (auto id = windowId(text)) {
            mode.window = id;
        } else {
            mode.error = "not a window id: \"" + text + "\"";
        }
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string arg = lowered(arguments[i]);
        if (arg == "/c") {
            return {}; // the setup, also when a host's variable is about
        }
        if (arg == "--root" || arg == "-root") {
            if (!mode.window) {
                mode.window = 0;
            }
        } else if (arg == "--window-id" || arg == "-window-id" || arg == "/p" || arg == "-p") {
            if (i + 1 >= arguments.size()) {
                mode.error = arguments[i] + " needs a window id";
                return mode;
            }
            take(arguments[++i]);
            if (!mode.error.empty()) {
                return mode;
            }
        }
    }
    // A screen saver that runs its display modes names their window here; it wins over the
    // command line.
    if (xscreensaverWindow && *xscreensaverWindow) {
        mode = {};
        take(xscreensaverWindow);
    }
    return mode;
}

} // namespace ssnuvok

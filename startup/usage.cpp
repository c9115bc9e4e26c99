/*
 * Answers a lone request for help or the version with the text to print, and answers any other
 * command line with nothing. In main the answer comes before the display is looked for, so help
 * works without one.
 */
#include "startup/usage.h"

#ifndef SSNUVOK_VERSION
// Used when the build passes no version of its own; a value from the build stands.
#define SSNUVOK_VERSION ""
#endif

namespace ssnuvok {

std::optional<std::string> UsageAsked(const std::vector<std::string>& arguments) {
    // With two arguments, such as "--help /s", there is no answer and the command line is handled
    // as a run.
    if (arguments.size() != 1) {
        return std::nullopt;
    }
    const std::string& asked = arguments[0];
    if (asked == "--version") {
        return std::string("ssnuvok ") + SSNUVOK_VERSION + "\n";
    }
    // The comparison is exact, so "-H" is not a request for help.
    if (asked != "-h" && asked != "--help") {
        return std::nullopt;
    }
    return "usage: ssnuvok [/s | /c | --root | --window-id ID | /p ID]\n"
           "A screen saver: FLI/FLC animations, AVI video or a slide show of BMP/WMF pictures,\n"
           "with WAV sound; a key or a real movement of the mouse ends it.\n"
           "\n"
           "  /s              run the saver full screen (so does any other command line)\n"
           "  /c              open the setup dialog (any case)\n"
           "  --root          draw into the root window, for a desktop's screen saver\n"
           "  --window-id ID  draw into the window ID (decimal or 0x hex); also the window in\n"
           "                  XSCREENSAVER_WINDOW\n"
           "  /p ID           draw a preview into the small window ID\n"
           "  -h, --help      print this and end\n"
           "  --version       print the version and end\n"
           "\n"
           "The settings live in C:\\WINDOWS\\kelvo.ini of the machine in $SSNUVOK_PREFIX\n"
           "(by default ~/.local/share/ssnuvok, where drive C: is the folder drive_c).\n";
}

} // namespace ssnuvok

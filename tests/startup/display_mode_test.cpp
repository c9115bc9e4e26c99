/*
 * Checks how DisplayModeFrom turns a list of arguments and an optional variable string into a
 * window number, no window, or an error. Each table row is one independent call, and its arguments
 * are joined into a line that labels the row if it fails.
 */
#include "startup/display_mode.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayMode, TheCommandLineAndTheHostsVariableNameTheWindow) {
    const struct {
        std::vector<std::string> arguments;
        const char* variable;
        // Three outcomes are kept apart: nullopt when no window is named, 0 for the root
        // arguments, and otherwise the parsed number, so "0X1a" gives 26. Rows that expect an
        // error expect nullopt as well.
        std::optional<std::uint64_t> window;
        bool error;
    } cases[] = {
        {{"/s"}, nullptr, std::nullopt, false},
        {{}, nullptr, std::nullopt, false},
        {{"/c"}, "0x400001", std::nullopt, false}, // the setup, whatever the host says
        {{"/C"}, nullptr, std::nullopt, false},
        {{"--root"}, nullptr, 0, false},
        {{"-root"}, nullptr, 0, false},
        {{"--window-id", "4194305"}, nullptr, 4194305, false},
        {{"--window-id", "0x400001"}, nullptr, 0x400001, false},
        {{"/p", "0X1a"}, nullptr, 0x1a, false},
        {{"/P", "26"}, nullptr, 26, false},
        {{"--root"}, "0x400001", 0x400001, false}, // the variable wins
        {{}, "4194305", 4194305, false},
        {{"/s"}, "0x400001", 0x400001, false},
        {{"--window-id"}, nullptr, std::nullopt, true},
        {{"--window-id", "window"}, nullptr, std::nullopt, true},
        {{"/p", "12abc"}, nullptr, std::nullopt, true},
        {{"/p", "-5"}, nullptr, std::nullopt, true},
        {{"/p", "0x100000000"}, nullptr, std::nullopt, true}, // no X window id is that large
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.arguments) {
            line += a + " ";
        }
        const ssnuvok::DisplayMode mode = ssnuvok::DisplayModeFrom(c.arguments, c.variable);
        EXPECT_EQ(mode.window, c.window) << line << (c.variable ? c.variable : "");
        EXPECT_EQ(!mode.error.empty(), c.error) << line << mode.error;
    }
}

} // namespace

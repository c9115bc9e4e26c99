#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ssnuvok {

// What "-h", "--help" or "--version" alone on the command line ask for: the program's usage or
// its version, to be printed to standard output before any window opens. Nothing for every other
// command line, which opens the setup or runs the saver as it always did.
std::optional<std::string> UsageAsked(const std::vector<std::string>& arguments);

} // namespace ssnuvok

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Machine;

// The names, without folder, of the regular, not hidden (dot) files of one folder that match any
// of the ";"-separated wildcard patterns ("*.fl*", "*.bmp;*.wmf"), without regard to case; in
// lower case, as the original system listed them, in ascending order, each name once. Every list
// of the program comes from here, so that positions in one list agree with another.
// Fails with 76 for a missing folder, 68 for a drive that is not ready, 70 for a folder that
// cannot be read.
std::vector<std::string> listFiles(const Machine& machine, std::string_view dosFolder,
                                   std::string_view patterns);

// Whether a name matches one wildcard pattern ("*" any run of characters, "?" any one character),
// without regard to case. A pattern with a dot matches name and extension apart, as DOS did:
// "*.fl*" takes "a.flc" but not "a.fli.bak"; "*.*" takes every name.
bool matchesWildcard(std::string_view name, std::string_view pattern);

} // namespace platform

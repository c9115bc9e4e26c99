#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Machine;

// The names of the subfolders of one folder of the machine, not hidden (dot) ones, in lower case
// as the original system showed them, in ascending order. Fails with 76 for a missing folder, 68
// for a drive that is not ready, 70 for a folder that cannot be read.
std::vector<std::string> listFolders(const Machine& machine, std::string_view dosFolder);

// What a drive list shows after a drive's letter: the name of the folder its link leads to
// ("drive_c"), or the whole target when that has no name ("/"). Empty for a drive without a link.
std::string driveLabel(const Machine& machine, char letter);

} // namespace platform

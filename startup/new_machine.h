#pragma once

#include <filesystem>

namespace platform {
class Machine;
}

namespace ssnuvok {

// A machine laid out just now comes configured, as an installation left it: a settings file and
// an empty overlay file that play the demo. The packaged demo where it is installed beside the
// program (`programFile`'s ../share/ssnuvok/demo, reached through drive Z:); otherwise the demo
// maker beside the program lays its demo into the machine itself. A machine that exists is left
// as it is, and so is one where neither is found.
void SetUpNewMachine(const platform::Machine& machine, const std::filesystem::path& programFile);

} // namespace ssnuvok

#include "startup/new_machine.h"

#include "store/demo_settings.h"
#include "store/overlay_table.h"
#include "store/settings.h"

#include "platform/dos/machine.h"
#include "platform/system/host_program.h"

#include <exception>
#include <system_error>

namespace fs = std::filesystem;

namespace ssnuvok {

namespace {

bool isFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// A host folder as drive Z:, which a new machine links to the host's root, sees it.
std::string throughDriveZ(const fs::path& folder) {
    std::string dos = "Z:";
    for (const fs::path& name : folder.relative_path()) {
        dos += "\\" + name.string();
    }
    return dos;
}

bool usePackagedDemo(const platform::Machine& machine, const fs::path& programFolder) {
    const fs::path demo = (programFolder / SSNUVOK_DEMO_FROM_PROGRAM).lexically_normal();
    if (!isFile(demo / "aurora.flc")) {
        return false;
    }
    const std::string folder = throughDriveZ(demo);
    try {
        machine.resolve(folder, platform::PathUse::ExistingFolder);
        SaveSettings(DemoSettings(folder, folder + "\\slides"), OverlayTable{}, machine, "C:");
        return true;
    } catch (const std::exception&) {
        return false; // a folder the machine cannot name, or settings it cannot write
    }
}

} // namespace

void SetUpNewMachine(const platform::Machine& machine, const fs::path& programFile) {
    if (!machine.isNew() || programFile.empty()) {
        return;
    }
    const fs::path folder = programFile.parent_path();
    if (usePackagedDemo(machine, folder)) {
        return;
    }
    // Installed, the demo maker stands beside the program; in the build tree, in demo/ beside
    // startup/.
    for (const fs::path& maker :
         {folder / "ssnuvok_make_demo", folder.parent_path() / "demo" / "ssnuvok_make_demo"}) {
        if (isFile(maker)) {
            platform::RunProgram(maker, {machine.prefix().string()});
            return;
        }
    }
}

} // namespace ssnuvok

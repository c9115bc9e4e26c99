/*
 * Supplies the names for choosing a folder or a drive: a folder's subfolders, read through
 * forEachEntry, and a label taken from the target of a drive's link. The label needs no ready
 * drive, since the link is read but not followed.
 */
#include "platform/dos/folder_list.h"

#include "platform/dos/folder_entries.h"
#include "platform/dos/machine.h"
#include "platform/dos/text_encoding.h"
#include "platform/system/failure.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

std::vector<std::string> listFolders(const Machine& machine, std::string_view dosFolder) {
    const fs::path folder = machine.hostPath(dosFolder, PathUse::ExistingFolder);
    std::vector<std::string> names;
    try {
        // A link to a folder is a folder to open, as a mounted share was.
        forEachEntry(folder, [&](std::string_view name, EntryKind kind) {
            if (kind == EntryKind::Folder) {
                names.push_back(lowerCased(hostNameText(name)));
            }
        });
    } catch (const std::system_error& error) {
        throw Failure(failureCodeForErrno(error.code().value()));
    }
    std::sort(names.begin(), names.end());
    // "Games" and "GAMES" may both exist on the host; in lower case they are one name.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::string driveLabel(const Machine& machine, char letter) {
    const fs::path devices = machine.prefix() / "dosdevices";
    const auto lower = char(std::tolower(static_cast<unsigned char>(letter)));
    const auto upper = char(std::toupper(static_cast<unsigned char>(letter)));
    // Lower case goes first, as in Machine::driveLink, so that "c:" wins over "C:" here too.
    for (const char c : {lower, upper}) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(devices / (std::string(1, c) + ":"), ec);
        if (ec) {
            continue;
        }
        std::string text = target.string();
        // With a slash at its end the target would have an empty filename(). A lone "/" is kept.
        while (text.size() > 1 && text.back() == '/') {
            text.pop_back();
        }
        const std::string name = fs::path(text).filename().string();
        // "../drive_c" gives "drive_c", while "/" and "../.." are shown whole.
        return hostNameText(name.empty() || name == "." || name == ".." ? text : name);
    }
    return {};
}

} // namespace platform

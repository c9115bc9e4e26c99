/*
 * Translates DOS paths into host paths below a prefix folder, whose "dosdevices" holds a link for
 * each drive. normalise works on the text alone and yields a drive and a list of names; resolve
 * then walks these names from the drive's link and finds each on the host without regard to case.
 * Relative paths start from the current drive and the folder remembered for each drive, which
 * changeFolder sets only after resolve has found it. The constructor lays out the prefix, so the
 * standard links are in place, where they can be made, before a path is resolved.
 */
#include "platform/dos/machine.h"

#include "platform/dos/text_encoding.h"
#include "platform/system/failure.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

namespace {

// toupper is undefined for negative values, which a plain char above 0x7F may have; hence the
// cast.
char upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool isDriveLetter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

// Separators in a row, at the start or at the end make no empty names: "\A\\B/" gives "A" and "B",
// and "\" alone gives none.
std::vector<std::string> splitNames(std::string_view path) {
    std::vector<std::string> names;
    std::string current;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!current.empty()) {
                names.push_back(std::move(current));
                current.clear();
            }
        } else {
            current += c;
        }
    }
    if (!current.empty()) {
        names.push_back(std::move(current));
    }
    return names;
}

// Does not follow a link, so a drive link that leads nowhere still exists, and layOut leaves it
// alone.
bool entryExists(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

bool isDirectory(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

enum class Kind { Folder, File };

// The entry of `dir` that `name` means. Of the names equal to it without regard to case, one of
// the kind wanted wins over one of the other kind, then the first in byte order: the same entry
// whatever case the caller writes, so that one folder is one folder for every path.
std::optional<std::string> findEntry(const fs::path& dir, const std::string& name, Kind wanted) {
    auto rank = [&](const std::string& candidate) {
        return isDirectory(dir / candidate) == (wanted == Kind::Folder) ? 0 : 1;
    };
    std::optional<std::string> best;
    const std::string folded = caseFolded(hostNameText(name));
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string candidate = it->path().filename().string();
        if (caseFolded(hostNameText(candidate)) != folded) {
            continue;
        }
        // The kind is compared before the name. When a folder is wanted, a folder "data" wins over
        // a file "Data", although "Data" comes first in byte order.
        if (!best || std::pair{rank(candidate), candidate} < std::pair{rank(*best), *best}) {
            best = std::move(candidate);
        }
    }
    // A folder that cannot be listed may still let a name through.
    if (!best && ec && entryExists(dir / name)) {
        // The name goes back as the caller wrote it, since without a listing no other spelling can
        // be found.
        best = name;
    }
    return best;
}

} // namespace

Machine::Machine(fs::path prefix) : prefix_(std::move(prefix)) {
    layOut();
}

// An empty variable counts as unset, and XDG_DATA_HOME is used only when it is absolute. Without
// HOME the prefix lies below the working directory.
fs::path Machine::defaultPrefix() {
    if (const char* p = std::getenv("SSNUVOK_PREFIX"); p && *p) {
        return fs::path(p);
    }
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        return fs::path(xdg) / "ssnuvok";
    }
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / ".local" / "share" / "ssnuvok";
}

void Machine::layOut() {
    // A prefix that cannot be made leaves drives without links: every path then fails with 68,
    // which the program reports as it would report an unreadable drive. What a user has laid out
    // already, in whatever case, is used as it stands; only what is missing is made.
    std::error_code ec;
    const fs::path devices = prefix_ / "dosdevices";
    fs::create_directories(devices, ec);
    if (!entryExists(driveLink('C'))) {
        const fs::path driveC = prefix_ / "drive_c";
        // Made here, not found: a machine nobody has laid out yet.
        new_ = fs::create_directory(driveC, ec);
        // drive_c may have been there before without its link, so a "Windows" in any case is
        // looked for first, lest a second one appear beside it.
        const std::optional<std::string> windows = findEntry(driveC, "windows", Kind::Folder);
        if (!windows || !isDirectory(driveC / *windows)) {
            fs::create_directory(driveC / "windows", ec);
        }
        // The target is relative to dosdevices, so the link still holds when the whole prefix is
        // moved.
        fs::create_directory_symlink("../drive_c", devices / "c:", ec);
    }
    if (!entryExists(driveLink('Z'))) {
        fs::create_directory_symlink("/", devices / "z:", ec);
    }
}

// When neither spelling exists the lower-case path comes back all the same, so callers must test
// it themselves.
fs::path Machine::driveLink(char letter) const {
    const fs::path devices = prefix_ / "dosdevices";
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    fs::path link = devices / (std::string(1, lower) + ":");
    if (!entryExists(link)) {
        fs::path upperLink = devices / (std::string(1, upper(letter)) + ":");
        if (entryExists(upperLink)) {
            return upperLink;
        }
    }
    return link;
}

// A link that leads nowhere, or to something other than a folder, fails like a missing drive. The
// result is the path of the link, not its target.
fs::path Machine::driveRoot(char letter) const {
    if (!isDriveLetter(letter)) {
        throw Failure(code::DeviceUnavailable);
    }
    fs::path link = driveLink(letter);
    if (!isDirectory(link)) {
        throw Failure(code::DeviceUnavailable);
    }
    return link;
}

// Goes by the names of the links only: a drive whose target is gone is listed too, and driveReady
// tells the difference. "c:" and "C:" together count as one drive.
std::vector<char> Machine::drives() const {
    std::vector<char> letters;
    std::error_code ec;
    for (fs::directory_iterator it(prefix_ / "dosdevices", ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() == 2 && name[1] == ':' && isDriveLetter(name[0])) {
            letters.push_back(upper(name[0]));
        }
    }
    std::sort(letters.begin(), letters.end());
    letters.erase(std::unique(letters.begin(), letters.end()), letters.end());
    return letters;
}

bool Machine::driveReady(char letter) const {
    return isDriveLetter(letter) && isDirectory(driveLink(letter));
}

void Machine::setCurrentDrive(char letter) {
    // Called for its check: it throws before the current drive is changed.
    driveRoot(letter);
    currentDrive_ = upper(letter);
}

std::string Machine::currentFolder(char letter) const {
    std::string dos{upper(letter), ':'};
    auto it = currentFolders_.find(upper(letter));
    if (it == currentFolders_.end() || it->second.empty()) {
        return dos + "\\";
    }
    for (const auto& name : it->second) {
        dos += "\\" + name;
    }
    return dos;
}

// Sets the folder of the path's own drive and leaves the current drive as it is. When resolve
// throws, the old folder stays.
void Machine::changeFolder(std::string_view dosPath) {
    const ResolvedPath r = resolve(dosPath, PathUse::ExistingFolder);
    std::string_view rest(r.dos);
    const char drive = rest[0];
    // r.dos starts with the drive letter and ":", so two characters go. "C:\Games\Data" is stored
    // under "C" as "Games" and "Data", in the host's spelling.
    rest.remove_prefix(2);
    currentFolders_[drive] = splitNames(rest);
}

Machine::DosPath Machine::normalise(std::string_view dosPath) const {
    DosPath p;
    std::string_view rest = dosPath;
    if (rest.size() >= 2 && rest[1] == ':' && isDriveLetter(rest[0])) {
        p.drive = upper(rest[0]);
        rest.remove_prefix(2);
    } else {
        p.drive = currentDrive_;
    }
    const bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
    // A drive letter alone does not make a path absolute: "D:x" starts in the folder remembered
    // for D, "D:\x" at its root.
    if (!absolute) {
        if (auto it = currentFolders_.find(p.drive); it != currentFolders_.end()) {
            p.names = it->second;
        }
    }
    for (auto& name : splitNames(rest)) {
        // As on the original system, blanks at the end of a name do not belong to it.
        name.erase(name.find_last_not_of(' ') + 1);
        // A name of blanks only is empty by now: find_last_not_of gives npos, and npos + 1 wraps
        // to 0, which erases it all.
        if (name.empty() || name == ".") {
            continue;
        }
        if (name == "..") {
            // ".." at the root stays there, so "C:\..\A" is "C:\A".
            if (!p.names.empty()) {
                p.names.pop_back();
            }
            continue;
        }
        p.names.push_back(std::move(name));
    }
    return p;
}

// Does not look at the disk: the path need not exist, and names written by the caller keep their
// case.
std::string Machine::fullPath(std::string_view dosPath) const {
    const DosPath p = normalise(dosPath);
    std::string dos{p.drive, ':'};
    for (const auto& name : p.names) {
        dos += "\\" + name;
    }
    if (p.names.empty()) {
        dos += "\\";
    }
    return dos;
}

ResolvedPath Machine::resolve(std::string_view dosPath, PathUse use) const {
    const DosPath p = normalise(dosPath);
    ResolvedPath r{driveRoot(p.drive), std::string{p.drive, ':'}};
    if (p.names.empty()) {
        // Without names the path is the root of a drive, which is a folder and can serve no use
        // that wants a file.
        if (use != PathUse::ExistingFolder) {
            throw Failure(code::PathFileAccessError);
        }
        r.dos += "\\";
        return r;
    }
    for (std::size_t i = 0; i < p.names.size(); ++i) {
        const bool last = i + 1 == p.names.size();
        // Every name before the last has to be a folder, whatever the use.
        const Kind kind = !last || use == PathUse::ExistingFolder ? Kind::Folder : Kind::File;
        // A name with a NUL in it is none the host can hold: the host would see only its start.
        const bool hostName = p.names[i].find('\0') == std::string::npos;
        const std::optional<std::string> found =
            hostName ? findEntry(r.host, p.names[i], kind) : std::nullopt;
        if (!found) {
            if (!last || use == PathUse::ExistingFolder) {
                throw Failure(code::PathNotFound);
            }
            if (use == PathUse::ExistingFile) {
                throw Failure(code::FileNotFound);
            }
            if (!hostName) {
                throw Failure(code::PathFileAccessError);
            }
            // The last name may be missing for the remaining uses; it is then added as written.
            // With "Games" on the host, "c:\GAMES\New.txt" becomes "C:\Games\New.txt".
            r.host /= p.names[i];
            r.dos += "\\" + p.names[i];
            return r;
        }
        r.host /= *found;
        r.dos += "\\" + hostNameText(*found);
        const bool dir = isDirectory(r.host);
        // findEntry only prefers the wanted kind and may return the other, so the kind is checked
        // here and below.
        if (!last && !dir) {
            throw Failure(code::PathNotFound);
        }
        if (last && use == PathUse::ExistingFolder && !dir) {
            throw Failure(code::PathNotFound);
        }
        if (last && use != PathUse::ExistingFolder && dir) {
            throw Failure(code::PathFileAccessError);
        }
    }
    return r;
}

// A root such as "C:\" already ends in a backslash and gets no second one. An empty folder gives
// "\name", a path from the root of the current drive.
std::string joinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.ends_with('\\')) {
        path += '\\';
    }
    path += name;
    return path;
}

} // namespace platform

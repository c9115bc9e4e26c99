#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What a path is about to be used for; it decides which failure a missing name gives.
enum class PathUse {
    ExistingFile,   // a missing file fails with 53, a missing folder on the way with 76
    ExistingFolder, // a missing folder fails with 76
    NewFile,        // the folder must exist (76); the file itself may be missing
};

// A path of the emulated machine resolved to the host: where it lives, and its DOS spelling
// with the names as they stand on disk ("C:\windows\kelvo.ini").
struct ResolvedPath {
    std::filesystem::path host;
    std::string dos;
};

// The emulated DOS machine the program lives on. A prefix folder holds it, laid out like a Wine
// prefix: dosdevices/ has one symbolic link per drive ("c:" to ../drive_c, "z:" to /), and a
// user adds a drive by adding a link. Paths carry a drive letter and "\" (or "/") separators;
// names are found without regard to case. Each drive keeps its own current folder.
class Machine {
public:
    // Opens the machine in `prefix`, laying it out on first use: the prefix folder, the links
    // c: and z:, and C:\windows, so that a first start misses only files, never the folder.
    explicit Machine(std::filesystem::path prefix);

    // Whether this opening laid out a brand-new machine: the prefix had no drive_c. Of several
    // programs that open one prefix at the same moment, only one is told so.
    bool isNew() const { return new_; }

    // $SSNUVOK_PREFIX, else $XDG_DATA_HOME/ssnuvok, else ~/.local/share/ssnuvok.
    static std::filesystem::path defaultPrefix();

    const std::filesystem::path& prefix() const { return prefix_; }

    // The letters of every drive that has a link, ready or not, in order.
    std::vector<char> drives() const;
    bool driveReady(char letter) const;

    char currentDrive() const { return currentDrive_; }
    // Makes a drive current; 68 when it has no link or the link leads nowhere.
    void setCurrentDrive(char letter);

    // The current folder of a drive as a full DOS path ("C:\", "C:\WINDOWS").
    std::string currentFolder(char letter) const;
    // Makes a folder the current folder of its drive (the current drive stays); 76, 68.
    void changeFolder(std::string_view dosPath);

    // The full DOS path that a path names, normalised ("." and ".." applied, separators "\",
    // trailing blanks of the last name dropped), with its names spelt as given.
    std::string fullPath(std::string_view dosPath) const;

    // Finds a path on the host. Fails with 68 for a drive without a ready link, 76 for a missing
    // folder, 53 for a missing file to open, 75 for a folder where a file is needed.
    ResolvedPath resolve(std::string_view dosPath, PathUse use) const;
    std::filesystem::path hostPath(std::string_view dosPath, PathUse use) const {
        return resolve(dosPath, use).host;
    }

private:
    struct DosPath {
        char drive;
        std::vector<std::string> names;
    };

    void layOut();
    DosPath normalise(std::string_view dosPath) const;
    std::filesystem::path driveLink(char letter) const;
    std::filesystem::path driveRoot(char letter) const;

    std::filesystem::path prefix_;
    bool new_ = false;
    char currentDrive_ = 'C';
    std::map<char, std::vector<std::string>> currentFolders_;
};

// Joins a folder and a name with "\" unless the folder already ends in "\".
std::string joinPath(std::string_view folder, std::string_view name);

} // namespace platform

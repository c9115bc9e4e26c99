#include "platform/dos/folder_entries.h"

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

namespace {

struct CloseDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

struct Entry {
    std::string name;
    EntryKind kind;
};

EntryKind kindOfMode(mode_t mode) {
    if (S_ISREG(mode)) {
        return EntryKind::File;
    }
    return S_ISDIR(mode) ? EntryKind::Folder : EntryKind::Other;
}

std::vector<Entry> readEntries(const std::filesystem::path& folder) {
    const std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.c_str()));
    if (!dir) {
        throw std::system_error(errno, std::generic_category(), folder.string());
    }
    const int fd = ::dirfd(dir.get());
    std::vector<Entry> entries;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name.starts_with('.')) {
            continue;
        }
        EntryKind kind = EntryKind::Other;
        switch (entry->d_type) {
        case DT_REG:
            kind = EntryKind::File;
            break;
        case DT_DIR:
            kind = EntryKind::Folder;
            break;
        case DT_LNK:
        case DT_UNKNOWN: {
            // What the link leads to, or what the file system did not say.
            struct stat st {};
            if (::fstatat(fd, entry->d_name, &st, 0) == 0) {
                kind = kindOfMode(st.st_mode);
            }
            break;
        }
        default:
            break;
        }
        entries.push_back({std::string(name), kind});
    }
    return entries;
}

// The folder read last. The folder list and the file list of a dialog read one folder one after
// the other; the second takes the first's reading while the folder is the same one, unchanged
// (its own stat says so), and for a moment only. A file system keeps times in ticks (a jiffy, or
// two seconds on FAT): a change in the tick of the change before would leave the time as it was,
// so a folder changed in the last seconds is always read afresh.
struct LastRead {
    std::mutex lock;
    std::filesystem::path folder;
    struct stat st {};
    std::chrono::steady_clock::time_point at;
    std::shared_ptr<const std::vector<Entry>> entries;
};

constexpr auto reuseFor = std::chrono::milliseconds(500);
constexpr auto settledAfter = std::chrono::milliseconds(2500);

bool settled(const struct stat& st) {
    const auto changed = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec)) +
            std::chrono::seconds(1)));
    return std::chrono::system_clock::now() - changed > settledAfter;
}

bool sameState(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec && a.st_size == b.st_size;
}

std::shared_ptr<const std::vector<Entry>> entriesOf(const std::filesystem::path& folder) {
    static LastRead last;
    struct stat now {};
    const bool known = ::stat(folder.c_str(), &now) == 0 && S_ISDIR(now.st_mode) && settled(now);
    const auto time = std::chrono::steady_clock::now();
    {
        const std::lock_guard<std::mutex> hold(last.lock);
        if (known && last.entries && last.folder == folder && sameState(last.st, now) &&
            time - last.at < reuseFor) {
            return last.entries;
        }
    }
    auto entries = std::make_shared<const std::vector<Entry>>(readEntries(folder));
    if (known) {
        const std::lock_guard<std::mutex> hold(last.lock);
        last.folder = folder;
        last.st = now;
        last.at = time;
        last.entries = entries;
    }
    return entries;
}

} // namespace

void forEachEntry(const std::filesystem::path& folder,
                  const std::function<void(std::string_view name, EntryKind kind)>& visit) {
    const std::shared_ptr<const std::vector<Entry>> entries = entriesOf(folder);
    for (const Entry& entry : *entries) {
        visit(entry.name, entry.kind);
    }
}

} // namespace platform

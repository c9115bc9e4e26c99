#include "platform/dos/folder_entries.h"

#include <cerrno>
#include <memory>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

namespace {

struct CloseDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

EntryKind kindOfMode(mode_t mode) {
    if (S_ISREG(mode)) {
        return EntryKind::File;
    }
    return S_ISDIR(mode) ? EntryKind::Folder : EntryKind::Other;
}

} // namespace

void forEachEntry(const std::filesystem::path& folder,
                  const std::function<void(std::string_view name, EntryKind kind)>& visit) {
    const std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.c_str()));
    if (!dir) {
        throw std::system_error(errno, std::generic_category(), folder.string());
    }
    const int fd = ::dirfd(dir.get());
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
        visit(name, kind);
    }
}

} // namespace platform

#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace platform {

// What a folder's entry is, seen through symbolic links: a link counts as what it leads to, and
// one that leads nowhere as Other.
enum class EntryKind { File, Folder, Other };

// Calls `visit` with the name and kind of each entry of a host folder, hidden (dot) entries left
// out, in the order the file system gives them. The kind comes from reading the folder itself
// where the file system tells it; only links, and entries of a file system that does not tell,
// cost a stat. A folder read again at once, unchanged, is not read twice. Fails with the errno of
// opening the folder, as a std::system_error; an error later in the reading ends it there.
void forEachEntry(const std::filesystem::path& folder,
                  const std::function<void(std::string_view name, EntryKind kind)>& visit);

} // namespace platform

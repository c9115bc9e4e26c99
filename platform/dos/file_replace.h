#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Reads a whole file; throws Failure with the code of the system error.
std::string readWholeFile(const std::filesystem::path& file);

// Replaces a file's whole content: the bytes go to a new hidden file beside it, which is flushed
// to the disk and then renamed over the old one. A failure at any point (a read-only folder, a
// full disk, a read-only file) leaves the old file as it was, removes the new one, and throws
// Failure with the code of the system error. A symbolic link is followed, so the file it names is
// replaced; the old file's permissions carry over.
void replaceFile(const std::filesystem::path& file, std::string_view bytes);

} // namespace platform

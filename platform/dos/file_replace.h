#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// A file opened for reading, and only when it is a regular file: a FIFO, a device or a socket in
// its place could keep the program waiting for good or never come to an end. Fails with 53 for a
// missing file, 75 for one that is not a regular file, else with the code of the system error.
class RegularFile {
public:
    explicit RegularFile(const std::filesystem::path& file);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    int descriptor() const { return fd_; }
    // The size when it was opened.
    std::uint64_t size() const { return size_; }
    // Reads the whole file from its start; 7 when it holds more than `maxBytes`.
    std::string readAll(std::size_t maxBytes);
    // Reads the first `count` bytes of the file, all of it when it is shorter.
    std::string readStart(std::size_t count);

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Reads a whole regular file of at most `maxBytes`, as RegularFile does.
std::string readWholeFile(const std::filesystem::path& file, std::size_t maxBytes);

// Replaces a file's whole content: the bytes go to a new hidden file beside it, which is flushed
// to the disk and then renamed over the old one. A failure at any point (a read-only folder, a
// full disk, a read-only file) leaves the old file as it was, removes the new one, and throws
// Failure with the code of the system error. A symbolic link is followed, so the file it names is
// replaced; the old file's permissions carry over. What is not a regular file (a FIFO, a device)
// is never replaced: that fails with 75. The new files that earlier saves left behind, killed
// before their rename, are removed first.
void replaceFile(const std::filesystem::path& file, std::string_view bytes);

} // namespace platform

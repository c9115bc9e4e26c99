#include "platform/dos/file_replace.h"

#include "platform/system/failure.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace platform {

namespace {

[[noreturn]] void failWithErrno(int err) {
    throw Failure(failureCodeForErrno(err));
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            failWithErrno(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The new file's name: the target's, hidden, with eight hexadecimal digits after it.
constexpr std::size_t tempDigits = 8;

bool isTempOf(const std::string& name, const std::string& target) {
    const std::string prefix = "." + target + ".";
    if (name.size() != prefix.size() + tempDigits || name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// A new hidden file beside `target`, created with the ordinary permissions (the kernel applies
// the umask), under a name no other file has. It is locked for as long as it is open, so that a
// save that finds it knows it is being written.
Fd createTempBeside(const fs::path& folder, const fs::path& target, std::string& tempName) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x", random());
        tempName = (folder / ("." + target.filename().string() + suffix)).string();
        Fd fd(::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.get() < 0) {
            if (errno != EEXIST) {
                failWithErrno(errno);
            }
            continue;
        }
        // Another save may have taken the name for a leftover in the moment before the lock:
        // then it is gone, and a new name is drawn.
        struct stat opened {};
        struct stat named {};
        if (::flock(fd.get(), LOCK_EX) == 0 && ::fstat(fd.get(), &opened) == 0 &&
            ::stat(tempName.c_str(), &named) == 0 && opened.st_ino == named.st_ino &&
            opened.st_dev == named.st_dev) {
            return fd;
        }
    }
    failWithErrno(EEXIST);
}

// Removes the new files of saves that never came to their rename (the program was killed in
// the middle): every one that no save holds locked any more. What cannot be looked at or
// removed stays; it costs nothing but a name.
void removeLeftovers(const fs::path& folder, const fs::path& target) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    const std::string name = target.filename().string();
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTempOf(entry->d_name, name)) {
            continue;
        }
        const std::string path = (folder / entry->d_name).string();
        Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (fd.get() < 0 || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            continue; // gone meanwhile, or a save is writing it now
        }
        // Still the file that was locked: not renamed into place or replaced in between.
        struct stat locked {};
        struct stat named {};
        if (::fstat(fd.get(), &locked) == 0 && S_ISREG(locked.st_mode) &&
            ::lstat(path.c_str(), &named) == 0 && locked.st_ino == named.st_ino &&
            locked.st_dev == named.st_dev) {
            ::unlink(path.c_str());
        }
    }
    ::closedir(dir);
}

} // namespace

RegularFile::RegularFile(const fs::path& file) {
    // Looked at before it is opened: opening a FIFO waits for a writer, and opening some devices
    // does something by itself.
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            throw Failure(code::FileNotFound);
        }
        failWithErrno(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        throw Failure(code::PathFileAccessError);
    }
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ENOENT) {
            throw Failure(code::FileNotFound);
        }
        failWithErrno(errno);
    }
    // Something else may have taken the name's place in between.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        throw Failure(code::PathFileAccessError);
    }
    size_ = std::uint64_t(st.st_size);
    fd_ = fd.release();
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::string RegularFile::readAll(std::size_t maxBytes) {
    if (size_ > maxBytes) {
        throw Failure(code::OutOfMemory);
    }
    std::string bytes;
    bytes.reserve(std::size_t(size_));
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            failWithErrno(errno);
        }
        if (n == 0) {
            break;
        }
        // A file that grows while it is read is held to the same bound.
        if (bytes.size() + std::size_t(n) > maxBytes) {
            throw Failure(code::OutOfMemory);
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    return bytes;
}

std::string RegularFile::readStart(std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd_, bytes.data() + got, count - got, off_t(got));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            failWithErrno(errno);
        }
        if (n == 0) {
            break;
        }
        got += std::size_t(n);
    }
    bytes.resize(got);
    return bytes;
}

std::string readWholeFile(const fs::path& file, std::size_t maxBytes) {
    return RegularFile(file).readAll(maxBytes);
}

void replaceFile(const fs::path& file, std::string_view bytes) {
    std::error_code ec;
    fs::path target = file;
    if (fs::is_symlink(target, ec)) {
        fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec) {
            target = resolved;
        }
    }
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();

    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        throw Failure(code::PathFileAccessError);
    }
    // A file its owner made read-only stays as it is, although the rename could replace it.
    if (::faccessat(AT_FDCWD, target.c_str(), F_OK, AT_EACCESS) == 0 &&
        ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        failWithErrno(errno);
    }
    removeLeftovers(folder, target);
    std::string tempName;
    Fd fd = createTempBeside(folder, target, tempName);
    try {
        writeAll(fd.get(), bytes);
        // The old file's permissions carry over; a new file keeps the ordinary ones.
        struct stat old {};
        if (::stat(target.c_str(), &old) == 0 && ::fchmod(fd.get(), old.st_mode & 07777) != 0) {
            failWithErrno(errno);
        }
        if (::fsync(fd.get()) != 0) {
            failWithErrno(errno);
        }
        // Renamed while it is still open and locked, so that no other save takes it for a
        // leftover; its bytes are on the disk already.
        if (::rename(tempName.c_str(), target.c_str()) != 0) {
            failWithErrno(errno);
        }
    } catch (...) {
        ::unlink(tempName.c_str());
        throw;
    }
    // The rename itself reaches the disk once the folder is flushed.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) {
        ::fsync(dir.get());
    }
}

} // namespace platform

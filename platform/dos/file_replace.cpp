#include "platform/dos/file_replace.h"

#include "platform/system/failure.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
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

// A new hidden file beside `target`, created with the ordinary permissions (the kernel applies
// the umask), under a name no other file has.
Fd createTempBeside(const fs::path& folder, const fs::path& target, std::string& tempName) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x", random());
        tempName = (folder / ("." + target.filename().string() + suffix)).string();
        const int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            return Fd(fd);
        }
        if (errno != EEXIST) {
            failWithErrno(errno);
        }
    }
    failWithErrno(EEXIST);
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
        if (::close(fd.release()) != 0) {
            failWithErrno(errno);
        }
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

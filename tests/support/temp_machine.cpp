/*
 * Gives tests a throwaway environment: a temporary folder with an emulated machine on it, a FIFO
 * that cannot hang its reader for good, and two guards that change the user id and the file size
 * limit of the process. Each type acts in its constructor and undoes it in its destructor, so a
 * test controls the extent by scope. Paths relative to drive C are resolved by onC.
 */
#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testing_support {

TempMachine::TempMachine() {
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and `pattern` holds the
    // real name afterwards.
    std::string pattern = (fs::temp_directory_path() / "ssnuvok-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    root_ = pattern;
    // Readable by everyone, so that tests running as an ordinary user can reach it.
    fs::permissions(root_, fs::perms(0755));
    // Comes after root_ is set, because prefix() is derived from it.
    machine_ = std::make_unique<platform::Machine>(prefix());
}

TempMachine::~TempMachine() {
    std::error_code ec;
    // A folder a test made read-only would keep an ordinary user from deleting its contents, so
    // owner rights are added back first, before the iterator descends into it. Symbolic links are
    // passed over so that their targets keep their permissions. Errors go to `ec`, since a
    // destructor must not throw.
    for (fs::recursive_directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    fs::remove_all(root_, ec);
}

fs::path TempMachine::onC(std::string_view relative) const {
    return prefix() / "drive_c" / fs::path(relative);
}

void TempMachine::write(std::string_view relative, std::string_view bytes) const {
    const fs::path p = onC(relative);
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempMachine::read(std::string_view relative) const {
    std::ifstream in(onC(relative), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool TempMachine::exists(std::string_view relative) const {
    return fs::exists(onC(relative));
}

std::vector<std::string> TempMachine::entries(std::string_view relative) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(onC(relative))) {
        names.push_back(e.path().filename().string());
    }
    // The directory iterator gives no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

Fifo::Fifo(const TempMachine& machine, std::string_view relative, int patienceMs)
    : path_(machine.onC(relative)) {
    fs::create_directories(path_.parent_path());
    if (::mkfifo(path_.c_str(), 0644) != 0) {
        throw std::runtime_error("mkfifo failed");
    }
    // Started last, when the FIFO exists and the members the thread uses are built.
    watcher_ = std::thread([this, patienceMs] {
        std::unique_lock lock(mutex_);
        auto wait = std::chrono::milliseconds(patienceMs);
        // wait_for returns stop_: false after a timeout, which leads to one attempt to open, and
        // true when the destructor ends the loop. The first wait is patienceMs, later ones 50 ms,
        // so a later reader is served as well.
        while (!wake_.wait_for(lock, wait, [this] { return stop_; })) {
            // Opening the writing end without blocking succeeds only while a reader waits.
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                // Set before the close, so that a reader that has seen the end of the file finds
                // rescued() true.
                rescued_ = true;
                ::close(fd);
            }
            wait = std::chrono::milliseconds(50);
        }
    });
}

Fifo::~Fifo() {
    {
        // Under the lock the change cannot slip in between the watcher's test of stop_ and its
        // going to sleep, which would lose the wake-up.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    watcher_.join();
}

UnprivilegedScope::UnprivilegedScope() {
    if (::geteuid() != 0) {
        active_ = true;
        return;
    }
    constexpr uid_t nobody = 65534;
    // Only the effective id changes. The real id stays 0, which lets the destructor switch back.
    if (::seteuid(nobody) == 0) {
        switched_ = true;
        active_ = true;
    }
}

UnprivilegedScope::~UnprivilegedScope() {
    if (switched_ && ::seteuid(0) != 0) {
        std::abort();
    }
}

FileSizeLimit::FileSizeLimit(std::size_t bytes) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    oldSoft_ = limit.rlim_cur;
    // The hard limit stays, so the soft one can be raised again without privileges.
    limit.rlim_cur = bytes;
    // Past the limit the kernel raises SIGXFSZ, which ends the process unless ignored; ignored,
    // the write fails with EFBIG.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = oldSoft_;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Restored after the limit, so that the signal stays ignored as long as the low limit holds.
    std::signal(SIGXFSZ, oldHandler_);
}

} // namespace testing_support

#pragma once

#include "platform/dos/machine.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace testing_support {

// A fresh emulated machine in a temporary prefix, removed again at the end of the test.
class TempMachine {
public:
    TempMachine();
    ~TempMachine();
    TempMachine(const TempMachine&) = delete;
    TempMachine& operator=(const TempMachine&) = delete;

    platform::Machine& machine() { return *machine_; }
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path prefix() const { return root_ / "prefix"; }
    // Host path of a path relative to drive C's folder ("windows/kelvo.ini").
    std::filesystem::path onC(std::string_view relative) const;

    // Writes bytes to a file relative to drive C, making its folders.
    void write(std::string_view relative, std::string_view bytes) const;
    std::string read(std::string_view relative) const;
    bool exists(std::string_view relative) const;
    // The names in a folder relative to drive C, hidden ones included, sorted.
    std::vector<std::string> entries(std::string_view relative) const;

private:
    std::filesystem::path root_;
    std::unique_ptr<platform::Machine> machine_;
};

// A FIFO at a path of drive C, where a reader expects a file. A reader that opens it and waits
// would wait for good: after `patienceMs` a writer comes and goes, so that the reader sees the end
// of an empty file, and rescued() tells that this was needed.
class Fifo {
public:
    Fifo(const TempMachine& machine, std::string_view relative, int patienceMs = 2000);
    ~Fifo();
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;
    bool rescued() const { return rescued_; }

private:
    std::filesystem::path path_;
    std::atomic<bool> rescued_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread watcher_;
};

// Runs with the file permissions of an ordinary user for its lifetime. Tests run as root in CI,
// and root writes into read-only folders; under this guard it does not. `active()` is false when
// the process may not switch (then the guard does nothing).
class UnprivilegedScope {
public:
    UnprivilegedScope();
    ~UnprivilegedScope();
    bool active() const { return active_; }

private:
    bool switched_ = false;
    bool active_ = false;
};

// Limits the size of any file this process writes for its lifetime, so that a write fails
// part-way as it would on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::size_t bytes);
    ~FileSizeLimit();

private:
    unsigned long long oldSoft_;
    void (*oldHandler_)(int);
};

} // namespace testing_support

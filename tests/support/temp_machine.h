#pragma once

#include "platform/dos/machine.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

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

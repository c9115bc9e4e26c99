/*
 * Builds one emulated machine in a fresh temporary directory and gives the fuzz targets file
 * access below its drive C. The path helpers and machine() all go through temp(), so whichever is
 * called first creates the directory and the machine. A failed write throws, whereas a broken
 * invariant aborts the process, which skips the destructor that deletes the directory.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace fuzz {

namespace {

struct TempMachine {
    TempMachine() {
        std::string pattern = (fs::temp_directory_path() / "ssnuvok-fuzz-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real directory name afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root = pattern;
        machine = std::make_unique<platform::Machine>(root / "prefix");
    }
    ~TempMachine() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
    std::unique_ptr<platform::Machine> machine;
};

TempMachine& temp() {
    static TempMachine t;
    return t;
}

} // namespace

platform::Machine& machine() {
    return *temp().machine;
}

fs::path onC(std::string_view relative) {
    return temp().root / "prefix" / "drive_c" / fs::path(relative);
}

void put(std::string_view relative, std::string_view bytes) {
    const fs::path p = onC(relative);
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + p.string());
    }
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string contents(std::string_view relative) {
    std::ifstream in(onC(relative), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void remove(std::string_view relative) {
    std::error_code ec;
    fs::remove(onC(relative), ec);
}

void broken(const std::string& what) {
    std::fprintf(stderr, "broken invariant: %s\n", what.c_str());
    std::abort();
}

// The static lives inside the function so that a SeedRegistration built during static
// initialization can store into it, whatever the order of the source files.
SeedFunction& seedFunction() {
    static SeedFunction function = nullptr;
    return function;
}

SeedRegistration::SeedRegistration(SeedFunction make) {
    seedFunction() = make;
}

} // namespace fuzz

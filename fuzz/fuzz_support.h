#pragma once

// What every fuzz target shares: an emulated machine to put each input on, a way to say that an
// invariant broke, and the seeds a target makes by code.

#include "platform/dos/machine.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// One machine in a temporary prefix for the whole run, laid out as on a first start and removed
// at exit.
platform::Machine& machine();
// The host path of a path relative to drive C ("windows/kelvo.ini").
std::filesystem::path onC(std::string_view relative);
// Puts bytes into a file relative to drive C, making its folders, in place of what was there.
void put(std::string_view relative, std::string_view bytes);
std::string contents(std::string_view relative);
void remove(std::string_view relative);

inline std::string_view bytesOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// An invariant of the reader did not hold: says which, and ends the run so that the fuzzer keeps
// the input.
[[noreturn]] void broken(const std::string& what);
inline void check(bool holds, const char* what) {
    if (!holds) {
        broken(what);
    }
}

// A seed: a file name and its bytes.
struct Seed {
    std::string name;
    std::string bytes;
};
using SeedFunction = std::vector<Seed> (*)();

// Registers the function that makes a target's seeds; see SSNUVOK_FUZZ_SEEDS.
struct SeedRegistration {
    explicit SeedRegistration(SeedFunction make);
};
// The registered function; the seed maker of a target calls it.
SeedFunction& seedFunction();

} // namespace fuzz

// Defines the function that makes a target's seeds by code:
//     SSNUVOK_FUZZ_SEEDS(flicSeeds) { return {{"one-frame.flc", writeFlic(...)}}; }
#define SSNUVOK_FUZZ_SEEDS(function)                                                               \
    static std::vector<fuzz::Seed> function();                                                     \
    static const fuzz::SeedRegistration function##Registration(function);                          \
    static std::vector<fuzz::Seed> function()

#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The program as a file of the host, and other programs of the host started from it.
namespace platform {

// The file of the running program, every link resolved; empty when the system does not say.
std::filesystem::path ProgramFile();

// Runs a program with its arguments, no shell between, reading nothing and writing where this
// program writes, and waits for it. Its exit status; -1 when it could not be started or did not
// end by itself.
int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments);

} // namespace platform

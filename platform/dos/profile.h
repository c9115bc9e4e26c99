#pragma once

#include "platform/dos/text_encoding.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Machine;

// One initialization file in memory, read and changed with the rules of the original system's
// profile routines.
//
// Reading: section and key names match without regard to case; blanks and tabs around a value
// are not part of it; at most 127 characters of a value are given (unless asked for more); a
// missing file, section or key gives the default. Lines starting with ";" are comments.
//
// Writing: a missing section is added at the end of the file; a key that exists gets its value
// replaced in its own line; a new key becomes the last line of its section; every other line and
// comment stays as it was, byte for byte in a file of CR LF lines: a file read as Windows-1252
// is written so while every character fits it. save() replaces the file whole (write beside,
// rename), so a failed save leaves the old file intact.
class ProfileFile {
public:
    static constexpr std::size_t MaxValueLength = 127;

    // An empty profile for `file`; nothing is read.
    explicit ProfileFile(std::filesystem::path file);
    // Reads `file`; a missing file reads as empty, one that cannot be read fails with its code (75
    // for what is not a regular file, 7 for one beyond MaxTextFileBytes).
    static ProfileFile load(std::filesystem::path file);

    // At most `maxLength` characters of the value.
    std::string get(std::string_view section, std::string_view key,
                    std::string_view defaultValue = {},
                    std::size_t maxLength = MaxValueLength) const;
    // A line break in the value, which the format cannot hold, becomes a blank.
    void set(std::string_view section, std::string_view key, std::string_view value);

    // The file's text: one line each, every line ended by CR LF.
    std::string text() const;
    // Fails with the code of the system error; the old file stays as it was.
    void save() const;

private:
    std::filesystem::path file_;
    std::vector<std::string> lines_;
    TextEncoding encoding_ = TextEncoding::Utf8; // of the file as it was read
};

// The two routines the program calls by their old names, on a DOS path of the emulated machine.
// Reading fails only for a file too large to be a profile (7): any other path that cannot be
// found or read gives the default. Writing fails with the code
// of the failure (76 for a missing folder, 70 for a read-only one), leaving the old file whole.
std::string GetPrivateProfileString(const Machine& machine, std::string_view section,
                                    std::string_view key, std::string_view defaultValue,
                                    std::string_view dosFile);
void WritePrivateProfileString(const Machine& machine, std::string_view section,
                               std::string_view key, std::string_view value,
                               std::string_view dosFile);

// Opens the profile of a DOS path for changes: read as it stands, saved to the same place.
// Fails with 76 or 68 when the folder cannot be found, or with the code of a read error.
ProfileFile openProfileForWriting(const Machine& machine, std::string_view dosFile);
// Opens the profile of a DOS path for reading; a file that cannot be found or read reads as empty,
// one too large fails with 7.
ProfileFile openProfileForReading(const Machine& machine, std::string_view dosFile);

} // namespace platform

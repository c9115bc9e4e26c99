#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Machine;

// The most a text file of the program (the settings file, the overlay file) may hold: far more
// than any of them needs, so that a file that is no such file is refused, not read whole.
inline constexpr std::size_t MaxTextFileBytes = std::size_t(1) << 20;

// Splits text into lines at CR LF, LF or a lone CR; a last line without an end counts, an end
// without a line after it does not.
std::vector<std::string> splitLines(std::string_view text);

// A sequential text file opened for input: the whole file is read and decoded when it opens
// (UTF-8, or Windows-1252 when the bytes are not valid UTF-8), then handed out line by line.
class TextInput {
public:
    // Fails with 53 for a missing file, 76 for a missing folder, 68 for a drive not ready, 75 for
    // what is not a regular file, 7 for one beyond MaxTextFileBytes.
    TextInput(const Machine& machine, std::string_view dosPath);

    bool eof() const { return next_ >= lines_.size(); }
    // The next line without its end; reading past the end fails with 62.
    std::string lineInput();

private:
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
};

// A sequential text file opened for output. Lines collect in memory; close() writes them all,
// UTF-8 with CR LF ends, in place of the old file by rename. Until close() succeeds the old
// file stays as it was; an output that is destroyed without close() writes nothing.
class TextOutput {
public:
    // The folder must exist: 76 for a missing one, 68 for a drive not ready.
    TextOutput(const Machine& machine, std::string_view dosPath);

    // Writes one line; a line break inside the text, which the format cannot hold, becomes a
    // blank so that every later line keeps its place.
    void printLine(std::string_view text);
    // Fails with the code of the system error (70 read-only, 61 disk full); the old file stays.
    void close();

private:
    std::string path_;
    std::string bytes_;
    bool closed_ = false;
};

// A line's text with every CR and LF replaced by a blank.
std::string singleLine(std::string_view text);

} // namespace platform

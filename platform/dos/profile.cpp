/*
 * Keeps an initialization file as a list of decoded lines and looks up or changes single values in
 * it. Reading and writing both go through findSection, which finds the header and its range of
 * lines, and keyLine, which splits a line at "="; there is no index, so each call scans the lines
 * again. A write loads the file, changes the lines in memory with set and puts the whole text back
 * with save, in the encoding noted at load. Nothing set in memory reaches the disk before save.
 */
#include "platform/dos/profile.h"

#include "platform/dos/file_replace.h"
#include "platform/dos/machine.h"
#include "platform/dos/text_encoding.h"
#include "platform/dos/text_file.h"
#include "platform/system/failure.h"

#include <optional>

namespace fs = std::filesystem;

namespace platform {

namespace {

std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

bool isBlank(std::string_view line) {
    return trimmed(line).empty();
}

// The section a line opens, if it is a header line ("[name]").
std::optional<std::string_view> headerName(std::string_view line) {
    // The result is a view into the line, so it holds only while that line is unchanged.
    std::string_view t = trimmed(line);
    // A byte-order mark where files were joined costs no section.
    if (t.starts_with(ByteOrderMark)) {
        t = trimmed(t.substr(ByteOrderMark.size()));
    }
    if (!t.starts_with('[')) {
        return std::nullopt;
    }
    std::string_view name = t.substr(1);
    // A header without its closing bracket still counts, and text after the bracket is dropped:
    // "[Main" and "[ Main ] x" both give "Main".
    if (const auto close = name.find(']'); close != std::string_view::npos) {
        name = name.substr(0, close);
    }
    return trimmed(name);
}

// Both views point into the line that was split; changing that line ends their use.
struct KeyLine {
    std::string_view key;
    std::string_view value;
};

std::optional<KeyLine> keyLine(std::string_view line) {
    const std::string_view t = trimmed(line);
    if (t.starts_with(';')) {
        return std::nullopt;
    }
    // The first "=" divides the line, so "a=b=c" gives the key "a" and the value "b=c". A line
    // without one is no key line.
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) {
        return std::nullopt;
    }
    return KeyLine{trimmed(line.substr(0, eq)), trimmed(line.substr(eq + 1))};
}

struct SectionRange {
    std::size_t header;
    std::size_t end; // one past the last line of the section
};

// The first section with the name wins. It ends at the next header of whatever name, so a later
// section with the same name is not reached.
std::optional<SectionRange> findSection(const std::vector<std::string>& lines,
                                        std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = headerName(lines[i]);
        if (name && equalsIgnoringCase(*name, section)) {
            std::size_t end = i + 1;
            while (end < lines.size() && !headerName(lines[end])) {
                ++end;
            }
            return SectionRange{i, end};
        }
    }
    return std::nullopt;
}

} // namespace

ProfileFile::ProfileFile(fs::path file) : file_(std::move(file)) {}

ProfileFile ProfileFile::load(fs::path file) {
    ProfileFile profile(std::move(file));
    try {
        const std::string bytes = readWholeFile(profile.file_, MaxTextFileBytes);
        // Text and encoding come from the same bytes, so that save can write back in the encoding
        // the lines were read in.
        profile.lines_ = splitLines(decodeFileText(bytes));
        profile.encoding_ = fileTextEncoding(bytes);
    } catch (const Failure& failure) {
        // Only a file that is not there reads as empty: one that is there but cannot be read
        // must not be replaced by a file that has lost its other lines.
        if (failure.code() != code::FileNotFound) {
            throw;
        }
    }
    return profile;
}

std::string ProfileFile::get(std::string_view section, std::string_view key,
                             std::string_view defaultValue, std::size_t maxLength) const {
    // The view points at the default or into lines_; firstCharacters copies it out, and cuts a
    // long default just as it cuts a stored value.
    std::string_view value = defaultValue;
    if (const auto range = findSection(lines_, section)) {
        for (std::size_t i = range->header + 1; i < range->end; ++i) {
            const auto kv = keyLine(lines_[i]);
            if (kv && equalsIgnoringCase(kv->key, key)) {
                // The first matching key decides. A key with nothing after its "=" gives an empty
                // text, not the default.
                value = kv->value;
                break;
            }
        }
    }
    return firstCharacters(value, maxLength);
}

void ProfileFile::set(std::string_view section, std::string_view key, std::string_view value) {
    const std::string clean = singleLine(value);
    const auto range = findSection(lines_, section);
    if (!range) {
        // One blank line sets the new section off from what stands before it; none is added to an
        // empty file or after a blank line.
        if (!lines_.empty() && !isBlank(lines_.back())) {
            lines_.emplace_back();
        }
        lines_.push_back("[" + std::string(section) + "]");
        lines_.push_back(std::string(key) + "=" + clean);
        return;
    }
    // Starting at the header puts the first key of an empty section right below it. With a header
    // at 4, a key at 5, a blank at 6 and the next header at 7, this ends at 5 and the new key goes
    // in at 6, before the blank.
    std::size_t lastFilled = range->header;
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
        const auto kv = keyLine(lines_[i]);
        if (kv && equalsIgnoringCase(kv->key, key)) {
            // The key keeps the spelling it has in the file, but blanks around "=" go: "Name =
            // old" becomes "Name=new".
            lines_[i] = std::string(kv->key) + "=" + clean;
            return;
        }
        // Comment lines count as filled too, so a new key goes below them.
        if (!isBlank(lines_[i])) {
            lastFilled = i;
        }
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastFilled + 1),
                  std::string(key) + "=" + clean);
}

std::string ProfileFile::text() const {
    std::string out;
    for (const auto& line : lines_) {
        out += line;
        out += "\r\n";
    }
    return out;
}

void ProfileFile::save() const {
    replaceFile(file_, encodeFileText(text(), encoding_));
}

ProfileFile openProfileForWriting(const Machine& machine, std::string_view dosFile) {
    // NewFile lets a missing file through, which load then reads as empty; a missing folder still
    // fails here.
    return ProfileFile::load(machine.hostPath(dosFile, PathUse::NewFile));
}

ProfileFile openProfileForReading(const Machine& machine, std::string_view dosFile) {
    try {
        return ProfileFile::load(machine.hostPath(dosFile, PathUse::ExistingFile));
    } catch (const Failure& failure) {
        // A file far too large is refused aloud: read as empty, it would be lost at the next save.
        if (failure.code() == code::OutOfMemory) {
            throw;
        }
        // With no lines in it, this profile answers each get with the default.
        return ProfileFile(fs::path());
    }
}

std::string GetPrivateProfileString(const Machine& machine, std::string_view section,
                                    std::string_view key, std::string_view defaultValue,
                                    std::string_view dosFile) {
    return openProfileForReading(machine, dosFile).get(section, key, defaultValue);
}

void WritePrivateProfileString(const Machine& machine, std::string_view section,
                               std::string_view key, std::string_view value,
                               std::string_view dosFile) {
    ProfileFile profile = openProfileForWriting(machine, dosFile);
    profile.set(section, key, value);
    profile.save();
}

} // namespace platform

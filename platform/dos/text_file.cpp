/*
 * Splits text into lines and serves sequential text files from memory. TextInput reads, decodes
 * and splits the whole file in its constructor, so file errors come up there and not in lineInput.
 * TextOutput finds its path at construction, gathers bytes in printLine and touches the file only
 * in close.
 */
#include "platform/dos/text_file.h"

#include "platform/dos/file_replace.h"
#include "platform/dos/machine.h"
#include "platform/dos/text_encoding.h"
#include "platform/system/failure.h"

namespace platform {

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            // CR LF is one line end; without this skip its LF would add an empty line.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    if (start < text.size()) {
        lines.emplace_back(text.substr(start));
    }
    return lines;
}

std::string singleLine(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return line;
}

TextInput::TextInput(const Machine& machine, std::string_view dosPath)
    : lines_(splitLines(decodeFileText(
          readWholeFile(machine.hostPath(dosPath, PathUse::ExistingFile), MaxTextFileBytes)))) {}

std::string TextInput::lineInput() {
    if (eof()) {
        throw Failure(code::InputPastEndOfFile);
    }
    // The line is moved out, so each can be handed out just once.
    return std::move(lines_[next_++]);
}

TextOutput::TextOutput(const Machine& machine, std::string_view dosPath)
    : path_(machine.hostPath(dosPath, PathUse::NewFile).string()) {}

void TextOutput::printLine(std::string_view text) {
    bytes_ += singleLine(text);
    bytes_ += "\r\n";
}

void TextOutput::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    replaceFile(path_, encodeFileText(bytes_));
}

} // namespace platform

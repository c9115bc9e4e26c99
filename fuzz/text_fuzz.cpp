// Text from outside: a file's bytes decoded and split into lines, names compared and matched as
// the machine does, and DOS paths resolved. Decoding gives UTF-8 and keeps every line; a path of
// drive C never leads out of drive C.

#include "fuzz/fuzz_support.h"

#include "platform/dos/file_list.h"
#include "platform/dos/text_encoding.h"
#include "platform/dos/text_file.h"
#include "platform/system/failure.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The message is put together only on failure, so valid text costs no string for it.
void checkText(const std::string& text, const char* what) {
    if (!platform::isValidUtf8(text)) {
        fuzz::broken(std::string(what) + " is not UTF-8");
    }
}

// Whether `inside` lies in `folder`, both canonical.
bool within(const fs::path& inside, const fs::path& folder) {
    // mismatch compares whole path components and stops at the first difference or at the end of
    // either path. Only if it used up all of folder does inside lie there: for /p/drive_c,
    // /p/drive_c/x passes, while /p/drive_cx differs in its last component and /p ends too early.
    const auto [end, _] = std::mismatch(folder.begin(), folder.end(), inside.begin(), inside.end());
    return end == folder.end();
}

void decoding(std::string_view bytes) {
    const std::string text = platform::decodeFileText(bytes);
    checkText(text, "the decoded text");
    // One leading mark is expected to go. The text may start with one only if the file began with
    // two in a row.
    fuzz::check(!text.starts_with(platform::ByteOrderMark) ||
                    bytes.starts_with("\xEF\xBB\xBF\xEF\xBB\xBF"),
                "a byte-order mark was kept");
    const std::vector<std::string> lines = platform::splitLines(text);
    std::size_t kept = 0;
    for (const std::string& line : lines) {
        fuzz::check(line.find_first_of("\r\n") == std::string::npos, "a line holds a line end");
        checkText(line, "a line");
        kept += line.size();
    }
    fuzz::check(kept <= text.size(), "the lines hold more than the text");

    // The same lines through a text file of the machine.
    fuzz::put("text/fuzz.txt", bytes);
    // The file was written in lower case and is opened in upper case, so the machine must also
    // find it whatever the case of its name.
    platform::TextInput input(fuzz::machine(), "C:\\TEXT\\FUZZ.TXT");
    for (const std::string& line : lines) {
        fuzz::check(input.lineInput() == line, "a text file gives other lines");
    }
    // After exactly as many reads as splitLines gave lines, nothing may be left, not even an empty
    // last line.
    fuzz::check(input.eof(), "a text file gives more lines");
    fuzz::check(fuzz::contents("text/fuzz.txt") == bytes, "reading changed the file");
}

void names(const std::string& text) {
    for (const std::string& changed : {platform::caseFolded(text), platform::lowerCased(text),
                                       platform::upperCased(text), platform::hostNameText(text)}) {
        checkText(changed, "a name in another case");
    }
    fuzz::check(platform::equalsIgnoringCase(text, text), "a name differs from itself");
    // A cut must fall between characters, never inside a multi-byte one, and must give a true
    // prefix or suffix even when the text is shorter than n.
    for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(5), std::size_t(127)}) {
        const std::string first = platform::firstCharacters(text, n);
        const std::string last = platform::lastCharacters(text, n);
        checkText(first, "the first characters");
        checkText(last, "the last characters");
        fuzz::check(text.starts_with(first) && text.ends_with(last), "characters out of place");
    }
    // The first line as a name, the second as its patterns: matching takes no time to speak of.
    const std::size_t cut = text.find('\n');
    // Without a line feed cut is npos: the whole text is the name, and the pattern needs its own
    // default because npos + 1 would wrap to 0. For "a.fli.bak\n*.b*\n" the name is a.fli.bak and
    // the pattern is all the rest, its line feed included.
    const std::string name = text.substr(0, cut);
    const std::string pattern = cut == std::string::npos ? "*.*" : text.substr(cut + 1);
    // The result is ignored: this call only has to return.
    platform::matchesWildcard(name, pattern);
    fuzz::check(platform::matchesWildcard(name, "*"), "a name that * does not match");
}

void paths(const std::string& text) {
    platform::Machine& m = fuzz::machine();
    const std::string full = m.fullPath(text);
    // The size is tested first, so the two indexes are valid even for a short result.
    fuzz::check(full.size() >= 3 && full[1] == ':' && full[2] == '\\',
                "a full path without its drive");
    fuzz::check(m.fullPath(full) == full, "a full path changes when it is made full again");
    if (full[0] != 'C') {
        return;
    }
    // Both sides must be canonical for the comparison, or a symbolic link in the temporary
    // directory's own path would make them differ.
    const fs::path driveC = fs::canonical(fuzz::onC(""));
    for (const platform::PathUse use :
         {platform::PathUse::ExistingFile, platform::PathUse::ExistingFolder,
          platform::PathUse::NewFile}) {
        // A Failure is an accepted answer, as hostPath may refuse a path. Only a path it does hand
        // out has to stay inside.
        try {
            const fs::path host = m.hostPath(text, use);
            std::error_code ec;
            // The weak form resolves the part that exists and normalizes the rest, which NewFile
            // needs as its file may not exist yet.
            const fs::path real = fs::weakly_canonical(host, ec);
            fuzz::check(ec || within(real, driveC), "a path of C: leads out of C:");
        } catch (const platform::Failure&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::bytesOf(data, size);
    decoding(bytes);
    const std::string text = platform::decodeFileText(bytes);
    names(text);
    paths(text.substr(0, text.find_first_of("\r\n")));
    return 0;
}

// In path.txt the first ".." leads from WINDOWS back to the root and the second tries to climb
// above it.
SSNUVOK_FUZZ_SEEDS(textSeeds) {
    return {
        {"utf8.txt", "caf\xC3\xA9\r\nna\xC3\xAFve\r\n"},
        {"cp1252.txt", "caf\xE9\r\n\x80 \x93q\x94\n"},
        {"bom.txt", "\xEF\xBB\xBF"
                    "abc\r\n"},
        {"bom-cp1252.txt", "\xEF\xBB\xBF"
                           "caf\xE9\r\n"},
        {"line-ends.txt", "a\rb\n\nc\r\n\r\nd"},
        {"path.txt", "C:\\WINDOWS\\..\\..\\windows\\.\\kelvo.ini   \r\n*.fl*;*.WAV\r\n"},
        {"relative.txt", "..\\..\\x/y//z\r\n"},
        {"other-drive.txt", "Z:\\etc\\passwd\n*.*\n"},
        {"pattern.txt", "a.fli.bak\n*.fl?;*.b*\n"},
    };
}

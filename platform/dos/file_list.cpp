/*
 * Lists the files of one folder whose names match wildcard patterns, in lower case, sorted and
 * without doubles. The pattern text is split at ";" and folded once, before the folder is read;
 * each entry then goes through matchesAny to matches, which separates base and extension, and on
 * to glob. glob compares characters exactly, so both name and pattern must be folded before they
 * get there. ASCII text stays in bytes on the way, and other text is compared as whole code
 * points.
 */
#include "platform/dos/file_list.h"

#include "platform/dos/folder_entries.h"
#include "platform/dos/machine.h"
#include "platform/dos/text_encoding.h"
#include "platform/system/failure.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

namespace {

bool asciiOnly(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    return out;
}

std::u32string folded32(std::string_view text) {
    // Most names are plain ASCII, whose folding is its lower case: no trip through QString.
    if (asciiOnly(text)) {
        std::u32string out(text.size(), U'\0');
        std::transform(text.begin(), text.end(), out.begin(),
                       [](char c) { return char32_t(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
        return out;
    }
    const QList<uint> ucs4 =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toCaseFolded().toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

// Iterative glob with backtracking to the last "*": linear in practice, never exponential. On
// characters, or on the bytes of ASCII text.
template <typename Char>
bool glob(std::basic_string_view<Char> name, std::basic_string_view<Char> pattern) {
    constexpr auto none = std::basic_string_view<Char>::npos;
    std::size_t n = 0, p = 0;
    // starP is the place of the last "*" met in the pattern, starN the place in the name where the
    // run it takes ends.
    std::size_t starP = none, starN = 0;
    while (n < name.size()) {
        // A "*" of the pattern is a wildcard, also where the name holds one.
        if (p < pattern.size() && pattern[p] == Char('*')) {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == Char('?') || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (starP != none) {
            // A mismatch lets the last "*" take one character more and tries the rest of the
            // pattern again. With "aab" and "*ab", the "b" fails against the second "a", n goes
            // back to 1, and "ab" then matches to the end.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up, and a "*" may stand for nothing, so "ab*" takes "ab".
    while (p < pattern.size() && pattern[p] == Char('*')) {
        ++p;
    }
    return p == pattern.size();
}

std::vector<std::u32string> splitPatterns(std::string_view patterns) {
    std::vector<std::u32string> out;
    std::size_t start = 0;
    // The last piece ends at size(), so start becomes size() + 1 and the loop stops. "*.bmp;
    // *.wmf" gives "*.bmp" and, with its blank cut off, "*.wmf".
    while (start <= patterns.size()) {
        std::size_t end = patterns.find(';', start);
        if (end == std::string_view::npos) {
            end = patterns.size();
        }
        std::string_view one = patterns.substr(start, end - start);
        while (!one.empty() && one.front() == ' ') {
            one.remove_prefix(1);
        }
        while (!one.empty() && one.back() == ' ') {
            one.remove_suffix(1);
        }
        // Empty pieces are dropped, so a text of blanks and ";" gives no pattern, and listFiles
        // then returns an empty list.
        if (!one.empty()) {
            out.push_back(folded32(one));
        }
        start = end + 1;
    }
    return out;
}

// As on the original system, a pattern with a dot matches the part of a name before its last dot
// and the extension after it separately: "*.fl*" takes "a.flc" but not "a.fli.bak", and "*.*"
// takes every name, also one without an extension.
template <typename Char>
bool matches(std::basic_string_view<Char> name, std::basic_string_view<Char> pattern) {
    using View = std::basic_string_view<Char>;
    const auto patternDot = pattern.rfind(Char('.'));
    if (patternDot == View::npos) {
        // Without a dot the pattern covers the whole name, dot included: "a*" takes "a.flc".
        return glob(name, pattern);
    }
    const auto nameDot = name.rfind(Char('.'));
    // A name without a dot is all base, with an empty extension. So "*." takes "readme" but not
    // "readme.txt".
    const View base = nameDot == View::npos ? name : name.substr(0, nameDot);
    const View ext = nameDot == View::npos ? View() : name.substr(nameDot + 1);
    return glob(base, pattern.substr(0, patternDot)) && glob(ext, pattern.substr(patternDot + 1));
}

// A pattern, folded, and as plain lower-case bytes when it is ASCII: an ASCII name is then
// matched on its bytes.
struct Pattern {
    std::u32string folded;
    // Without a value when the folded pattern holds a character outside ASCII; matching then uses
    // the folded form.
    std::optional<std::string> ascii;
};

bool matchesAny(const std::vector<Pattern>& patterns, std::string_view name) {
    if (asciiOnly(name)) {
        const std::string lower = lowerAscii(name);
        const std::u32string* folded = nullptr;
        std::u32string wide;
        for (const Pattern& p : patterns) {
            if (p.ascii) {
                if (matches<char>(lower, *p.ascii)) {
                    return true;
                }
                continue;
            }
            // The wide form of an ASCII name is made at the first pattern that needs it, and at
            // most once per name.
            if (!folded) {
                wide = folded32(name);
                folded = &wide;
            }
            if (matches<char32_t>(*folded, p.folded)) {
                return true;
            }
        }
        return false;
    }
    // On code points a "?" stands for a whole character; on UTF-8 bytes it would take only a part
    // of one.
    const std::u32string folded = folded32(name);
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const Pattern& p) { return matches<char32_t>(folded, p.folded); });
}

} // namespace

// Exactly one pattern must remain after splitting: an empty text or "*.bmp;*.wmf" gives false for
// every name.
bool matchesWildcard(std::string_view name, std::string_view pattern) {
    const auto patterns = splitPatterns(pattern);
    return patterns.size() == 1 && matches<char32_t>(folded32(name), patterns.front());
}

std::vector<std::string> listFiles(const Machine& machine, std::string_view dosFolder,
                                   std::string_view patterns) {
    const fs::path folder = machine.hostPath(dosFolder, PathUse::ExistingFolder);
    std::vector<Pattern> wanted;
    for (std::u32string& folded : splitPatterns(patterns)) {
        Pattern p{std::move(folded), std::nullopt};
        // Tested after folding, because folding can bring a character into ASCII, as the Kelvin
        // sign becomes "k". Once this holds, narrowing to char loses nothing.
        if (std::all_of(p.folded.begin(), p.folded.end(), [](char32_t c) { return c < 0x80; })) {
            p.ascii = std::string(p.folded.begin(), p.folded.end());
        }
        wanted.push_back(std::move(p));
    }
    std::vector<std::string> names;
    try {
        forEachEntry(folder, [&](std::string_view hostName, EntryKind kind) {
            if (kind != EntryKind::File) {
                return;
            }
            if (asciiOnly(hostName)) {
                if (matchesAny(wanted, hostName)) {
                    names.push_back(lowerAscii(hostName));
                }
                return;
            }
            const std::string name = hostNameText(hostName);
            if (matchesAny(wanted, name)) {
                names.push_back(lowerCased(name));
            }
        });
    } catch (const std::system_error& error) {
        throw Failure(failureCodeForErrno(error.code().value()));
    }
    std::sort(names.begin(), names.end());
    // unique drops only equal neighbours, so the sort has to come first. "README" and "Readme" can
    // lie side by side on the host and become one "readme" here.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

} // namespace platform

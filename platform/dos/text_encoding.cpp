/*
 * Converts text between UTF-8 and Windows-1252 and compares, folds and cuts UTF-8 text. Reading
 * and writing are built as a pair: decodeFileText picks the encoding by testing the bytes with
 * isValidUtf8, and encodeFileText checks its own output against that same decision before it
 * settles on Windows-1252. Both directions share the table kCp1252High. Case work is left to
 * QString, while cutting by characters works on the bytes directly.
 */
#include "platform/dos/text_encoding.h"

#include <QString>

#include <algorithm>
#include <iterator>

namespace platform {

namespace {

// Code points of 0x80..0x9F in Windows-1252; the five unassigned bytes map to the C1 control
// of the same number, as Windows itself maps them.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The lead byte tells the length and each later byte carries six bits. 0x20AC takes three bytes:
// 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C, which is E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

QString toQString(std::string_view text) {
    // The length is passed along because a view need not end in a zero byte.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toStd(const QString& text) {
    return text.toUtf8().toStdString();
}

} // namespace

bool isValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        char32_t cp;
        // Lead bytes 0xC0 and 0xC1 could only start overlong forms, and those above 0xF4 only code
        // points beyond U+10FFFF, so the ranges leave them out.
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            cp = b & 0x07;
        } else {
            return false;
        }
        // A character cut short by the end of the text is invalid; this check also keeps the loop
        // below inside the view.
        if (i + len > n) {
            return false;
        }
        for (std::size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if ((c & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and code points beyond U+10FFFF are not UTF-8.
        if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += len;
    }
    return true;
}

std::string cp1252CharToUtf8(unsigned char c) {
    std::string out;
    // Outside 0x80..0x9F the byte is its own code point: 0xE9 is U+00E9, written as C3 A9.
    appendUtf8(out, (c >= 0x80 && c <= 0x9F) ? kCp1252High[c - 0x80] : char32_t{c});
    return out;
}

std::string cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    // Only a lower bound, as each byte from 0x80 up grows to two or three.
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += cp1252CharToUtf8(c);
        }
    }
    return out;
}

std::string decodeFileText(std::string_view bytes) {
    // The mark says nothing of the rest: an editor may put it before text in Windows-1252 too.
    if (bytes.starts_with(ByteOrderMark)) {
        bytes.remove_prefix(ByteOrderMark.size());
    }
    return isValidUtf8(bytes) ? std::string(bytes) : cp1252ToUtf8(bytes);
}

TextEncoding fileTextEncoding(std::string_view bytes) {
    // The mark is dropped and the rest tested just as in decodeFileText; the two must change
    // together, or save would write a file in another encoding than it was read in.
    if (bytes.starts_with(ByteOrderMark)) {
        bytes.remove_prefix(ByteOrderMark.size());
    }
    return isValidUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Windows1252;
}

std::string encodeFileText(std::string_view text) {
    std::string bytes;
    if (text.starts_with(ByteOrderMark)) {
        bytes = ByteOrderMark;
    }
    bytes += text;
    return bytes;
}

std::string encodeFileText(std::string_view text, TextEncoding encoding) {
    // The loop below reads continuation bytes without checking for the end, so only valid UTF-8
    // may reach it.
    if (encoding == TextEncoding::Utf8 || !isValidUtf8(text)) {
        return encodeFileText(text);
    }
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            bytes += char(b);
            ++i;
            continue;
        }
        const std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        char32_t cp = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
        for (std::size_t k = 1; k < len; ++k) {
            cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        i += len;
        // In this range the Windows-1252 byte equals the code point.
        if (cp >= 0xA0 && cp <= 0xFF) {
            bytes += char(cp);
            continue;
        }
        // The place in the table gives the byte: U+2122 stands at index 25 and becomes 0x80 + 25,
        // or 0x99.
        const char32_t* high = std::find(std::begin(kCp1252High), std::end(kCp1252High), cp);
        if (high == std::end(kCp1252High)) {
            return encodeFileText(text); // a character Windows-1252 has no byte for
        }
        bytes += char(0x80 + (high - std::begin(kCp1252High)));
    }
    // Bytes that would read as something else (valid UTF-8 once the one byte that was not has
    // gone, or a byte-order mark in front) are written as UTF-8.
    if (decodeFileText(bytes) != text) {
        // For example, U+00C3 followed by U+00A9 would give the bytes C3 A9, which read back as
        // the single character U+00E9.
        return encodeFileText(text);
    }
    return bytes;
}

std::string hostNameText(std::string_view name) {
    // Unlike decodeFileText, this keeps a leading byte-order mark, as it is part of the name.
    return isValidUtf8(name) ? std::string(name) : cp1252ToUtf8(name);
}

std::string caseFolded(std::string_view text) {
    return toStd(toQString(text).toCaseFolded());
}

std::string lowerCased(std::string_view text) {
    return toStd(toQString(text).toLower());
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // Equal bytes settle it without building two QStrings.
    if (a == b) {
        return true;
    }
    return toQString(a).compare(toQString(b), Qt::CaseInsensitive) == 0;
}

std::string firstCharacters(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    std::size_t seen = 0;
    while (i < text.size() && seen < count) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length of the character; a continuation byte met on its own
        // counts as one character of one byte.
        std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        i += len;
        ++seen;
    }
    // A last character that is cut short can carry i past the end, so it is held to the size of
    // the text.
    return std::string(text.substr(0, std::min(i, text.size())));
}

// Walks back from the end, one character per round. A count of 0 leaves i at the size, which gives
// an empty text.
std::string lastCharacters(std::string_view text, std::size_t count) {
    std::size_t i = text.size();
    std::size_t seen = 0;
    while (i > 0 && seen < count) {
        --i;
        // Step over continuation bytes to the start of the character.
        while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) {
            --i;
        }
        ++seen;
    }
    return std::string(text.substr(i));
}

std::string upperCased(std::string_view text) {
    // QString converts case without regard to the user's locale, so the result is the same on each
    // machine.
    return QString::fromUtf8(text.data(), qsizetype(text.size())).toUpper().toStdString();
}

} // namespace platform

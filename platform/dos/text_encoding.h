#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text as the program keeps it: UTF-8 in std::string. Files from the original system are in
// Windows code page 1252; these helpers bridge the two and compare names the way the emulated
// machine does, without regard to case.
namespace platform {

bool isValidUtf8(std::string_view bytes);

// The UTF-8 form of one Windows-1252 character.
std::string cp1252CharToUtf8(unsigned char c);
std::string cp1252ToUtf8(std::string_view bytes);

// The UTF-8 byte-order mark.
inline constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// The text of a file's bytes, without a leading byte-order mark: UTF-8 when they are valid
// UTF-8, otherwise Windows-1252.
std::string decodeFileText(std::string_view bytes);

// The two encodings a text file is read in.
enum class TextEncoding { Utf8, Windows1252 };
// The one decodeFileText reads the bytes in.
TextEncoding fileTextEncoding(std::string_view bytes);

// The bytes of a text for a file, such that decodeFileText gives the text back: UTF-8, with one
// more byte-order mark in front of a text that begins with the mark's character, as reading
// drops one.
std::string encodeFileText(std::string_view text);
// The same for a file that was read in `encoding`: a Windows-1252 file stays Windows-1252 (so
// what was not changed keeps its bytes) while every character of the text has a byte there, and
// becomes UTF-8 once one has none, so that no character is lost.
std::string encodeFileText(std::string_view text, TextEncoding encoding);

// A host file name as text: names that are not valid UTF-8 come from older systems and are
// read as Windows-1252, so that each still shows, and is found, as a name of its own.
std::string hostNameText(std::string_view name);

std::string caseFolded(std::string_view text);
std::string lowerCased(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// The first `count` characters (code points) of a UTF-8 text.
std::string firstCharacters(std::string_view text, std::size_t count);
// The last `count` characters (code points) of a UTF-8 text, all of it when it is shorter.
std::string lastCharacters(std::string_view text, std::size_t count);
// Upper case as the run time's UCase$ made it, for every letter that has one.
std::string upperCased(std::string_view text);

} // namespace platform

#pragma once

#include <string>
#include <string_view>

// The program's one place for diagnostic output: Qt logging categories under "ssnuvok.",
// off unless turned on (QT_LOGGING_RULES="ssnuvok.*=true"), written to standard error as one
// JSON object per line. Typed passwords never reach these routines.
namespace platform::log {

enum class Category { MsgBox, Form, Sound, Media, Frames, Input };

// Whether a category is turned on, so a caller can skip building an expensive line.
bool enabled(Category category);

// Writes one line, already formed as a JSON object, to a category.
void write(Category category, const std::string& json);

// A JSON string literal for UTF-8 text, quotes included.
std::string jsonString(std::string_view text);

} // namespace platform::log

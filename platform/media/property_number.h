#pragma once

#include <string>

namespace platform {

// The numeric properties of the media controls take setting texts, as the form run time passed
// them on: blanks around a number are allowed and a fraction is rounded; a text that is no
// number, or a number outside [low, high], fails with 380.
int propertyNumber(const std::string& text, int low, int high);
// The same range check for a value given as a number.
int checkedNumber(int value, int low, int high);

} // namespace platform

/*
 * Turns setting texts into whole numbers and holds numbers to a range, throwing
 * InvalidPropertyValue otherwise.
 */
#include "platform/media/property_number.h"

#include "platform/system/failure.h"

#include <charconv>
#include <cmath>

namespace platform {

int propertyNumber(const std::string& text, int low, int high) {
    std::size_t begin = text.find_first_not_of(' ');
    std::size_t end = text.find_last_not_of(' ');
    if (begin == std::string::npos) {
        throw Failure(code::InvalidPropertyValue);
    }
    const char* first = text.data() + begin;
    const char* last = text.data() + end + 1;
    // from_chars takes a minus sign but no plus.
    if (*first == '+') {
        ++first;
    }
    double value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    // Refuses trailing text, as in "12abc", and the "inf" and "nan" that from_chars accepts.
    if (ec != std::errc() || ptr != last || !std::isfinite(value)) {
        throw Failure(code::InvalidPropertyValue);
    }
    // In the default rounding mode ties go to even: 2.5 gives 2, 3.5 gives 4. The range check
    // comes after, so 100.4 passes a high of 100.
    value = std::nearbyint(value);
    if (value < low || value > high) {
        throw Failure(code::InvalidPropertyValue);
    }
    return int(value);
}

int checkedNumber(int value, int low, int high) {
    if (value < low || value > high) {
        throw Failure(code::InvalidPropertyValue);
    }
    return value;
}

} // namespace platform

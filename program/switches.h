#pragma once

#include "store/settings.h"

#include <string>
#include <string_view>

namespace ssnuvok {

// The stored yes and no. Some keys keep "True" and "False", others "-1" and "0", fixed per key,
// and every test compares the exact text: an empty or any other value counts as neither.
inline constexpr std::string_view TrueText = "True";
inline constexpr std::string_view FalseText = "False";
inline constexpr std::string_view MinusOneText = "-1";
inline constexpr std::string_view ZeroText = "0";

inline bool IsTrue(std::string_view text) {
    return text == TrueText;
}
inline bool IsFalse(std::string_view text) {
    return text == FalseText;
}
inline bool IsMinusOne(std::string_view text) {
    return text == MinusOneText;
}
inline bool IsZero(std::string_view text) {
    return text == ZeroText;
}

// A check box's value (1 checked) as a key of each kind stores it.
inline std::string TrueFalse(int value) {
    return std::string(value == 1 ? TrueText : FalseText);
}
inline std::string MinusOneZero(int value) {
    return std::string(value == 1 ? MinusOneText : ZeroText);
}

// A run that asks for the password before it ends, and holds the screen and the keys until then.
inline bool ProtectedRun(const Settings& settings) {
    return IsMinusOne(settings.PwdEnabled);
}

} // namespace ssnuvok

#pragma once

#include <cstdint>
#include <vector>

namespace demo {

inline constexpr int ChimeRate = 22050;

// Three rising notes, each a few sine partials dying away: a soft glass-like chime of 0.6 s,
// 16-bit mono samples at ChimeRate.
std::vector<std::int16_t> chime();

} // namespace demo

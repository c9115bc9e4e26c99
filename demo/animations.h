#pragma once

#include "fixtures/flic_writer.h"

#include <cstddef>
#include <vector>

// The demo's two animations, drawn by code at the full-screen mode's 320 x 200: 105 frames, 7 s
// at 15 frames a second. Every motion in them turns a whole number of times in that span, so
// that the ring frame leads from the last picture straight back to the first.
namespace demo {

inline constexpr int AnimationWidth = 320;
inline constexpr int AnimationHeight = 200;
inline constexpr int AnimationFrames = 105;

// Curtains of light over a mountain ridge under a starry sky (aurora.cpp).
std::vector<fixtures::FlicFrame> auroraFrames();

// Shaded planets circling a glowing sun, under the program's name (orbits.cpp).
std::vector<fixtures::FlicFrame> orbitsFrames();

// A frame of the animations' size, every pixel palette entry 0.
inline fixtures::FlicFrame blankFrame() {
    fixtures::FlicFrame f;
    f.width = AnimationWidth;
    f.height = AnimationHeight;
    f.pixels.assign(static_cast<std::size_t>(AnimationWidth) * AnimationHeight, 0);
    return f;
}

} // namespace demo

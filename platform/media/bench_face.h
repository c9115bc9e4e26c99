#pragma once

// Figures for the benchmarks, taken through the program's own code paths. For benchmarks only.

#include <string>

namespace platform {
class Animation;
}

namespace platform::bench {

// How far each frame goes: decoded only, also turned into the picture's pixels, or also drawn
// on the screen.
enum class Stage { Decode, Convert, Display };

// Takes `frames` frames of the animation's open file one after the other as fast as they go, each
// to `stage` before the next is decoded (on the screen: drawn there); passes follow each other as
// in playback. Returns the seconds it took.
double presentUnpaced(Animation& animation, int frames, Stage stage = Stage::Display);

} // namespace platform::bench

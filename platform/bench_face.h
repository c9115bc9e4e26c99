#pragma once

// Figures for the benchmarks, taken through the program's own code paths. For benchmarks only.

#include <string>

namespace platform {
class Animation;
}

namespace platform::bench {

// Shows `frames` frames of the animation's open file one after the other as fast as they can
// be decoded and drawn, each drawn to the screen before the next is decoded; passes follow each
// other as in playback. Returns the seconds it took.
double presentUnpaced(Animation& animation, int frames);

} // namespace platform::bench

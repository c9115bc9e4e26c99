#pragma once

#include <filesystem>

// The demo's video: a lava lamp of soft wax that rises and sinks, glowing on a beat, with its
// own sound track of a slow pad and a bell on each beat, so that picture and sound are seen to
// keep together. Eight seconds that loop without a seam, 320 x 240 at 25 pictures a second,
// MPEG-4 with 16-bit PCM.
namespace demo {

void writeLavaVideo(const std::filesystem::path& file);

} // namespace demo

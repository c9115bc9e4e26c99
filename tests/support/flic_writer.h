#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Writers of animation and sound files for tests, benchmarks and the built-in demo.
namespace fixtures {

using Rgb = std::array<std::uint8_t, 3>; // 8 bits a component

struct FlicFrame {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels; // width * height palette indexes, row by row
    std::array<Rgb, 256> palette{};
};

// FLI: magic 0xAF11, 6-bit palette (COLOR_64), LC deltas, speed in 1/70 s.
// FLC: magic 0xAF12, 8-bit palette (COLOR_256), SS2 word deltas, speed in milliseconds.
enum class FlicKind { Fli, Flc };

// How frames after the first are coded. Auto: LC for FLI, SS2 for FLC. Copy stores every frame
// that changed whole.
enum class FlicDelta { Auto, LineCompressed, WordDelta, Copy };

struct FlicOptions {
    FlicKind kind = FlicKind::Flc;
    std::uint32_t speed = 66; // the header's speed field: 1/70 s for FLI, milliseconds for FLC
    FlicDelta delta = FlicDelta::Auto;
    bool ringFrame = true;       // one more frame: the change from the last frame back to the first
    bool firstFrameCopy = false; // the first frame as COPY rather than BRUN (or BLACK)
    // Two habits of other writers (a pixel-art editor's export among them). A frame whose
    // pixels do not change still carries a line-compressed chunk that skips every line: its
    // first line is the height, its line count 0. And the file ends without the pad byte of its
    // last chunk, which the chunk's and the frame's sizes still count; the last chunk must then
    // have an odd body, or writeFlic fails with std::invalid_argument.
    bool emptyDeltas = false;
    bool unpaddedEnd = false;
};

// The whole file. The first frame carries the full palette and the picture as BRUN, as COPY when
// asked, or as BLACK when every pixel is 0. A later frame carries a palette chunk with the
// entries that changed, if any, then the delta from the frame before; a frame equal to the one
// before, palette and all, has no chunks. The header counts the frames given, not the ring frame;
// its flags are 3 with a ring frame and 1 without. Every chunk has an even size. Fails with
// std::invalid_argument for no frames, frames of different sizes, a pixel count that does not
// match the size, a size or frame count beyond 65535, or an FLI speed beyond 65535.
std::string writeFlic(const std::vector<FlicFrame>& frames, const FlicOptions& options = {});

// The same file with a ring frame that cannot be decoded: its line-compressed delta (that of an
// FLI, or of an FLC written with FlicDelta::LineCompressed) names a first line far below the
// picture. Fails with std::invalid_argument for a file without such a ring frame.
std::string breakRingFrame(std::string flic);

// The 8-bit value a decoder gives back for a palette component written as `value`. An FLI stores
// 6 bits; the top bits are repeated into the bottom ones on the way back.
std::uint8_t decodedPaletteValue(FlicKind kind, std::uint8_t value);

} // namespace fixtures

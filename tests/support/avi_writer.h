#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace fixtures {

// How the pictures of an AVI file are coded. The 16-bit Microsoft Video 1 and MPEG-4 come from
// FFmpeg's own encoders; the 8-bit kinds, which FFmpeg only decodes, from small coders here that
// write each picture whole: Microsoft Video 1 as one colour per 4 x 4 block, RLE as runs of a
// row, both with the palette of the colours the pictures use.
enum class AviCodec { MsVideo1, Mpeg4, MsVideo1Palette, RlePalette };

struct AviVideo {
    int width = 0;
    int height = 0;
    int rate = 25; // pictures a second
    // Each picture row by row, 0xRRGGBB.
    std::vector<std::vector<std::uint32_t>> pictures;
    AviCodec codec = AviCodec::MsVideo1;
    int quality = 3; // MPEG-4's quantiser: 1 best, 31 worst
    // A PCM sound track, 16-bit interleaved samples, when given.
    std::vector<std::int16_t> sound;
    int soundRate = 22050;
    int channels = 1;
};

// Writes the whole file with FFmpeg's AVI muxer. Fails with std::runtime_error when it cannot
// be written, and with std::invalid_argument for no pictures, pictures of the wrong size, a size
// the codec cannot take (the Microsoft Video 1 kinds want multiples of 4) or, for the palette
// kinds, more than 256 colours.
void writeAvi(const std::filesystem::path& file, const AviVideo& video);

} // namespace fixtures

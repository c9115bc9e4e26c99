#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace fixtures {

// The kinds of BMP file a user may bring, each written as its program of the time wrote it.
enum class BmpKind {
    Mono,        // 1 bit, two colours
    Palette4,    // 4 bits, up to 16 colours
    Palette8,    // 8 bits, up to 256 colours
    Rle4,        // 4 bits, run-length coded
    Rle8,        // 8 bits, run-length coded
    Rgb555,      // 16 bits, 5 each, no masks
    Rgb565,      // 16 bits with bitfield masks 5-6-5
    Rgb24,       // 24 bits
    Rgb32,       // 32 bits, the fourth byte 0
    TopDown24,   // 24 bits, rows from the top (a negative height)
    Os2Palette8, // the old 12-byte header, 3-byte colours
    Os2Rgb24,    // the old 12-byte header, 24 bits
};

// A picture as a function of the pixel: 0xRRGGBB.
using PixelFunction = std::function<std::uint32_t(int x, int y)>;

// A whole BMP file of a picture. A palette kind takes the picture's colours in the order they
// first appear; a picture with more colours than the kind holds fails with
// std::invalid_argument. Colours a 16-bit kind cannot hold come back rounded to its steps.
std::string writeBmp(BmpKind kind, int width, int height, const PixelFunction& pixel);

// The device-independent bitmap inside a BMP file, as metafiles carry it: the file without its
// 14-byte file header.
std::string dibOf(const std::string& bmpFile);

} // namespace fixtures

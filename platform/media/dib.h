#pragma once

// Device-independent bitmaps: BMP files, and the bitmaps that metafiles carry. Platform code only.
//
// The reader knows every header of the format: the old 12-byte one, the OS/2 one of 16 to 64
// bytes, and the Windows ones of 40, 52, 56, 108 and 124 bytes; palettes of 1, 2, 4 and 8 bits
// (short ones too: an index beyond the palette draws black), RLE8 and RLE4 with their deltas and
// early ends (the pixels they leave out take the first colour), 16 and 32 bits with bit fields of
// any widths (an alpha mask is not drawn: bitmaps of the time had no transparency) or without,
// 24 bits, rows from the bottom or from the top, and a file's pixels after a gap. It reads only
// inside the bytes it is given and bounds a picture's size before it holds any of it.

#include <QColor>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// The largest picture a bitmap may declare: far beyond a screen, and 256 MB of pixels.
inline constexpr std::int64_t MaxBitmapSide = 16384;
inline constexpr std::int64_t MaxBitmapPixels = 64ll * 1024 * 1024;

// Fails with 7 when the start of a BMP file (its two headers, or as much of them as `size`
// holds) declares a picture beyond those bounds; says nothing of the rest. So a picture too large
// to hold is refused before the file is read.
void checkBmpSize(const std::uint8_t* start, std::size_t size);

// The picture of a whole BMP file, in RGB32. Fails with 7 for a picture beyond the bounds and
// with 321 for bytes that are no bitmap: no file header, an unknown header or kind, or fewer
// pixels than the header declares.
QImage readBmp(const std::uint8_t* file, std::size_t size);

// Decodes a DIB (an info or core header, its colours, its bits) held in `size` bytes, in RGB32.
// With `colorUsage` 1 the colours are indexes into `palette`. Gives a null image when the bytes
// are no bitmap or one beyond the bounds.
QImage decodeDib(const std::uint8_t* data, std::size_t size, int colorUsage,
                 const std::vector<QColor>& palette);

} // namespace platform

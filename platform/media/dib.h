#pragma once

// Device-independent bitmaps, as metafiles carry them; platform code only.

#include <QColor>
#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// Decodes a DIB (an info or core header, its colours, its bits) held in `size` bytes. With
// `colorUsage` 1 the colours are indexes into `palette`. Gives a null image when the header is
// not one of a bitmap, when the bits it declares lie beyond the bytes, or when the picture would
// be unreasonably large.
// Reads a whole BMP file from memory through Qt's reader. Channels of fewer than 8 bits (the
// 16-bit kinds) are widened so that their top step is full intensity, as the display showed
// them, rather than left a step short. A null image for a file the reader cannot take.
QImage readBmp(const QByteArray& file);

QImage decodeDib(const std::uint8_t* data, std::size_t size, int colorUsage,
                 const std::vector<QColor>& palette);

} // namespace platform

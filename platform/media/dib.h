#pragma once

// Device-independent bitmaps, as metafiles carry them; platform code only.

#include <QColor>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// Decodes a DIB (an info or core header, its colours, its bits) held in `size` bytes. With
// `colorUsage` 1 the colours are indexes into `palette`. Gives a null image when the header is
// not one of a bitmap, when the bits it declares lie beyond the bytes, or when the picture would
// be unreasonably large.
QImage decodeDib(const std::uint8_t* data, std::size_t size, int colorUsage,
                 const std::vector<QColor>& palette);

} // namespace platform

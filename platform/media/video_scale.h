#pragma once

#include <cstdint>

namespace platform {

// Scales 32-bit pixels (0xAARRGGBB, any order of the four bytes: each byte is scaled alone) to
// another size, smoothly: each pixel of the result mixes the four source pixels around its
// middle. FFmpeg's scaler is fast for YUV pictures but slow for RGB ones, which the codecs of
// the time give; this one is as fast for those. Strides are in bytes.
void scaleBilinear(const std::uint32_t* source, int sourceStride, int sourceWidth, int sourceHeight,
                   std::uint32_t* target, int targetStride, int targetWidth, int targetHeight);

} // namespace platform

#include "platform/media/video_scale.h"

#include <algorithm>
#include <array>
#include <vector>

namespace platform {
namespace {

// Where a row or column of the result takes its source from: the first of the two source pixels
// and the weight of the second, in 256ths. Pixel middles lie on each other: position i of the
// result is (i + 0.5) * source / target - 0.5 of the source.
struct Tap {
    int at;
    std::uint32_t weight;
};

std::vector<Tap> taps(int source, int target) {
    std::vector<Tap> out(static_cast<std::size_t>(target));
    for (int i = 0; i < target; ++i) {
        const long long fixed = ((2LL * i + 1) * source * 256) / (2LL * target) - 128;
        const long long clamped = std::clamp<long long>(fixed, 0, (source - 1) * 256LL);
        const int at = int(clamped >> 8);
        out[static_cast<std::size_t>(i)] = {at, at + 1 < source ? std::uint32_t(clamped & 255) : 0};
    }
    return out;
}

// The mix of two pixels, two bytes at a time in each half of a 32-bit word.
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    const std::uint32_t even = ((a & 0x00FF00FFu) * (256 - w) + (b & 0x00FF00FFu) * w) >> 8;
    const std::uint32_t odd = ((a >> 8) & 0x00FF00FFu) * (256 - w) + ((b >> 8) & 0x00FF00FFu) * w;
    return (even & 0x00FF00FFu) | (odd & 0xFF00FF00u);
}

// One source row at the new width.
void scaleRow(const std::uint32_t* in, int width, const std::vector<Tap>& columns,
              std::uint32_t* out) {
    const int target = int(columns.size());
    if (target == 2 * width) {
        // Twice the width, the usual zoom: each pixel gives two, a quarter towards either
        // neighbour.
        for (int x = 0; x < width; ++x) {
            const std::uint32_t left = in[std::max(x - 1, 0)];
            const std::uint32_t right = in[std::min(x + 1, width - 1)];
            out[2 * x] = mix(in[x], left, 64);
            out[2 * x + 1] = mix(in[x], right, 64);
        }
        return;
    }
    for (int x = 0; x < target; ++x) {
        const Tap c = columns[static_cast<std::size_t>(x)];
        out[x] = c.weight == 0 ? in[c.at] : mix(in[c.at], in[c.at + 1], c.weight);
    }
}

// Two rows mixed byte by byte, a loop the compiler turns into vector instructions.
void mixRows(const std::uint8_t* upper, const std::uint8_t* lower, std::uint32_t weight,
             std::uint8_t* out, std::size_t bytes) {
    const std::uint16_t w = std::uint16_t(weight);
    const std::uint16_t keep = std::uint16_t(256 - weight);
    for (std::size_t i = 0; i < bytes; ++i) {
        out[i] = std::uint8_t((upper[i] * keep + lower[i] * w) >> 8);
    }
}

} // namespace

void scaleBilinear(const std::uint32_t* source, int sourceStride, int sourceWidth, int sourceHeight,
                   std::uint32_t* target, int targetStride, int targetWidth, int targetHeight) {
    if (sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 || targetHeight <= 0) {
        return;
    }
    const std::vector<Tap> columns = taps(sourceWidth, targetWidth);
    const std::vector<Tap> rows = taps(sourceHeight, targetHeight);
    // The last two source rows at the new width, by their number.
    std::array<std::vector<std::uint32_t>, 2> scaled;
    std::array<int, 2> scaledFor{-1, -1};
    for (auto& row : scaled) {
        row.resize(static_cast<std::size_t>(targetWidth));
    }
    const auto scaledRow = [&](int y) -> const std::uint32_t* {
        const std::size_t slot = static_cast<std::size_t>(y & 1);
        if (scaledFor[slot] != y) {
            const auto* in = reinterpret_cast<const std::uint32_t*>(
                reinterpret_cast<const std::uint8_t*>(source) +
                std::size_t(y) * std::size_t(sourceStride));
            scaleRow(in, sourceWidth, columns, scaled[slot].data());
            scaledFor[slot] = y;
        }
        return scaled[slot].data();
    };
    const std::size_t bytes = std::size_t(targetWidth) * 4;
    for (int y = 0; y < targetHeight; ++y) {
        const Tap row = rows[static_cast<std::size_t>(y)];
        auto* out =
            reinterpret_cast<std::uint8_t*>(target) + std::size_t(y) * std::size_t(targetStride);
        const auto* upper = reinterpret_cast<const std::uint8_t*>(scaledRow(row.at));
        if (row.weight == 0) {
            std::copy_n(upper, bytes, out);
            continue;
        }
        const auto* lower = reinterpret_cast<const std::uint8_t*>(scaledRow(row.at + 1));
        mixRows(upper, lower, row.weight, out, bytes);
    }
}

} // namespace platform

// Evening over the sea: a bitmap of 24 bits, 1280 x 960. The sun sets to the right; the sky above
// the middle stays a deep violet with no star in it, where the show writes its pale gold text.

#include "demo/paint.h"
#include "demo/slides.h"
#include "fixtures/bmp_writer.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace demo {

namespace {

constexpr int W = 1280, H = 960;
constexpr double Horizon = 700;
constexpr double SunX = 960, SunY = 714, SunRadius = 46;

// Light of the sun on the sky, falling off with the distance from it.
double glow(double x, double y) {
    const double d = std::hypot(x - SunX, (y - SunY) * 1.6);
    return 0.9 * std::exp(-d / 70.0) + 0.35 * std::exp(-d / 260.0);
}

// Sparse stars in the top of the sky, fixed by a hash of the place.
double star(int x, int y) {
    if (y > 300) {
        return 0;
    }
    const std::uint32_t h = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u;
    if (h % 2600 != 0) {
        return 0;
    }
    return (0.4 + 0.6 * ((h >> 12) % 100) / 100.0) * (1 - y / 300.0);
}

// A gull as two arcs, its wings spread: how much of it covers a pixel.
double gull(double x, double y, double cx, double cy, double span) {
    const double dx = (x - cx) / span;
    if (std::abs(dx) > 1) {
        return 0;
    }
    const double wing = cy - span * 0.35 * (std::abs(dx) - dx * dx) * 2.2;
    return smoothstep(2.6, 0.8, std::abs(y - wing));
}

std::uint32_t dusk(int px, int py) {
    const double x = px + 0.5, y = py + 0.5;
    Colour c;
    if (y < Horizon) {
        // The warm colours keep to the last fifth above the sea.
        const double v = std::pow(y / Horizon, 3.4);
        c = ramp({hex(0x0E0A2E), hex(0x24124A), hex(0x3E1A5A), hex(0x9A3A5A), hex(0xF08A44),
                  hex(0xFFD890)},
                 v);
        c = c + hex(0xFFB060) * glow(x, y);
        const double d = std::hypot(x - SunX, y - SunY);
        if (d < SunRadius) {
            c = mix(c, hex(0xFFF2C8), smoothstep(SunRadius, SunRadius - 1.5, d));
        }
        c = c + Colour{1, 1, 1} * star(px, py);
        const double birds = std::max(gull(x, y, 1040, 380, 26), gull(x, y, 1110, 350, 18));
        c = mix(c, hex(0x1A0C24), birds);
    } else {
        const double depth = (y - Horizon) / (H - Horizon);
        c = mix(hex(0x3A1E4A), hex(0x080818), std::pow(depth, 0.7));
        // The sun's path: broken light on the waves, wider toward the viewer.
        const double path = std::exp(-std::pow((x - SunX) / (20 + 260 * depth), 2));
        // Waves crowd together toward the horizon, and bend.
        const double waves =
            0.5 + 0.5 * std::sin(14 / (depth + 0.04) + 2.2 * std::sin(x * 0.011 + depth * 7) +
                                 0.8 * std::sin(x * 0.047 - depth * 23));
        c = c + hex(0xF8A050) * (path * std::pow(waves, 3) * (1.1 - depth * 0.7));
        c = c + hex(0x40204A) * (0.15 * (1 - depth) * waves);
    }
    return packed(c);
}

} // namespace

std::string duskBmp() {
    return fixtures::writeBmp(fixtures::BmpKind::Rgb24, W, H, dusk);
}

} // namespace demo

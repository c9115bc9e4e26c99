#include "demo/slides.h"

#include "demo/paint.h"
#include "fixtures/bmp_writer.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace demo {

namespace {

// A dusk over the sea: sky, sun and its path on the water, 24 bits.
std::uint32_t dusk(int x, int y) {
    constexpr int W = 480, H = 320, Horizon = 200;
    Colour c;
    if (y < Horizon) {
        c = ramp({hex(0x1A1046), hex(0x7A2E6A), hex(0xF07A3A), hex(0xFFD27A)}, y / double(Horizon));
        const double d = std::hypot(x - W / 2.0, y - 170.0);
        c = c + hex(0xFFE8A0) * (std::exp(-d * d / 900.0) + 0.25 * std::exp(-d / 60.0));
    } else {
        const double depth = (y - Horizon) / double(H - Horizon);
        c = mix(hex(0x3A2250), hex(0x0A0A24), depth);
        const double path = std::exp(-std::pow((x - W / 2.0) / (30 + 120 * depth), 2));
        const double ripple = 0.5 + 0.5 * std::sin(y * 1.7 + std::sin(x * 0.15) * 2);
        c = c + hex(0xF0A050) * (path * ripple * (1 - depth * 0.6));
    }
    return packed(c);
}

} // namespace

std::string duskBmp() {
    return fixtures::writeBmp(fixtures::BmpKind::Rgb24, 480, 320, dusk);
}

} // namespace demo

#include "demo/slides.h"

#include "demo/paint.h"
#include "fixtures/bmp_writer.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace demo {

namespace {

// Rings of colour, in a palette of 256, as a paint program of the time saved them.
std::uint32_t rings(int x, int y) {
    const double d = std::hypot(x - 160.0, y - 120.0);
    const int band = int(d / 6) % 16;
    const Colour c =
        ramp({hex(0x103060), hex(0x30A0C0), hex(0xF0F0B0), hex(0xC04030)}, band / 15.0);
    return packed(c);
}

} // namespace

std::string ringsBmp() {
    return fixtures::writeBmp(fixtures::BmpKind::Rle8, 320, 240, rings);
}

} // namespace demo

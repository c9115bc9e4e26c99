// Orbits: shaded planets circling a glowing sun, under the program's name.

#include "demo/animations.h"
#include "demo/paint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace demo {

namespace {

using fixtures::FlicFrame;
using fixtures::Rgb;

constexpr int Width = AnimationWidth;
constexpr int Height = AnimationHeight;
constexpr int FrameCount = AnimationFrames;

// Palette: 1-64 one ramp for the sky, the sun's glow and the sun, 65-192 four planets of 32
// shades, 193-208 the ring, 209-224 the name, 225 its shadow, 230-245 stars, 246-249 stars that
// twinkle.
constexpr int Sky = 1;
constexpr int SkyLevels = 64;
constexpr int Planets = 65;
constexpr int Shades = 32;
constexpr int Ring = 193;
constexpr int RingShades = 16;
constexpr int Title = 209;
constexpr int TitleShades = 16;
constexpr int Shadow = 225;
constexpr int Stars = 230;
constexpr int StarLevels = 16;
constexpr int Twinkling = 246;

constexpr double CentreX = 160, CentreY = 86;
constexpr double SunRadius = 15;
constexpr double Tilt = 0.30; // sine of the angle the orbits are seen at

struct Planet {
    double radius; // of its orbit
    double size;   // of the planet
    // A whole number, so that each planet is back at its start when the animation loops.
    int turns;     // around the sun in one pass
    double start;  // angle at the first frame
    Colour lit, dark;
    double bands; // how strongly its cloud bands show
    bool ring;
};

// The place in this list chooses the palette block: planet n takes 32 entries from 65 + 32n, so
// the third starts at 129. A fifth would run into the ring's entries at 193.
const std::array<Planet, 4> PlanetList{{
    {40, 5.5, 3, 0.6, hex(0xE07848), hex(0x1A0A10), 0.0, false},
    {72, 8.5, 2, 2.4, hex(0x58B8F0), hex(0x08122A), 0.25, false},
    {110, 10.5, 1, 4.1, hex(0xE8D090), hex(0x1A1208), 0.35, true},
    {146, 7.0, 1, 0.9, hex(0xB0A0FF), hex(0x0C0A24), 0.15, false},
}};

// 5 x 7 glyphs of the letters the name needs, one row a string, top row first.
struct Glyph {
    char letter;
    std::array<const char*, 7> rows;
};

constexpr std::array<Glyph, 6> Font{{
    {'s', {".....", ".....", ".####", "#....", ".###.", "....#", "####."}},
    {'n', {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
    {'u', {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"}},
    {'v', {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."}},
    {'k', {"#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#."}},
}};

// A letter of Name that Font lacks ends in the throw, so a changed name needs its glyphs added
// first.
const Glyph& glyph(char c) {
    for (const Glyph& g : Font) {
        if (g.letter == c) {
            return g;
        }
    }
    throw std::logic_error("no glyph for a letter of the title");
}

constexpr const char* Name = "ssnuvok";
constexpr int Scale = 3;
// Five columns of dots and one blank, 18 pixels a letter. The title's width drops the last blank:
// 7 * 18 - 3 = 123.
constexpr int Advance = 6 * Scale;
constexpr int TitleWidth = 7 * Advance - Scale;
constexpr int TitleX = (Width - TitleWidth) / 2;
constexpr int TitleY = 170;

// Whether the name covers a pixel.
bool titleAt(int x, int y) {
    // The bounds come first, as a negative offset would index outside Name. Pixels 15 to 17 of
    // each advance are the gap between letters. For gx = 40, gy = 10: letter 40 / 18 = 2, the 'n',
    // column 4 / 3 = 1, row 10 / 3 = 3, which holds '#'.
    const int gx = x - TitleX, gy = y - TitleY;
    if (gx < 0 || gy < 0 || gx >= 7 * Advance || gy >= 7 * Scale || gx % Advance >= 5 * Scale) {
        return false;
    }
    return glyph(Name[gx / Advance]).rows[gy / Scale][(gx % Advance) / Scale] == '#';
}

const std::vector<Colour> SkyRamp = {hex(0x020108), hex(0x0C0826), hex(0x1E1248),
                                     hex(0x3C1C5E), hex(0x7A2E58), hex(0xC8583A),
                                     hex(0xF0A050), hex(0xFFE6A0), hex(0xFFFFF4)};

// The still picture behind the planets: sky, nebula, glow, sun, paths and stars.
std::vector<std::uint8_t> backdrop() {
    // The layers go on in a fixed order: sky and sun, stars, paths, then the name over its shadow.
    // The paths tell sky from stars by palette index, so they must come after both.
    std::vector<std::uint8_t> px(static_cast<std::size_t>(Width) * Height);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            const double dx = x + 0.5 - CentreX, dy = y + 0.5 - CentreY;
            const double r = std::sqrt(dx * dx + dy * dy);
            double v;
            if (r <= SunRadius) {
                // Falls from 1.0 at the sun's middle to 0.84 at its rim. Just outside, sky, cloud
                // and glow reach at most 0.13 + 0.09 + 0.58 = 0.80, so the disc keeps its edge.
                v = 0.84 + 0.16 * std::sqrt(1 - (r / SunRadius) * (r / SunRadius));
            } else {
                const double sky = 0.13 - 0.10 * y / Height;
                // A faint band of cloud across the sky, made of a few crossing waves.
                const double band = std::exp(-std::pow((y - 0.45 * x - 20) / 38.0, 2));
                const double cloud = band *
                                     (0.5 + 0.25 * std::sin(x / 13.0 + y / 7.0) +
                                      0.25 * std::sin(x / 5.3 - y / 9.1 + 1.0)) *
                                     0.09;
                const double glow = 0.42 * std::exp(-(r - SunRadius) / 9.0) +
                                    0.16 * std::exp(-(r - SunRadius) / 38.0);
                v = sky + cloud + glow;
            }
            // The threshold varies with the pixel's place, which dithers the steps between the 64
            // levels. The result must stay below SkyLevels, or the pixel would take a planet's
            // colour.
            px[static_cast<std::size_t>(y) * Width + x] =
                static_cast<std::uint8_t>(Sky + quantise(v, SkyLevels, threshold(x, y)));
        }
    }
    Random random(11);
    for (int n = 0; n < 160; ++n) {
        const int x = static_cast<int>(random.next() * Width);
        const int y = static_cast<int>(random.next() * Height);
        const double dx = x - CentreX, dy = y - CentreY;
        if (dx * dx + dy * dy < 55 * 55) {
            continue; // lost in the glow
        }
        // Squaring favours faint stars: 0.5 becomes 0.25. The number is drawn for twinkling stars
        // too, although they don't use it.
        const double bright = std::pow(random.next(), 2.0);
        // Every eleventh try twinkles, and n % 4 spreads these over the four entries: n = 0, 11,
        // 22, 33 give 246, 249, 248, 247.
        px[static_cast<std::size_t>(y) * Width + x] = static_cast<std::uint8_t>(
            n % 11 == 0 ? Twinkling + n % 4 : Stars + quantise(bright, StarLevels, 0.5));
    }
    for (const Planet& p : PlanetList) {
        // About one dot for every 3 pixels of the untilted circle: radius 40 gives 83 dots.
        const int dots = static_cast<int>(p.radius * Tau / 3.0);
        for (int d = 0; d < dots; ++d) {
            const double a = Tau * d / dots;
            const int x = static_cast<int>(CentreX + p.radius * std::cos(a));
            const int y = static_cast<int>(CentreY + p.radius * Tilt * std::sin(a));
            // A path lightens the sky it crosses, so that it fades out in the sun's glow.
            std::uint8_t& pixel = px[static_cast<std::size_t>(y) * Width + x];
            // Only sky indices are raised, so stars under a path stay as they are. The cap at 64
            // keeps a bright pixel from stepping into the first planet's shades.
            if (pixel >= Sky && pixel < Sky + SkyLevels) {
                pixel = static_cast<std::uint8_t>(std::min(Sky + SkyLevels - 1, pixel + 6));
            }
        }
    }
    // The shadow is the name moved one pixel right and down, hence the extra row and column. It
    // goes on first, so that the letters cover it where they overlap.
    for (int y = TitleY; y < TitleY + 7 * Scale + 1; ++y) {
        for (int x = TitleX; x < TitleX + TitleWidth + 1; ++x) {
            if (titleAt(x - 1, y - 1)) {
                px[static_cast<std::size_t>(y) * Width + x] = Shadow;
            }
        }
    }
    for (int y = TitleY; y < TitleY + 7 * Scale; ++y) {
        for (int x = TitleX; x < TitleX + TitleWidth; ++x) {
            if (titleAt(x, y)) {
                // The entry depends on the column alone, which lets the palette move a gleam
                // through the letters without touching a pixel: column 61 gives 61 * 16 / 123 = 7,
                // entry 216.
                px[static_cast<std::size_t>(y) * Width + x] = static_cast<std::uint8_t>(
                    Title + std::min(TitleShades - 1, (x - TitleX) * TitleShades / TitleWidth));
            }
        }
    }
    return px;
}

// The colours at time t, where a pass runs from 0 to 1. The sun, the stars and the name change
// through these entries alone, as their pixels are the same in each frame. Each motion here
// repeats after a whole pass, so the loop closes.
std::array<Rgb, 256> palette(double t) {
    std::array<Rgb, 256> p{};
    // The sun breathes: the hot end of the ramp brightens and dims a little.
    const double pulse = 1 + 0.07 * std::sin(Tau * 3 * t);
    for (int i = 0; i < SkyLevels; ++i) {
        const double v = i / double(SkyLevels - 1);
        // Only the ramp above 0.45 pulses, and smoothstep brings the change in gradually, so the
        // dark sky holds still and no step shows in the glow.
        const double k = v > 0.45 ? 1 + (pulse - 1) * smoothstep(0.45, 0.8, v) : 1;
        p[Sky + i] = toRgb(ramp(SkyRamp, v) * k);
    }
    for (std::size_t n = 0; n < PlanetList.size(); ++n) {
        const Planet& planet = PlanetList[n];
        for (int s = 0; s < Shades; ++s) {
            const double v = s / double(Shades - 1);
            // The full lit colour is reached at v = 0.87, which leaves the top few shades for a
            // highlight mixed halfway to near white.
            Colour c = mix(planet.dark, planet.lit, std::min(1.0, v * 1.15));
            c = mix(c, Colour{1, 1, 0.95}, smoothstep(0.85, 1.0, v) * 0.5);
            p[Planets + n * Shades + s] = toRgb(c);
        }
    }
    for (int s = 0; s < RingShades; ++s) {
        p[Ring + s] = toRgb(mix(hex(0x281E14), hex(0xD8C8A8), s / double(RingShades - 1)));
    }
    // A gleam runs along the name once a pass.
    for (int s = 0; s < TitleShades; ++s) {
        const double at = s / double(TitleShades - 1);
        // Distance to the gleam on a circle 1.6 name widths long, which t = 0 to 1 goes round
        // exactly once. The 10 keeps fmod's argument positive. At t = 0.5 the gleam is at 0.1 of
        // the name: 0.1 - 0.5 + 10 = 9.6, six times round, so d = 0. The next line takes the
        // shorter way round.
        double d = std::fmod(at - (t * 1.6 - 0.3) + 10, 1.6);
        d = std::min(d, 1.6 - d);
        const double gleam = std::exp(-d * d / 0.012);
        p[Title + s] = toRgb(mix(hex(0x9C94D8), hex(0xFFF4D0), gleam));
    }
    p[Shadow] = toRgb(hex(0x06040E));
    for (int s = 0; s < StarLevels; ++s) {
        p[Stars + s] = toRgb(mix(hex(0x282838), hex(0xF0F0FF), s / double(StarLevels - 1)));
    }
    for (int i = 0; i < 4; ++i) {
        // Entry i swings i + 3 whole times a pass, so the four twinkle at different rates and
        // still meet the loop.
        const double b = 0.5 + 0.5 * std::sin(Tau * ((i + 3) * t) + i * 2.3);
        p[Twinkling + i] = toRgb(mix(hex(0x383848), hex(0xFFFFFF), b));
    }
    return p;
}

struct Placed {
    std::size_t index;
    double x, y, z; // place relative to the sun: x right, y up, z toward the viewer
    double size;
};

void drawPlanet(FlicFrame& f, const Placed& at) {
    const Planet& planet = PlanetList[at.index];
    const double sx = CentreX + at.x, sy = CentreY - at.y;
    const double len = std::sqrt(at.x * at.x + at.y * at.y + at.z * at.z);
    // Unit vector from the planet to the sun, which is the origin of these places and the only
    // light. The length equals the orbit's radius, so it is not zero for the planets listed.
    const double lx = -at.x / len, ly = -at.y / len, lz = -at.z / len;
    const double r = at.size;
    // Must cover the ring's outer edge at 2.25 radii, or the loops below would cut it off.
    const double reach = planet.ring ? r * 2.3 : r;
    const int base = Planets + static_cast<int>(at.index) * Shades;
    // The sun is already part of the backdrop, so a planet behind it has to leave out the pixels
    // inside the disc.
    auto hiddenBySun = [&](int x, int y) {
        const double dx = x + 0.5 - CentreX, dy = y + 0.5 - CentreY;
        return at.z < 0 && dx * dx + dy * dy <= SunRadius * SunRadius;
    };
    // The extra pixel on each side makes up for the casts cutting off fractions. Pixels outside
    // the picture are skipped one by one, so a planet may overlap the border.
    for (int y = static_cast<int>(sy - reach) - 1; y <= static_cast<int>(sy + reach) + 1; ++y) {
        for (int x = static_cast<int>(sx - reach) - 1; x <= static_cast<int>(sx + reach) + 1; ++x) {
            if (x < 0 || y < 0 || x >= Width || y >= Height || hiddenBySun(x, y)) {
                continue;
            }
            const double dx = x + 0.5 - sx, dy = y + 0.5 - sy;
            const double d2 = (dx * dx + dy * dy) / (r * r);
            std::uint8_t& pixel = f.pixels[static_cast<std::size_t>(y) * Width + x];
            // The ring lies in the plane of the orbit: its near half passes in front of the
            // planet, its far half behind.
            bool ringHere = false;
            double ringShade = 0;
            if (planet.ring) {
                // Dividing dy by Tilt turns the ring's ellipse back into a circle, measured in
                // planet radii. With r = 10, a pixel 5 below the middle has rho = 1.67 and is
                // drawn over the planet. One 5 above has the same rho, but d2 = 0.25 and dy < 0,
                // so the planet hides it.
                const double rho = std::sqrt(dx * dx + (dy / Tilt) * (dy / Tilt)) / r;
                if (rho > 1.45 && rho < 2.25 && (dy > 0 || d2 > 1)) {
                    const double gaps = 0.75 + 0.25 * std::sin(rho * 19.0);
                    const double side = 0.55 + 0.45 * std::max(0.0, -lz * 0.3 + 0.7);
                    // Fine ripples from the sine, and one dark division between 1.92 and 1.99
                    // radii.
                    ringShade = gaps * side * (rho > 1.92 && rho < 1.99 ? 0.35 : 1.0);
                    ringHere = true;
                }
            }
            if (ringHere) {
                pixel = static_cast<std::uint8_t>(Ring + quantise(ringShade, RingShades, 0.5));
                continue;
            }
            if (d2 > 1) {
                continue;
            }
            // The surface normal of a sphere. Rows count downward while y points up, hence the
            // minus. The d2 test above keeps the root real.
            const double nx = dx / r, ny = -dy / r, nz = std::sqrt(1 - d2);
            const double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
            const double bands = 1 - planet.bands * (0.5 + 0.5 * std::sin(ny * 9.0 + at.index));
            const double edge = 0.75 + 0.25 * nz; // a softer rim against the dark
            // The 0.12 keeps the night side from going fully dark, and no factor exceeds 1, so v
            // stays within the planet's shades.
            const double v = (0.12 + 0.88 * std::pow(diffuse, 0.8)) * bands * edge;
            pixel = static_cast<std::uint8_t>(base + quantise(v, Shades, 0.5));
        }
    }
}

} // namespace

// The backdrop is worked out once and copied into each frame, so planets are painted on a clean
// picture and need no erasing. t stops short of 1, because that frame would repeat the first.
std::vector<FlicFrame> orbitsFrames() {
    const std::vector<std::uint8_t> still = backdrop();
    std::vector<FlicFrame> out;
    const double cosTilt = std::sqrt(1 - Tilt * Tilt);
    for (int n = 0; n < FrameCount; ++n) {
        const double t = n / double(FrameCount);
        FlicFrame f = blankFrame();
        f.pixels = still;
        f.palette = palette(t);
        std::vector<Placed> placed;
        for (std::size_t i = 0; i < PlanetList.size(); ++i) {
            const Planet& p = PlanetList[i];
            const double a = p.start + Tau * p.turns * t;
            // With cosTilt here and Tilt in y, the place stays exactly p.radius from the sun. A
            // positive sine means nearer, lower on the screen and up to 12% larger.
            const double z = p.radius * std::sin(a) * cosTilt;
            placed.push_back({i, p.radius * std::cos(a), -p.radius * std::sin(a) * Tilt, z,
                              p.size * (1 + 0.12 * std::sin(a))});
        }
        // Farthest first, so that nearer planets paint over those behind them.
        std::sort(placed.begin(), placed.end(),
                  [](const Placed& a, const Placed& b) { return a.z < b.z; });
        for (const Placed& p : placed) {
            drawPlanet(f, p);
        }
        out.push_back(std::move(f));
    }
    return out;
}

} // namespace demo

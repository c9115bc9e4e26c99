// ssnuvok_make_demo <prefix folder>: lays the built-in demo into the emulated machine in that
// prefix: two animations and a chime in C:\DEMO, and settings that play them; with --slides, also
// pictures in C:\SLIDES and settings that show them; with --video, also a video with its own
// sound, and settings that play it.

#include "demo/video_demo.h"
#include "platform/dos/machine.h"
#include "store/overlay_table.h"
#include "store/settings.h"
#include "fixtures/bmp_writer.h"
#include "fixtures/flic_writer.h"
#include "fixtures/wav_writer.h"
#include "fixtures/wmf_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using fixtures::FlicFrame;
using fixtures::Rgb;

constexpr int Width = 320;
constexpr int Height = 200;
// 105 frames: 7 s at 15 frames a second. Every motion below turns a whole number of times in
// that span, so that the ring frame leads from the last picture straight back to the first.
constexpr int FrameCount = 105;
constexpr double Tau = 6.283185307179586;

struct Colour {
    double r = 0, g = 0, b = 0;
};

Colour operator+(Colour a, Colour b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}

Colour operator*(Colour a, double k) {
    return {a.r * k, a.g * k, a.b * k};
}

Colour hex(unsigned rgb) {
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}

Colour mix(Colour a, Colour b, double t) {
    return a * (1 - t) + b * t;
}

double smoothstep(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Light adds up past white; the excess bleaches the colour toward white instead of clipping one
// component, which would shift the hue.
Rgb toRgb(Colour c) {
    const double peak = std::max({c.r, c.g, c.b});
    if (peak > 1) {
        const double over = std::min(1.0, (peak - 1) * 0.6);
        c = mix(c * (1 / peak), Colour{1, 1, 1}, over);
    }
    auto byte = [](double v) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    return {byte(c.r), byte(c.g), byte(c.b)};
}

// A colour ramp through evenly given stops.
Colour ramp(const std::vector<Colour>& stops, double v) {
    v = std::clamp(v, 0.0, 1.0) * static_cast<double>(stops.size() - 1);
    const auto i = std::min(static_cast<std::size_t>(v), stops.size() - 2);
    return mix(stops[i], stops[i + 1], v - static_cast<double>(i));
}

// An ordered threshold for quantising still parts of a picture: gradients in a few palette
// entries then show no bands, and since the pattern never moves it costs nothing in the deltas.
double threshold(int x, int y) {
    static constexpr int Bayer[4][4] = {
        {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (Bayer[y & 3][x & 3] + 0.5) / 16.0;
}

int quantise(double v, int levels, double t) {
    return std::clamp(static_cast<int>(v * (levels - 1) + t), 0, levels - 1);
}

// A small repeatable generator, so that the demo is the same on every run.
class Random {
public:
    explicit Random(std::uint32_t seed) : state_(seed) {}
    double next() {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) / 16777216.0;
    }

private:
    std::uint32_t state_;
};

FlicFrame blankFrame() {
    FlicFrame f;
    f.width = Width;
    f.height = Height;
    f.pixels.assign(static_cast<std::size_t>(Width) * Height, 0);
    return f;
}

// ---------------------------------------------------------------------------------------------
// Aurora: curtains of light over a mountain ridge under a starry sky.

namespace aurora {

// Palette: 0 the near ground, 1-8 the far range from its lit tops down, 16-27 stars, 28-31
// stars that twinkle, 48-247 the sky with the aurora: 10 height zones by 20 light levels.
constexpr int FarRange = 1;
constexpr int FarShades = 8;
constexpr int Stars = 16;
constexpr int StarLevels = 12;
constexpr int Twinkling = 28;
constexpr int SkyBase = 48;
constexpr int Zones = 10;
constexpr int Levels = 20;
constexpr double Gamma = 1.7;  // light levels lie closer together where the glow is faint
constexpr int SkyBottom = 165; // the zones spread over the rows above this

// The far range: peaks with straight flanks, roughened a little.
double farRange(int x) {
    struct Peak {
        double x, top, slope;
    };
    static constexpr std::array<Peak, 7> Peaks{{{20, 150, 0.55},
                                                {72, 133, 0.42},
                                                {122, 151, 0.50},
                                                {178, 139, 0.58},
                                                {238, 124, 0.47},
                                                {292, 143, 0.44},
                                                {336, 150, 0.50}}};
    double top = 1e9;
    for (const Peak& p : Peaks) {
        top = std::min(top, p.top + std::abs(x - p.x) * p.slope);
    }
    return std::min(top, 168.0) + 1.3 * std::sin(x / 3.7) + 0.9 * std::sin(x / 7.9 + 1);
}

double nearGround(int x) {
    return 174 + 7 * std::sin(x / 57.0 + 4.0) + 3 * std::sin(x / 19.0) +
           1.2 * std::sin(x / 5.1 + 1);
}

// The top of the firs at column x; far below the picture where none stands.
double firs(int x) {
    static constexpr std::array<std::pair<int, int>, 13> Trees{{{18, 13},
                                                                {27, 9},
                                                                {61, 16},
                                                                {70, 11},
                                                                {77, 8},
                                                                {140, 12},
                                                                {149, 17},
                                                                {158, 10},
                                                                {201, 9},
                                                                {262, 14},
                                                                {271, 19},
                                                                {281, 12},
                                                                {305, 10}}};
    double top = 1e9;
    for (auto [x0, height] : Trees) {
        const double half = height / 3.2;
        const double dx = std::abs(x - x0);
        if (dx > half) {
            continue;
        }
        // Tiers of branches make the outline ragged.
        const double tier = std::fmod(dx * 2.3 + x0, 3.0) * 0.6;
        top = std::min(top, nearGround(x0) - height + (dx / half) * height * 0.85 + tier);
    }
    return top;
}

// A curtain of light: a folded lower edge running across the sky, rays rising from it.
struct Curtain {
    double left, right; // row of its lower edge at the two sides of the picture
    double fold;        // height of its folds
    double reach;       // how far its glow rises
    double strength;
    double centre, span; // where along the sky it shines, and how far it stretches
    double phase;
};

constexpr std::array<Curtain, 3> Curtains{{
    {128, 98, 9, 36, 1.00, 150, 150, 0.0},
    {74, 110, 7, 28, 0.75, 225, 90, 2.1},
    {60, 50, 5, 22, 0.45, 85, 80, 4.4},
}};

struct Scene {
    std::vector<std::uint8_t> ground; // 0 sky, 1 the far range, 2 the near ground
    std::vector<int> zone;            // height zone of each sky pixel, dither included
    std::vector<int> star;            // star palette entry, or -1
};

Scene scene() {
    Scene s;
    s.ground.assign(static_cast<std::size_t>(Width) * Height, 0);
    s.zone.assign(s.ground.size(), 0);
    s.star.assign(s.ground.size(), -1);
    for (int x = 0; x < Width; ++x) {
        const double far = farRange(x);
        const double nearTop = std::min(nearGround(x), firs(x));
        for (int y = 0; y < Height; ++y) {
            const std::size_t i = static_cast<std::size_t>(y) * Width + x;
            s.ground[i] = y >= nearTop ? 2 : y >= far ? 1 : 0;
            const double h = std::min(1.0, y / static_cast<double>(SkyBottom));
            s.zone[i] = quantise(h, Zones, threshold(x, y));
        }
    }
    Random random(7);
    for (int n = 0; n < 170; ++n) {
        const int x = static_cast<int>(random.next() * Width);
        const int y = static_cast<int>(std::pow(random.next(), 1.3) * 150);
        const std::size_t i = static_cast<std::size_t>(y) * Width + x;
        if (s.ground[i] != 0) {
            continue;
        }
        const double bright = std::pow(random.next(), 2.2);
        s.star[i] = n % 9 == 0 ? Twinkling + n % 4 : Stars + quantise(bright, StarLevels, 0.5);
    }
    return s;
}

Colour skyColour(double h) {
    return mix(hex(0x02030B), hex(0x0C1D36), std::pow(h, 1.6));
}

// The hue of the glow at a height (0 top, 1 bottom of the sky): violet high up, green low down.
Colour glowColour(double h, double t) {
    const double shift = 0.06 * std::sin(Tau * t);
    const Colour high = hex(0xC84AC0);
    const Colour mid = hex(0x30C0B8);
    const Colour low = hex(0x38FF80);
    const double k = smoothstep(0.12 + shift, 0.75 + shift, h);
    return k < 0.5 ? mix(high, mid, k * 2) : mix(mid, low, k * 2 - 1);
}

std::array<Rgb, 256> palette(double t) {
    std::array<Rgb, 256> p{};
    const double gain = 0.92 + 0.08 * std::sin(Tau * 2 * t + 0.5);
    p[0] = toRgb(hex(0x020306));
    // The tops of the far range catch the aurora's light.
    for (int i = 0; i < FarShades; ++i) {
        const double depth = i / double(FarShades - 1);
        const Colour rock = mix(hex(0x0E1A2A), hex(0x060A12), std::sqrt(depth));
        p[FarRange + i] = toRgb(rock + hex(0x072620) * (gain * std::pow(1 - depth, 1.6)));
    }
    for (int i = 0; i < StarLevels; ++i) {
        p[Stars + i] = toRgb(mix(hex(0x303848), hex(0xF4F6FF), i / double(StarLevels - 1)));
    }
    for (int i = 0; i < 4; ++i) {
        const double b = 0.55 + 0.45 * std::sin(Tau * ((i + 2) * t) + i * 1.7);
        p[Twinkling + i] = toRgb(mix(hex(0x404858), hex(0xFFFFFF), b));
    }
    for (int z = 0; z < Zones; ++z) {
        const double h = z / double(Zones - 1);
        for (int l = 0; l < Levels; ++l) {
            const double light = std::pow(l / double(Levels - 1), Gamma) * gain;
            p[SkyBase + z * Levels + l] = toRgb(skyColour(h) + glowColour(h, t) * (1.25 * light));
        }
    }
    return p;
}

FlicFrame frame(const Scene& s, int n) {
    const double t = n / double(FrameCount);
    FlicFrame f = blankFrame();
    f.palette = palette(t);
    struct Column {
        double edge, light, reach;
    };
    std::array<std::vector<Column>, Curtains.size()> columns;
    for (std::size_t c = 0; c < Curtains.size(); ++c) {
        const Curtain& k = Curtains[c];
        columns[c].resize(Width);
        const double centre = k.centre + 25 * std::sin(Tau * t + k.phase);
        for (int x = 0; x < Width; ++x) {
            const double edge =
                k.left + (k.right - k.left) * x / Width +
                k.fold * (0.65 * std::sin(Tau * x / 150.0 + Tau * t + k.phase) +
                          0.35 * std::sin(Tau * x / 53.0 - Tau * 2 * t + 2 * k.phase));
            const double along = std::exp(-std::pow((x - centre) / k.span, 2));
            // Rays: two drift along the curtain, the finest stays where it is.
            const double rays = 0.6 + 0.4 * (0.5 * std::sin(Tau * x / 23.0 + Tau * t + k.phase) +
                                             0.3 * std::sin(Tau * x / 9.7 - Tau * 2 * t) +
                                             0.2 * std::sin(Tau * x / 4.3 + k.phase));
            columns[c][x] = {edge, k.strength * (0.15 + 0.85 * along) * rays,
                             k.reach * (0.65 + 0.5 * rays)};
        }
    }
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * Width + x;
            if (s.ground[i] == 1) {
                const double depth = (y - farRange(x)) / 36.0;
                f.pixels[i] = static_cast<std::uint8_t>(
                    FarRange + quantise(depth, FarShades, threshold(x, y)));
                continue;
            }
            if (s.ground[i] == 2) {
                f.pixels[i] = 0;
                continue;
            }
            double light = 0;
            for (std::size_t c = 0; c < Curtains.size(); ++c) {
                const Column& col = columns[c][x];
                const double above = col.edge - y;
                const double profile = above < 0 ? std::exp(above / 1.8)
                                                 : std::exp(-above / col.reach) *
                                                       (0.75 + 0.25 * std::exp(-above / 3.0));
                light += col.light * profile;
            }
            light = (1 - std::exp(-1.5 * light)) * smoothstep(6, 60, y);
            const int level = quantise(std::pow(light, 1 / Gamma), Levels, 0.5);
            if (s.star[i] >= 0 && level < 3) {
                f.pixels[i] = static_cast<std::uint8_t>(s.star[i]);
            } else {
                f.pixels[i] = static_cast<std::uint8_t>(SkyBase + s.zone[i] * Levels + level);
            }
        }
    }
    return f;
}

std::vector<FlicFrame> frames() {
    const Scene s = scene();
    std::vector<FlicFrame> out;
    for (int n = 0; n < FrameCount; ++n) {
        out.push_back(frame(s, n));
    }
    return out;
}

} // namespace aurora

// ---------------------------------------------------------------------------------------------
// Orbits: shaded planets circling a glowing sun, under the program's name.

namespace orbits {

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
    int turns;     // around the sun in one pass
    double start;  // angle at the first frame
    Colour lit, dark;
    double bands; // how strongly its cloud bands show
    bool ring;
};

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
constexpr int Advance = 6 * Scale;
constexpr int TitleWidth = 7 * Advance - Scale;
constexpr int TitleX = (Width - TitleWidth) / 2;
constexpr int TitleY = 170;

// Whether the name covers a pixel.
bool titleAt(int x, int y) {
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
    std::vector<std::uint8_t> px(static_cast<std::size_t>(Width) * Height);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            const double dx = x + 0.5 - CentreX, dy = y + 0.5 - CentreY;
            const double r = std::sqrt(dx * dx + dy * dy);
            double v;
            if (r <= SunRadius) {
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
        const double bright = std::pow(random.next(), 2.0);
        px[static_cast<std::size_t>(y) * Width + x] = static_cast<std::uint8_t>(
            n % 11 == 0 ? Twinkling + n % 4 : Stars + quantise(bright, StarLevels, 0.5));
    }
    for (const Planet& p : PlanetList) {
        const int dots = static_cast<int>(p.radius * Tau / 3.0);
        for (int d = 0; d < dots; ++d) {
            const double a = Tau * d / dots;
            const int x = static_cast<int>(CentreX + p.radius * std::cos(a));
            const int y = static_cast<int>(CentreY + p.radius * Tilt * std::sin(a));
            // A path lightens the sky it crosses, so that it fades out in the sun's glow.
            std::uint8_t& pixel = px[static_cast<std::size_t>(y) * Width + x];
            if (pixel >= Sky && pixel < Sky + SkyLevels) {
                pixel = static_cast<std::uint8_t>(std::min(Sky + SkyLevels - 1, pixel + 6));
            }
        }
    }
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
                px[static_cast<std::size_t>(y) * Width + x] = static_cast<std::uint8_t>(
                    Title + std::min(TitleShades - 1, (x - TitleX) * TitleShades / TitleWidth));
            }
        }
    }
    return px;
}

std::array<Rgb, 256> palette(double t) {
    std::array<Rgb, 256> p{};
    // The sun breathes: the hot end of the ramp brightens and dims a little.
    const double pulse = 1 + 0.07 * std::sin(Tau * 3 * t);
    for (int i = 0; i < SkyLevels; ++i) {
        const double v = i / double(SkyLevels - 1);
        const double k = v > 0.45 ? 1 + (pulse - 1) * smoothstep(0.45, 0.8, v) : 1;
        p[Sky + i] = toRgb(ramp(SkyRamp, v) * k);
    }
    for (std::size_t n = 0; n < PlanetList.size(); ++n) {
        const Planet& planet = PlanetList[n];
        for (int s = 0; s < Shades; ++s) {
            const double v = s / double(Shades - 1);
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
    const double lx = -at.x / len, ly = -at.y / len, lz = -at.z / len;
    const double r = at.size;
    const double reach = planet.ring ? r * 2.3 : r;
    const int base = Planets + static_cast<int>(at.index) * Shades;
    auto hiddenBySun = [&](int x, int y) {
        const double dx = x + 0.5 - CentreX, dy = y + 0.5 - CentreY;
        return at.z < 0 && dx * dx + dy * dy <= SunRadius * SunRadius;
    };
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
                const double rho = std::sqrt(dx * dx + (dy / Tilt) * (dy / Tilt)) / r;
                if (rho > 1.45 && rho < 2.25 && (dy > 0 || d2 > 1)) {
                    const double gaps = 0.75 + 0.25 * std::sin(rho * 19.0);
                    const double side = 0.55 + 0.45 * std::max(0.0, -lz * 0.3 + 0.7);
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
            const double nx = dx / r, ny = -dy / r, nz = std::sqrt(1 - d2);
            const double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
            const double bands = 1 - planet.bands * (0.5 + 0.5 * std::sin(ny * 9.0 + at.index));
            const double edge = 0.75 + 0.25 * nz; // a softer rim against the dark
            const double v = (0.12 + 0.88 * std::pow(diffuse, 0.8)) * bands * edge;
            pixel = static_cast<std::uint8_t>(base + quantise(v, Shades, 0.5));
        }
    }
}

std::vector<FlicFrame> frames() {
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
            const double z = p.radius * std::sin(a) * cosTilt;
            placed.push_back({i, p.radius * std::cos(a), -p.radius * std::sin(a) * Tilt, z,
                              p.size * (1 + 0.12 * std::sin(a))});
        }
        std::sort(placed.begin(), placed.end(),
                  [](const Placed& a, const Placed& b) { return a.z < b.z; });
        for (const Placed& p : placed) {
            drawPlanet(f, p);
        }
        out.push_back(std::move(f));
    }
    return out;
}

} // namespace orbits

// ---------------------------------------------------------------------------------------------

// Three rising notes, each a few sine partials dying away: a soft glass-like chime.
std::vector<std::int16_t> chime() {
    constexpr int Rate = 22050;
    constexpr double Seconds = 0.6;
    const int count = static_cast<int>(Rate * Seconds);
    struct Note {
        double at, frequency;
    };
    constexpr std::array<Note, 3> Notes{{{0.00, 783.99}, {0.09, 1046.50}, {0.18, 1318.51}}};
    struct Partial {
        double ratio, level, decay; // decay: seconds to fall to 1/e
    };
    constexpr std::array<Partial, 4> Partials{
        {{1.0, 1.0, 0.20}, {2.0, 0.28, 0.10}, {2.76, 0.12, 0.06}, {5.40, 0.05, 0.03}}};
    std::vector<double> samples(count, 0.0);
    for (const Note& note : Notes) {
        for (int i = static_cast<int>(note.at * Rate); i < count; ++i) {
            const double s = i / double(Rate) - note.at;
            const double attack = std::min(1.0, s / 0.004);
            for (const Partial& p : Partials) {
                samples[i] += attack * p.level * std::exp(-s / p.decay) *
                              std::sin(Tau * note.frequency * p.ratio * s);
            }
        }
    }
    const double peak = std::max(
        1e-9, std::abs(*std::max_element(samples.begin(), samples.end(), [](double a, double b) {
            return std::abs(a) < std::abs(b);
        })));
    const int fade = Rate / 25;
    for (int i = 0; i < count; ++i) {
        const double tail = std::min(1.0, (count - 1 - i) / double(fade));
        samples[i] *= 0.4 / peak * tail;
    }
    return fixtures::toPcm16(samples);
}

// ---------------------------------------------------------------------------------------------
// Slides: pictures drawn by code, two bitmaps and two metafiles, each with an overlay of its own.

namespace slides {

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
    const Rgb rgb = toRgb(c);
    return std::uint32_t(rgb[0]) << 16 | std::uint32_t(rgb[1]) << 8 | rgb[2];
}

// Rings of colour, in a palette of 256, as a paint program of the time saved them.
std::uint32_t rings(int x, int y) {
    const double d = std::hypot(x - 160.0, y - 120.0);
    const int band = int(d / 6) % 16;
    const Colour c =
        ramp({hex(0x103060), hex(0x30A0C0), hex(0xF0F0B0), hex(0xC04030)}, band / 15.0);
    const Rgb rgb = toRgb(c);
    return std::uint32_t(rgb[0]) << 16 | std::uint32_t(rgb[1]) << 8 | rgb[2];
}

// A house under a moon, as clip art was drawn: shapes, a gradient of bands, text.
std::string house() {
    fixtures::WmfWriter w({{0, 0, 4800, 3600, 1440}}); // 320 x 240 pixels
    w.setMapMode(8).setWindowOrg(0, 0).setWindowExt(4800, 3600);
    const int none = w.createPen(5, 0, 0);
    w.selectObject(none);
    for (int band = 0; band < 12; ++band) {
        const int brush = w.createBrush(0, std::uint32_t(0x10 + band * 6) << 16 |
                                               std::uint32_t(0x20 + band * 9) << 8 |
                                               std::uint32_t(0x60 + band * 12));
        w.selectObject(brush);
        w.rectangle(0, band * 230, 4801, band * 230 + 231);
        w.deleteObject(brush);
    }
    w.selectObject(w.createBrush(0, 0xF4F0C8));
    w.ellipse(3500, 300, 4200, 1000);
    w.selectObject(w.createBrush(0, 0x2C5A2C));
    w.rectangle(0, 2760, 4801, 3601);
    const int outline = w.createPen(0, 30, 0x201010);
    w.selectObject(outline);
    w.selectObject(w.createBrush(0, 0xC8A078));
    w.rectangle(1200, 1800, 3000, 3000);
    w.selectObject(w.createBrush(0, 0x8A2A22));
    w.polygon({{1000, 1850}, {2100, 900}, {3200, 1850}});
    w.selectObject(w.createBrush(2, 0x5A3A1A, 4));
    w.setBkColor(0xE8C890);
    w.rectangle(1950, 2300, 2400, 3000);
    w.selectObject(w.createBrush(0, 0xFFE070));
    w.rectangle(1400, 2050, 1800, 2400);
    w.rectangle(2550, 2050, 2900, 2400);
    w.selectObject(w.createFont(-300, 700, true, "Times New Roman", 0, 0x12));
    w.setTextColor(0xFFFFFF).setBkMode(1).setTextAlign(6 | 24);
    w.textOut(2400, 3450, "Home");
    return w.finish();
}

// A pie chart with a legend, in y-up units, four inches by two and a half.
std::string chart() {
    fixtures::WmfWriter w({{0, 0, 1600, 1000, 400}});
    w.setMapMode(8).setWindowOrg(0, 1000).setWindowExt(1600, -1000);
    w.selectObject(w.createBrush(0, 0xF8F8F0));
    w.selectObject(w.createPen(5, 0, 0));
    w.rectangle(0, 0, 1601, 1001);
    w.selectObject(w.createPen(0, 6, 0x202020));
    const std::uint32_t colours[] = {0xE05040, 0x40A0E0, 0x60C060, 0xF0C040};
    const fixtures::WmfPoint edges[] = {{900, 500}, {500, 900}, {100, 500}, {380, 150}};
    for (int i = 0; i < 4; ++i) {
        w.selectObject(w.createBrush(0, colours[i]));
        w.pie(100, 100, 900, 900, edges[i], edges[(i + 1) % 4]);
        w.rectangle(1000, 800 - i * 160, 1080, 720 - i * 160);
    }
    w.selectObject(w.createFont(-60, 400, false, "Arial"));
    w.setTextColor(0x202020).setBkMode(1).setTextAlign(24);
    const char* names[] = {"North", "East", "South", "West"};
    for (int i = 0; i < 4; ++i) {
        w.textOut(1110, 735 - i * 160, names[i]);
    }
    return w.finish();
}

} // namespace slides

// Writes a file whole: into a new file beside it, then renamed over the old one.
void writeFile(const fs::path& path, const std::string& bytes) {
    fs::path temporary = path;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            throw std::runtime_error("cannot write " + path.string());
        }
    }
    fs::rename(temporary, path);
}

// With a password the run is protected: only that password ends it. The video plays at twice
// its size, with the chime once at its start over its own sound.
void saveSettings(const platform::Machine& machine, const std::optional<std::string>& password,
                  bool slideShow, bool video) {
    ssnuvok::Settings s;
    s.Animtype = "Autodesk";
    s.Videodir = "C:\\DEMO";
    s.Vdofile = "aurora.flc "; // the program keeps one blank after the name
    s.PlayAllFli = "-1";
    s.LoopEachFli = "2";
    s.Playspeed = "15";
    s.FadeFli = "True";
    s.FliFadeSpeed = "500";
    s.FullScreen = "-1";
    s.PwdEnabled = "0";
    s.UseSound = "True";
    s.SoundPath = "C:\\DEMO";
    s.SoundName = "chime.wav";
    s.PlayAllSounds = "False";
    s.SoundRepeat = "True";
    s.ShowAll = "0";
    s.UseOverlay = "0";
    s.ScaleAvi = "0";
    s.ScaleAviAmt = "1";
    s.MultiOverlay = "0";
    s.CenterText = "0";
    if (video) {
        s.Animtype = "VidForWin";
        s.Vdofile = "lava.avi ";
        s.Playspeed = "20";
        s.ScaleAvi = "-1";
        s.ScaleAviAmt = "200";
        s.SoundRepeat = "False";
    }
    if (password) {
        s.PwdEnabled = "-1";
        s.SetPassword(*password);
    }
    ssnuvok::OverlayTable overlays;
    if (slideShow) {
        // Every picture of C:\SLIDES in turn, each with a text of its own, a chime at each.
        s.Animtype = "Bitmap";
        s.GFileDir = "C:\\SLIDES";
        s.GFile = "dusk.bmp ";
        s.ShowAll = "True";
        s.Playspeed = "10"; // two seconds a picture
        s.UseOverlay = "True";
        s.MultiOverlay = "True";
        s.CenterText = "True";
        s.OverlayText = "ssnuvok";
        s.OverlayFont = "Arial";
        s.OverlayColor = "16777215";
        s.OverlayTextSize = "24";
        s.SoundPath = "C:\\DEMO";
        // In name order: chart.wmf, dusk.bmp, house.wmf, rings.bmp.
        const char* texts[][4] = {{"Where the wind blows", "Arial", "8388608", "20"},
                                  {"Evening over the sea", "Times New Roman", "65535", "28"},
                                  {"Home", "Arial", "16777215", "18"},
                                  {"Rings", "Courier New", "16776960", "26"}};
        for (int c = 0; c < 4; ++c) {
            for (int row = 0; row < 4; ++row) {
                overlays(row, c) = texts[c][row];
            }
        }
    }
    ssnuvok::SaveSettings(s, overlays, machine, "C:");
}

} // namespace

constexpr const char* Usage =
    "usage: ssnuvok_make_demo <prefix folder> [--password-stdin] [--slides | --video]\n"
    "  --password-stdin  protect the run with the password on the first line of standard input\n"
    "  --slides          show the slide show of pictures instead of the animations\n"
    "  --video           play the demo's video instead of the animations\n";

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(Usage, stdout);
        return 0;
    }
    bool protect = false;
    bool slideShow = false;
    bool video = false;
    bool known = argc >= 2;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        protect = protect || option == "--password-stdin";
        slideShow = slideShow || option == "--slides";
        video = video || option == "--video";
        known =
            known && (option == "--password-stdin" || option == "--slides" || option == "--video");
    }
    if (!known || (slideShow && video)) {
        std::fputs(Usage, stderr);
        return 1;
    }
    // Read from standard input, so that the password shows in no process list.
    std::optional<std::string> password;
    if (protect) {
        password.emplace();
        std::getline(std::cin, *password);
        if (!password->empty() && password->back() == '\r') {
            password->pop_back();
        }
    }
    std::string step = "opening the machine";
    try {
        platform::Machine machine(argv[1]);
        step = "making C:\\DEMO";
        try {
            machine.hostPath("C:\\DEMO", platform::PathUse::ExistingFolder);
        } catch (const std::exception&) {
            // Not there yet (names are found without regard to case, so any spelling counts).
            fs::create_directory(machine.hostPath("C:\\", platform::PathUse::ExistingFolder) /
                                 "demo");
        }
        auto file = [&](const char* name) {
            step = std::string("writing C:\\DEMO\\") + name;
            return machine.hostPath(std::string("C:\\DEMO\\") + name, platform::PathUse::NewFile);
        };
        writeFile(file("aurora.flc"),
                  fixtures::writeFlic(aurora::frames(), {fixtures::FlicKind::Flc, 66}));
        // 5/70 s: the nearest the format's clock comes to 15 frames a second.
        writeFile(file("orbits.fli"),
                  fixtures::writeFlic(orbits::frames(), {fixtures::FlicKind::Fli, 5}));
        writeFile(file("chime.wav"), fixtures::writeWav(22050, 1, chime()));
        if (slideShow) {
            step = "making C:\\SLIDES";
            try {
                machine.hostPath("C:\\SLIDES", platform::PathUse::ExistingFolder);
            } catch (const std::exception&) {
                fs::create_directory(machine.hostPath("C:\\", platform::PathUse::ExistingFolder) /
                                     "slides");
            }
            auto slide = [&](const char* name) {
                step = std::string("writing C:\\SLIDES\\") + name;
                return machine.hostPath(std::string("C:\\SLIDES\\") + name,
                                        platform::PathUse::NewFile);
            };
            writeFile(slide("dusk.bmp"),
                      fixtures::writeBmp(fixtures::BmpKind::Rgb24, 480, 320, slides::dusk));
            writeFile(slide("rings.bmp"),
                      fixtures::writeBmp(fixtures::BmpKind::Rle8, 320, 240, slides::rings));
            writeFile(slide("house.wmf"), slides::house());
            writeFile(slide("chart.wmf"), slides::chart());
        }
        if (video) {
            const fs::path lava = file("lava.avi");
            fs::path temporary = lava;
            temporary += ".new";
            demo::writeLavaVideo(temporary);
            fs::rename(temporary, lava);
        }
        step = "saving the settings";
        saveSettings(machine, password, slideShow, video);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ssnuvok_make_demo: %s: %s\n", step.c_str(), e.what());
        return 1;
    }
    return 0;
}

// Aurora: curtains of light over a mountain ridge under a starry sky.

#include "demo/animations.h"
#include "demo/paint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace demo {

namespace {

using fixtures::FlicFrame;
using fixtures::Rgb;

constexpr int Width = AnimationWidth;
constexpr int Height = AnimationHeight;
constexpr int FrameCount = AnimationFrames;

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

} // namespace

std::vector<FlicFrame> auroraFrames() {
    const Scene s = scene();
    std::vector<FlicFrame> out;
    for (int n = 0; n < FrameCount; ++n) {
        out.push_back(frame(s, n));
    }
    return out;
}

} // namespace demo

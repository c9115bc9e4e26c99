#include "demo/lava.h"

#include "demo/paint.h"
#include "fixtures/avi_writer.h"
#include "fixtures/wav_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace demo {
namespace {

constexpr int Width = 320;
constexpr int Height = 240;
constexpr int Rate = 25;
constexpr double Seconds = 8.0;
constexpr int Pictures = int(Seconds * Rate);
// The beats, where the wax flares and the bell sounds.
constexpr std::array<double, 4> Beats{0.0, 2.0, 4.0, 6.0};
constexpr int SoundRate = 22050;

// How far past the last beat, looping: each beat's flare and bell die away over the seam.
double sinceBeat(double t) {
    double since = 1e9;
    for (const double beat : Beats) {
        for (const double loop : {0.0, Seconds}) {
            const double d = t + loop - beat;
            if (d >= 0) {
                since = std::min(since, d);
            }
        }
    }
    return since;
}

// How brightly the wax flares some seconds after a beat: it swells over a fifth of a second,
// as light follows the bell, then dies away. A flare that came at once would jump from one
// picture to the next, at every beat and so at the seam.
double flareAt(double since) {
    return smoothstep(0.0, 0.2, since) * std::exp(-since / 0.35);
}

// A blob of wax: its middle moves on closed paths, a whole number of turns each pass.
struct Blob {
    double x, y;   // middle of its path
    double ax, ay; // reach of its path
    int kx, ky;    // turns in one pass
    double phase;
    double radius;
};

constexpr std::array<Blob, 7> Blobs{{
    {160, 150, 40, 70, 1, 1, 0.0, 30},
    {120, 110, 30, 80, 2, 1, 1.3, 24},
    {205, 120, 35, 75, 1, 2, 2.6, 26},
    {160, 210, 70, 10, 1, 2, 0.7, 38},
    {95, 175, 20, 50, 3, 1, 4.1, 18},
    {230, 180, 25, 60, 2, 3, 5.2, 20},
    {150, 60, 45, 30, 1, 1, 3.4, 16},
}};

std::vector<std::uint32_t> picture(int n) {
    const double t = n / double(Rate);
    const double u = t / Seconds;
    const double flare = flareAt(sinceBeat(t));
    std::array<std::array<double, 3>, Blobs.size()> at{};
    for (std::size_t i = 0; i < Blobs.size(); ++i) {
        const Blob& b = Blobs[i];
        at[i] = {b.x + b.ax * std::sin(Tau * b.kx * u + b.phase),
                 b.y + b.ay * std::sin(Tau * b.ky * u + b.phase * 1.7),
                 b.radius * (1 + 0.12 * std::sin(Tau * 2 * u + b.phase))};
    }
    const Colour top = hex(0x140A2E), bottom = hex(0x3A0F2A);
    const Colour waxLow = hex(0xFF5A1E), waxHigh = hex(0xFFC04A), glow = hex(0xFF3070);
    std::vector<std::uint32_t> out(std::size_t(Width) * Height);
    for (int y = 0; y < Height; ++y) {
        const double v = y / double(Height - 1);
        for (int x = 0; x < Width; ++x) {
            // The field of the wax, and its slope for the light.
            double field = 0, gx = 0, gy = 0;
            for (const auto& [bx, by, r] : at) {
                const double dx = x - bx, dy = (y - by) * 1.15;
                const double d2 = dx * dx + dy * dy + 1.0;
                const double f = r * r / d2;
                field += f;
                gx += -2 * f * dx / d2;
                gy += -2 * f * dy / d2;
            }
            // The glass: dark at the sides, a column of light down the middle.
            const double across = (x - Width / 2.0) / (Width / 2.0);
            const double vignette = 0.55 + 0.45 * (1 - across * across);
            Colour c = mix(top, bottom, v) * vignette + hex(0x1A0820) * (1 - std::abs(across));
            c = c + glow * (0.35 * smoothstep(0.25, 1.0, field) * (0.6 + 0.8 * flare));
            const double inside = smoothstep(0.92, 1.08, field);
            if (inside > 0) {
                // The wax as a surface of height 1 - 1 / field, flat on top, steep at its edge:
                // lit from the upper left.
                const double slope = 18 / (field * field);
                double nx = -slope * gx, ny = -slope * gy, nz = 1;
                const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
                nx /= len, ny /= len, nz /= len;
                const double diffuse = std::max(0.0, -0.45 * nx - 0.55 * ny + 0.70 * nz);
                // Half way between the light and the eye.
                const double halfway = std::max(0.0, -0.25 * nx - 0.31 * ny + 0.92 * nz);
                Colour wax = mix(waxLow, waxHigh, std::clamp(1.2 - v * 1.1, 0.0, 1.0));
                wax = wax * (0.35 + 0.8 * diffuse) * (1 + 0.35 * flare);
                wax = mix(wax, Colour{1, 1, 0.95}, std::pow(halfway, 40) * 0.7);
                c = mix(c, wax, inside);
            }
            out[std::size_t(y) * Width + x] = packed(c);
        }
    }
    return out;
}

// A pad of a few soft partials that swell and fade, and a bell on each beat. Every frequency
// turns a whole number of times in the pass, so the sound loops without a click.
std::vector<std::int16_t> sound() {
    const int count = int(Seconds * SoundRate);
    std::vector<double> s(std::size_t(count), 0.0);
    struct Partial {
        double hz, level, phase;
    };
    // A minor: A2, E3, A3, C4, E4, each with a twin a cycle a pass apart.
    constexpr std::array<Partial, 10> Pad{{{110.0, 0.30, 0.0},
                                           {110.125, 0.30, 1.0},
                                           {165.0, 0.18, 2.0},
                                           {165.125, 0.18, 0.5},
                                           {220.0, 0.14, 1.5},
                                           {220.125, 0.14, 2.5},
                                           {261.625, 0.09, 0.2},
                                           {261.75, 0.09, 1.2},
                                           {329.625, 0.06, 2.2},
                                           {329.75, 0.06, 0.7}}};
    struct Bell {
        double ratio, level, decay;
    };
    constexpr std::array<Bell, 4> Bells{
        {{1.0, 1.0, 0.9}, {2.0, 0.35, 0.5}, {2.76, 0.2, 0.3}, {5.4, 0.08, 0.15}}};
    constexpr double BellHz = 880.0;
    for (int i = 0; i < count; ++i) {
        const double t = i / double(SoundRate);
        const double swell = 0.75 + 0.25 * std::sin(Tau * t / Seconds - 1.2);
        double v = 0;
        for (const Partial& p : Pad) {
            v += p.level * std::sin(Tau * p.hz * t + p.phase);
        }
        v *= 0.35 * swell;
        const double since = sinceBeat(t);
        const double attack = std::min(1.0, since / 0.003);
        for (const Bell& b : Bells) {
            v += 0.35 * attack * b.level * std::exp(-since / b.decay) *
                 std::sin(Tau * BellHz * b.ratio * since);
        }
        s[std::size_t(i)] = v;
    }
    const double peak =
        std::max(1e-9, std::abs(*std::max_element(s.begin(), s.end(), [](double a, double b) {
                     return std::abs(a) < std::abs(b);
                 })));
    for (double& v : s) {
        v *= 0.5 / peak;
    }
    return fixtures::toPcm16(s);
}

} // namespace

void writeLavaVideo(const std::filesystem::path& file) {
    fixtures::AviVideo video;
    video.width = Width;
    video.height = Height;
    video.rate = Rate;
    video.codec = fixtures::AviCodec::Mpeg4;
    video.quality = 2;
    for (int n = 0; n < Pictures; ++n) {
        video.pictures.push_back(picture(n));
    }
    video.sound = sound();
    video.soundRate = SoundRate;
    video.channels = 1;
    fixtures::writeAvi(file, video);
}

} // namespace demo

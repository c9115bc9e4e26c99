#pragma once

// Colour maths shared by the demo's pieces: colours of light that add up, ramps, an ordered
// threshold for quantising, and a repeatable random generator.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace demo {

inline constexpr double Tau = 6.283185307179586;

// Red, green and blue from 0 to 1; sums of light may run past 1.
struct Colour {
    double r = 0, g = 0, b = 0;
};

inline Colour operator+(Colour a, Colour b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}

inline Colour operator*(Colour a, double k) {
    return {a.r * k, a.g * k, a.b * k};
}

inline Colour hex(unsigned rgb) {
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}

inline Colour mix(Colour a, Colour b, double t) {
    return a * (1 - t) + b * t;
}

inline double smoothstep(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Light adds up past white; the excess bleaches the colour toward white instead of clipping one
// component, which would shift the hue.
inline std::array<std::uint8_t, 3> toRgb(Colour c) {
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

// The same as one number, 0xRRGGBB, as the picture and video writers take it.
inline std::uint32_t packed(Colour c) {
    const auto rgb = toRgb(c);
    return std::uint32_t(rgb[0]) << 16 | std::uint32_t(rgb[1]) << 8 | rgb[2];
}

// A colour ramp through evenly given stops.
inline Colour ramp(const std::vector<Colour>& stops, double v) {
    v = std::clamp(v, 0.0, 1.0) * static_cast<double>(stops.size() - 1);
    const auto i = std::min(static_cast<std::size_t>(v), stops.size() - 2);
    return mix(stops[i], stops[i + 1], v - static_cast<double>(i));
}

// An ordered threshold for quantising still parts of a picture: gradients in a few palette
// entries then show no bands, and since the pattern never moves it costs nothing in the deltas.
inline double threshold(int x, int y) {
    static constexpr int Bayer[4][4] = {
        {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (Bayer[y & 3][x & 3] + 0.5) / 16.0;
}

inline int quantise(double v, int levels, double t) {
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

} // namespace demo

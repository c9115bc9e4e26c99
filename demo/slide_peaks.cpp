// High country: a bitmap of 256 colours, run-length coded, 1280 x 960, drawn as a travel poster
// is printed: flat colours, a sky in a few bands, ranges one behind the other. The ranges rise
// no higher than a little below the middle, so the dark text of the show stands on pale sky.

#include "demo/paint.h"
#include "demo/slides.h"
#include "fixtures/bmp_writer.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace demo {

namespace {

constexpr int W = 1280, H = 960;

// The top of a range at column x: a few peaks with straight flanks, roughened a little.
struct Peak {
    double x, top, slope;
};

template <std::size_t N>
double ridge(const std::array<Peak, N>& peaks, double floor, double x, double rough) {
    double top = floor;
    for (const Peak& p : peaks) {
        top = std::min(top, p.top + std::abs(x - p.x) * p.slope);
    }
    return top + rough * (std::sin(x / 9.0) + 0.6 * std::sin(x / 3.7 + 1.3));
}

constexpr std::array<Peak, 5> Far{
    {{130, 600, 0.55}, {420, 575, 0.7}, {700, 590, 0.6}, {980, 565, 0.65}, {1230, 600, 0.6}}};
constexpr std::array<Peak, 4> Middle{
    {{260, 650, 0.8}, {620, 635, 0.9}, {900, 660, 0.75}, {1180, 640, 0.85}}};
constexpr std::array<Peak, 3> Near{{{80, 760, 0.5}, {560, 780, 0.45}, {1100, 750, 0.5}}};

// A flat cloud: three overlapping round puffs on a flat base.
bool cloud(double x, double y, double cx, double cy, double size) {
    if (y > cy) {
        return false;
    }
    const std::array<std::array<double, 3>, 3> puffs{
        {{-0.9, 0.0, 0.55}, {0.0, -0.35, 0.8}, {0.95, -0.05, 0.6}}};
    for (const auto& [dx, dy, r] : puffs) {
        if (std::hypot(x - (cx + dx * size), y - (cy + dy * size)) < r * size) {
            return true;
        }
    }
    return false;
}

// A pine as a tall flat triangle on the near slope.
bool pine(double x, double y, double cx, double base, double height) {
    const double up = (base - y) / height;
    return up >= 0 && up <= 1 && std::abs(x - cx) < (1 - up) * height * 0.22;
}

// Pines on the near slope: where each stands, and how tall it is.
constexpr std::array<std::array<double, 2>, 7> Pines{
    {{70, 150}, {120, 190}, {170, 130}, {1010, 170}, {1070, 210}, {1140, 160}, {1200, 185}}};

// Whether the slope of a range at column x faces the sun, which stands to the left.
template <std::size_t N>
bool facesTheSun(const std::array<Peak, N>& peaks, double x, double rough) {
    return ridge(peaks, 1e9, x - 3, rough) > ridge(peaks, 1e9, x + 3, rough);
}

std::uint32_t peaks(int px, int py) {
    const double x = px + 0.5, y = py + 0.5;
    for (const auto& [cx, height] : Pines) {
        if (pine(x, y, cx, ridge(Near, 1e9, cx, 1.5) + 40, height)) {
            return 0x1B3A2A;
        }
    }
    const double near = ridge(Near, 1e9, x, 1.5);
    if (y >= near) {
        return y < near + 60 ? 0x3F6B3A : 0x335C31;
    }
    if (y >= ridge(Middle, 1e9, x, 1.0)) {
        return facesTheSun(Middle, x, 1.0) ? 0x4E6E8E : 0x3C5878;
    }
    const double far = ridge(Far, 1e9, x, 0.7);
    if (y >= far) {
        // Snow lies thickest on the highest tops, and not at all below a line.
        if (y - far < 80 - (far - 560)) {
            return 0xF2F4F8;
        }
        return facesTheSun(Far, x, 0.7) ? 0x8FA8C4 : 0x7890B0;
    }
    if (std::hypot(x - 250, y - 200) < 70) {
        return 0xFFF1C0; // the sun
    }
    if (cloud(x, y, 880, 230, 70) || cloud(x, y, 460, 310, 50) || cloud(x, y, 1120, 140, 40)) {
        return 0xFFFFFF;
    }
    // The sky in four bands, lighter toward the ranges; the last holds the middle of the picture.
    return y < 150 ? 0x9CCBEA : y < 290 ? 0xAED6EE : y < 420 ? 0xC2E0F2 : 0xD8EBF6;
}

} // namespace

std::string peaksBmp() {
    return fixtures::writeBmp(fixtures::BmpKind::Rle8, W, H, peaks);
}

} // namespace demo

// Writes the animations the benchmark plays, through the project's own flic writer:
//   bench320.fli  320 x 200 FLI, 300 frames    (throughput)
//   bench640.flc  640 x 480 FLC, 300 frames    (throughput)
//   bench30.flc   320 x 200 FLC at 33 ms a frame, 150 frames (playback at 30 fps, full screen)
//   bench1280.flc 1280 x 960 FLC at 33 ms a frame, 60 frames (playback at 30 fps, its own size)
// A still background with a wave and a ball moving over it: about a third of each frame
// changes, as in a typical animation.
//
//   make_bench_media <folder>
#include "fixtures/flic_writer.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

std::vector<fixtures::FlicFrame> frames(int width, int height, int count) {
    std::vector<fixtures::FlicFrame> out;
    fixtures::FlicFrame f;
    f.width = width;
    f.height = height;
    for (int i = 0; i < 256; ++i) {
        const double t = i / 255.0;
        f.palette[std::size_t(i)] = {std::uint8_t(255 * t),
                                     std::uint8_t(128 + 127 * std::sin(6 * t)),
                                     std::uint8_t(255 * (1 - t))};
    }
    for (int n = 0; n < count; ++n) {
        const double phase = 2 * M_PI * n / count;
        f.pixels.assign(std::size_t(width * height), 0);
        const double bx = width * (0.5 + 0.35 * std::cos(phase));
        const double by = height * (0.5 + 0.35 * std::sin(2 * phase));
        const double r = height / 8.0;
        std::vector<double> waves(static_cast<std::size_t>(width));
        for (int x = 0; x < width; ++x) {
            waves[std::size_t(x)] = height * (0.5 + 0.15 * std::sin(x * 0.03 + phase * 3));
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int c = (x + y) * 127 / (width + height); // the still background
                const double wave = waves[std::size_t(x)];
                if (std::abs(y - wave) < height / 10.0) {
                    c = 128 + int(64 + 60 * std::sin(x * 0.05 - phase * 5));
                }
                const double dx = x - bx, dy = y - by;
                if (dx * dx + dy * dy < r * r) {
                    c = 250 - int(std::sqrt(dx * dx + dy * dy) * 60 / r);
                }
                f.pixels[std::size_t(y * width + x)] = std::uint8_t(c);
            }
        }
        out.push_back(f);
    }
    return out;
}

bool write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_bench_media <folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    using fixtures::FlicKind;
    const bool ok = write(folder / "bench320.fli",
                          fixtures::writeFlic(frames(320, 200, 300), {FlicKind::Fli, 1})) &&
                    write(folder / "bench640.flc",
                          fixtures::writeFlic(frames(640, 480, 300), {FlicKind::Flc, 10})) &&
                    write(folder / "bench30.flc",
                          fixtures::writeFlic(frames(320, 200, 150), {FlicKind::Flc, 33})) &&
                    write(folder / "bench1280.flc",
                          fixtures::writeFlic(frames(1280, 960, 60), {FlicKind::Flc, 33}));
    if (!ok) {
        std::fprintf(stderr, "make_bench_media: cannot write to %s\n", folder.c_str());
        return 1;
    }
    return 0;
}

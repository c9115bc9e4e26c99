// make_bench_pictures <folder>: the pictures the slide benchmark shows: a 1920 x 1080 24-bit
// BMP (slide.bmp), a metafile of 10,000 records (slide.wmf) and one of 1,000,000 (large.wmf).
#include "bench/mixed_metafile.h"
#include "fixtures/bmp_writer.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

void write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_bench_pictures <folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    write(folder / "slide.bmp",
          fixtures::writeBmp(fixtures::BmpKind::Rgb24, 1920, 1080, [](int x, int y) {
              return std::uint32_t((x * 255 / 1919) << 16 | (y * 255 / 1079) << 8 |
                                   ((x + y) & 0xFF));
          }));
    write(folder / "slide.wmf", mixedMetafile(1111));
    write(folder / "large.wmf", mixedMetafile(111111));
    return 0;
}

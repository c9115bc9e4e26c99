// make_bench_pictures <folder>: the pictures the slide benchmark shows: a 1920 x 1080 24-bit
// BMP (slide.bmp) and a metafile of 10,000 records (slide.wmf).
#include "fixtures/bmp_writer.h"
#include "fixtures/wmf_writer.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

void write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string metafile() {
    fixtures::WmfWriter w({{0, 0, 9600, 7200, 1440}}); // 640 x 480 pixels
    w.setMapMode(8).setWindowOrg(0, 0).setWindowExt(9600, 7200);
    w.selectObject(w.createFont(-180, 400, false, "Arial"));
    w.setBkMode(1);
    // Nine records to a figure, about 10,000 in all with the few above.
    for (int i = 0; i < 1111; ++i) {
        const int x = (i * 37) % 9000, y = (i * 53) % 6800;
        const std::uint32_t colour = std::uint32_t(i * 2654435761u) & 0xFFFFFF;
        const int pen = w.createPen(0, 15, colour ^ 0xFFFFFF);
        const int brush = w.createBrush(i % 7 == 0 ? 2 : 0, colour, i % 6);
        w.selectObject(pen).selectObject(brush);
        switch (i % 4) {
        case 0:
            w.ellipse(x, y, x + 600, y + 400);
            break;
        case 1:
            w.rectangle(x, y, x + 500, y + 300);
            break;
        case 2:
            w.polygon({{x, y}, {x + 400, y + 100}, {x + 200, y + 500}});
            break;
        default:
            w.setTextColor(colour);
            w.textOut(x, y, "slide");
            break;
        }
        w.deleteObject(pen).deleteObject(brush);
        w.moveTo(x, y).lineTo(x + 300, y + 300);
    }
    return w.finish();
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
    write(folder / "slide.wmf", metafile());
    return 0;
}

// The BMP readers on any bytes: Qt's image reader for a whole file, and the same bytes after a
// file header as a metafile's device-independent bitmap. Each gives a picture or none, the same
// one each time.

#include "fuzz/fuzz_support.h"

#include "platform/media/dib.h"
#include "fixtures/bmp_writer.h"

#include <QGuiApplication>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    // Compared as they are drawn: an index beyond a picture's palette, which a broken file may
    // hold, draws black, while comparing the indexed pictures themselves would read past it.
    const auto drawn = [](const QImage& picture) {
        return picture.convertToFormat(QImage::Format_RGB32);
    };
    const QImage picture = drawn(platform::readBmp(file));
    fuzz::check(drawn(platform::readBmp(file)) == picture, "two readings give two pictures");
    if (size > 14) {
        (void)platform::decodeDib(data + 14, size - 14, data[0] & 1, {Qt::red, Qt::blue});
    }
    return 0;
}

SSNUVOK_FUZZ_SEEDS(bmpSeeds) {
    using fixtures::BmpKind;
    const auto pixel = [](int x, int y) -> std::uint32_t {
        return (x + y) % 3 == 0 ? 0xFF0000u : x % 2 ? 0x00FF00u : 0x0000FFu;
    };
    const std::pair<const char*, BmpKind> kinds[] = {
        {"mono.bmp", BmpKind::Mono},
        {"palette4.bmp", BmpKind::Palette4},
        {"palette8.bmp", BmpKind::Palette8},
        {"rle4.bmp", BmpKind::Rle4},
        {"rle8.bmp", BmpKind::Rle8},
        {"rgb555.bmp", BmpKind::Rgb555},
        {"rgb565.bmp", BmpKind::Rgb565},
        {"rgb24.bmp", BmpKind::Rgb24},
        {"rgb32.bmp", BmpKind::Rgb32},
        {"top-down.bmp", BmpKind::TopDown24},
        {"os2-palette8.bmp", BmpKind::Os2Palette8},
        {"os2-rgb24.bmp", BmpKind::Os2Rgb24},
    };
    std::vector<fuzz::Seed> seeds;
    for (const auto& [name, kind] : kinds) {
        const auto mono = [](int x, int y) -> std::uint32_t {
            return (x + y) % 2 ? 0xFFFFFFu : 0u;
        };
        seeds.push_back(
            {name, fixtures::writeBmp(
                       kind, 7, 5, kind == BmpKind::Mono ? fixtures::PixelFunction(mono) : pixel)});
    }
    return seeds;
}

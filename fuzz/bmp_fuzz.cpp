// The bitmap reader on any bytes: as a whole BMP file, and the same bytes after a file header
// as a metafile's device-independent bitmap. Each gives a picture of the size its header
// declares, within the bounds, or fails with 321 or 7 (none); the same each time.

#include "fuzz/fuzz_support.h"

#include "fixtures/bmp_writer.h"
#include "platform/media/dib.h"
#include "platform/system/failure.h"

#include <QGuiApplication>

#include <cstdlib>
#include <optional>
#include <tuple>

namespace {

// The picture of a whole file, or nothing; a failure of 7 only for a file whose header the size
// check refuses.
std::optional<QImage> fileRead(const std::uint8_t* data, std::size_t size, bool tooLarge) {
    try {
        return platform::readBmp(data, size);
    } catch (const platform::Failure& failure) {
        fuzz::check(failure.code() == platform::code::InvalidPictureOrAnimation ||
                        failure.code() == platform::code::OutOfMemory,
                    "a failure other than 321 or 7");
        fuzz::check(tooLarge == (failure.code() == platform::code::OutOfMemory),
                    "the size check and the reading disagree");
        return std::nullopt;
    }
}

void checkBounds(const QImage& picture) {
    fuzz::check(picture.format() == QImage::Format_RGB32, "a picture not in RGB32");
    fuzz::check(picture.width() <= platform::MaxBitmapSide &&
                    picture.height() <= platform::MaxBitmapSide &&
                    std::int64_t(picture.width()) * picture.height() <= platform::MaxBitmapPixels,
                "a picture beyond the bounds");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bool tooLarge = false;
    try {
        platform::checkBmpSize(data, size);
    } catch (const platform::Failure& failure) {
        fuzz::check(failure.code() == platform::code::OutOfMemory, "a size check other than 7");
        tooLarge = true;
    }
    const std::optional<QImage> picture = fileRead(data, size, tooLarge);
    if (picture) {
        fuzz::check(!tooLarge, "a picture read whose header the size check refuses");
        checkBounds(*picture);
    }
    const std::optional<QImage> again = fileRead(data, size, tooLarge);
    fuzz::check(again.has_value() == picture.has_value() && (!picture || *again == *picture),
                "two readings give two pictures");
    bool large = picture && std::int64_t(picture->width()) * picture->height() > 1 << 20;
    if (size > 14) {
        const QImage dib =
            platform::decodeDib(data + 14, size - 14, data[0] & 1, {Qt::red, Qt::blue});
        if (!dib.isNull()) {
            checkBounds(dib);
            large = large || std::int64_t(dib.width()) * dib.height() > 1 << 20;
        }
    }
    // A few bytes of run-length codes may rightly make a picture of 256 MB; filling it is worth
    // doing, mutating it again and again is not.
    return large ? -1 : 0;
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
    // The other headers, bit fields, and the liberties writers take.
    using fixtures::BmpLayout;
    const auto sparse = [](int x, int y) -> std::uint32_t {
        return y == 1 && x > 2 ? 0xFF0000u : 0x0000FFu;
    };
    const std::tuple<const char*, BmpKind, BmpLayout, fixtures::PixelFunction> laid[] = {
        {"os2-16-palette4.bmp", BmpKind::Palette4, {.headerSize = 16, .shortPalette = true}, pixel},
        {"os2-64-rle8.bmp", BmpKind::Rle8, {.headerSize = 64}, pixel},
        {"palette2.bmp", BmpKind::Palette2, {}, pixel},
        {"rle4-skips.bmp", BmpKind::Rle4, {.rleSkips = true}, sparse},
        {"rle8-skips.bmp", BmpKind::Rle8, {.rleSkips = true}, sparse},
        {"gap.bmp", BmpKind::Palette8, {.topDown = true, .gap = 9}, pixel},
        {"v3-1555.bmp",
         BmpKind::BitFields16,
         {.headerSize = 56, .masks = {0x7C00, 0x3E0, 0x1F, 0x8000}},
         pixel},
        {"alpha-bitfields-4444.bmp",
         BmpKind::BitFields16,
         {.masks = {0xF00, 0xF0, 0xF, 0xF000}},
         pixel},
        {"v2-10-10-10.bmp",
         BmpKind::BitFields32,
         {.headerSize = 52, .masks = {0x3FF00000, 0xFFC00, 0x3FF, 0}},
         pixel},
        {"v4-palette8.bmp", BmpKind::Palette8, {.headerSize = 108}, pixel},
        {"v5-565.bmp", BmpKind::Rgb565, {.headerSize = 124}, pixel},
    };
    for (const auto& [name, kind, layout, picture] : laid) {
        seeds.push_back({name, fixtures::writeBmp(kind, 7, 5, picture, layout)});
    }
    return seeds;
}

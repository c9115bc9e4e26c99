// The metafile player on any bytes: it reads and plays them into a small picture, never reading
// outside them, looping or allocating without bound.

#include "fuzz/fuzz_support.h"

#include "platform/media/wmf_player.h"
#include "fixtures/bmp_writer.h"
#include "fixtures/wmf_writer.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>

namespace {

// The natural size is bounded; the fuzzer plays into a smaller picture to keep its pace.
QImage played(const platform::Metafile& metafile) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    metafile.play(painter, image.rect());
    return image;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto metafile = platform::Metafile::read(std::vector<std::uint8_t>(data, data + size));
    if (!metafile) {
        return 0;
    }
    // Text goes through the font caches of the whole run, so two plays of one file need not
    // give the same pixels: playing is only to end, within bounds.
    played(*metafile);
    return 0;
}

SSNUVOK_FUZZ_SEEDS(wmfSeeds) {
    using fixtures::WmfWriter;
    const std::string dib = fixtures::dibOf(fixtures::writeBmp(
        fixtures::BmpKind::Palette8, 4, 4, [](int x, int y) { return x == y ? 0xFF0000u : 0u; }));
    WmfWriter shapes({fixtures::WmfPlaceable{0, 0, 1000, 800, 1440}});
    shapes.setMapMode(8).setWindowOrg(0, 0).setWindowExt(1000, 800);
    const int pen = shapes.createPen(0, 3, 0x000080);
    const int brush = shapes.createBrush(0, 0xFFFF00);
    shapes.selectObject(pen).selectObject(brush).rectangle(10, 10, 500, 400);
    shapes.ellipse(100, 100, 900, 700).roundRect(20, 600, 300, 780, 40, 40);
    shapes.polygon({{0, 0}, {500, 50}, {250, 400}}).polyline({{0, 799}, {999, 0}});
    shapes.pie(300, 300, 700, 700, {700, 500}, {500, 300}).deleteObject(brush);

    WmfWriter text;
    text.setWindowExt(200, 100).setTextColor(0xFF0000).setBkMode(1);
    text.selectObject(text.createFont(20, 700, false, "Arial"));
    text.textOut(5, 5, "Hello").extTextOut(5, 50, 4, {0, 40, 100, 70}, "clipped", {10, 10, 10});

    WmfWriter bitmaps;
    bitmaps.setWindowExt(64, 64).saveDC().intersectClipRect(0, 0, 32, 32);
    bitmaps.stretchDib(0, 0, 64, 64, dib)
        .restoreDC(-1)
        .dibBitBlt(40, 40, dib)
        .setDibToDev(0, 50, dib);
    bitmaps.selectObject(bitmaps.createPatternBrush(dib)).patBlt(0, 0, 20, 20, 0x00F00021);

    WmfWriter regions;
    regions.setWindowExt(50, 50).selectClipRegion(
        regions.createRegion({{0, 0, 20, 20}, {30, 30, 50, 50}}));
    regions.setPolyFillMode(2).polyPolygon(
        {{{0, 0}, {50, 0}, {25, 50}}, {{10, 10}, {40, 10}, {25, 40}}});
    return {
        {"shapes.wmf", shapes.finish()},
        {"text.wmf", text.finish()},
        {"bitmaps.wmf", bitmaps.finish()},
        {"regions.wmf", regions.finish()},
    };
}

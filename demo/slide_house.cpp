// A house under the moon, as clip art was drawn: a metafile of shapes, a sky in bands, a little
// text, 1280 x 960 at 1440 units an inch. The house stands low in the picture; the dark sky over
// the middle is left empty, for the show's warm light text.

#include "demo/slides.h"
#include "fixtures/wmf_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

namespace {

using fixtures::WmfPoint;
using fixtures::WmfWriter;

constexpr int W = 19200, H = 14400; // 15 units a pixel

std::uint32_t rgb(int r, int g, int b) {
    return std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
}

void fill(WmfWriter& w, std::uint32_t colour) {
    w.selectObject(w.createBrush(0, colour));
}

// A fir as three stacked triangles on a trunk.
void fir(WmfWriter& w, int x, int ground, int height) {
    const int half = height / 4;
    fill(w, 0x3A2614);
    w.rectangle(x - half / 6, ground - height / 6, x + half / 6, ground);
    fill(w, 0x1E4A2E);
    for (int tier = 0; tier < 3; ++tier) {
        const int base = ground - height / 6 - tier * height / 4;
        const int width = half * (3 - tier) / 2 + half / 2;
        w.polygon({{x - width, base}, {x, base - height / 2}, {x + width, base}});
    }
}

} // namespace

std::string houseWmf() {
    WmfWriter w({{0, 0, W, H, 1440}});
    w.setMapMode(8).setWindowOrg(0, 0).setWindowExt(W, H);
    const int none = w.createPen(5, 0, 0);
    w.selectObject(none);

    // The night sky in sixteen bands, darkest at the top. A shape drawn without a pen leaves out
    // its right and bottom edges, so each band reaches two pixels into the next.
    constexpr int Bands = 16;
    const int skyBottom = 10800;
    for (int band = 0; band < Bands; ++band) {
        const int brush = w.createBrush(0, rgb(10 + band * 2, 18 + band * 3, 52 + band * 5));
        w.selectObject(brush);
        w.rectangle(0, band * skyBottom / Bands, W + 30, (band + 1) * skyBottom / Bands + 30);
        w.deleteObject(brush);
    }
    // Stars only high up; the moon with its halo to the right.
    fill(w, 0xF4F2E0);
    const std::vector<WmfPoint> stars = {{900, 700},    {2300, 1500},  {3800, 500},  {5200, 2100},
                                         {6900, 900},   {8300, 1800},  {9800, 600},  {11200, 1300},
                                         {12700, 2300}, {1500, 3000},  {4500, 3300}, {7600, 2900},
                                         {10400, 3400}, {17800, 3200}, {18600, 1200}};
    for (const WmfPoint& s : stars) {
        w.ellipse(s.x - 30, s.y - 30, s.x + 30, s.y + 30);
    }
    fill(w, rgb(40, 56, 110));
    w.ellipse(14200, 900, 17400, 4100);
    fill(w, rgb(58, 74, 128));
    w.ellipse(14700, 1400, 16900, 3600);
    fill(w, 0xF6F0CC);
    w.ellipse(15100, 1800, 16500, 3200);

    // Hills, the near one holding the house.
    fill(w, 0x16301E);
    w.ellipse(-6000, 9600, 11000, 19000);
    fill(w, 0x1C3A24);
    w.ellipse(7000, 9900, 26000, 19500);
    fill(w, 0x2C5A32);
    w.rectangle(0, 12000, W + 30, H + 30);
    w.ellipse(-2000, 10500, W + 2000, 14000);

    fir(w, 4300, 11400, 2800);
    fir(w, 5400, 11700, 2100);
    fir(w, 14800, 11500, 2600);

    // The house: walls, a roof, a chimney, lit windows, a door with its number.
    const int outline = w.createPen(0, 45, 0x1A1010);
    w.selectObject(outline);
    fill(w, 0x7A2E26);
    w.rectangle(10900, 7900, 11500, 9600); // chimney, behind the roof
    fill(w, 0xCFA67A);
    w.rectangle(7400, 9400, 11800, 12300);
    fill(w, 0x8E3328);
    w.polygon({{6900, 9550}, {9600, 8200}, {12300, 9550}});
    fill(w, 0xFFD870);
    w.rectangle(7950, 10100, 8850, 10900);
    w.rectangle(10350, 10100, 11250, 10900);
    w.moveTo(8400, 10100).lineTo(8400, 10900);
    w.moveTo(7950, 10500).lineTo(8850, 10500);
    w.moveTo(10800, 10100).lineTo(10800, 10900);
    w.moveTo(10350, 10500).lineTo(11250, 10500);
    w.selectObject(w.createBrush(2, 0x5A3A1A, 4));
    w.setBkColor(0x7A5230);
    w.rectangle(9200, 10500, 10000, 12300);
    fill(w, 0xE8DCC0);
    w.roundRect(9420, 10800, 9780, 11100, 80, 80);
    w.selectObject(w.createFont(-210, 700, false, "Arial", 0, 0x22));
    w.setTextColor(0x2A1A10).setBkMode(1).setTextAlign(6 | 24);
    w.textOut(9600, 11040, "12");
    // A path down to the foot of the picture.
    w.selectObject(none);
    fill(w, 0xB8A070);
    w.polygon({{9250, 12300}, {9950, 12300}, {10900, H}, {8300, H}});
    return w.finish();
}

} // namespace demo

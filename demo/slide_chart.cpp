// Where the wind blows: a metafile of charts on paper, in units with y up, 1280 x 960 at 300
// units an inch. A pie of the winds' directions with its legend above, the wind's strength by
// month below, and between them a plain band of deep teal across the page, where the show
// writes its white title.

#include "demo/paint.h"
#include "demo/slides.h"
#include "fixtures/wmf_writer.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace demo {

namespace {

constexpr int W = 4000, H = 3000;
// The band for the title, about the middle of the page.
constexpr int BandTop = 1780, BandBottom = 1220;

} // namespace

std::string chartWmf() {
    fixtures::WmfWriter w({{0, 0, W, H, 300}});
    w.setMapMode(8).setWindowOrg(0, H).setWindowExt(W, -H);
    const int none = w.createPen(5, 0, 0);
    w.selectObject(none);
    w.selectObject(w.createBrush(0, 0xF6F2E8));
    w.rectangle(0, 0, W + 10, H + 10); // past the edges: a shape without a pen leaves them out
    w.selectObject(w.createBrush(0, 0x12505E));
    w.rectangle(0, BandBottom, W + 10, BandTop);

    // The pie: the share of each direction, a slice a colour, clockwise from the top.
    const std::array<std::uint32_t, 4> colours = {0xD9553F, 0x3E8ED0, 0x5BAA5B, 0xE8B63A};
    const std::array<int, 4> shares = {34, 22, 27, 17};
    constexpr int CentreX = 900, CentreY = 2400, Radius = 500;
    std::array<fixtures::WmfPoint, 5> edges;
    int total = 0;
    for (int i = 0; i <= 4; ++i) {
        const double angle = Tau / 4 - Tau * total / 100.0;
        edges[i] = {CentreX + int(std::lround(Radius * std::cos(angle))),
                    CentreY + int(std::lround(Radius * std::sin(angle)))};
        total += i < 4 ? shares[i] : 0;
    }
    w.selectObject(w.createPen(0, 8, 0x303030));
    for (int i = 0; i < 4; ++i) {
        w.selectObject(w.createBrush(0, colours[i]));
        // Counterclockwise from its start to its end: from the next edge back to its own.
        w.pie(CentreX - Radius, CentreY - Radius, CentreX + Radius, CentreY + Radius, edges[i + 1],
              edges[i]);
    }
    // Its legend: a swatch, a name and a share a row.
    const std::array<const char*, 4> names = {"North", "East", "South", "West"};
    w.selectObject(w.createFont(-90, 400, false, "Arial", 0, 0x22));
    w.setTextColor(0x202020).setBkMode(1).setTextAlign(24);
    for (int i = 0; i < 4; ++i) {
        const int y = 2700 - i * 200;
        w.selectObject(w.createBrush(0, colours[i]));
        w.rectangle(1900, y, 2020, y - 120);
        w.textOut(2100, y - 100, std::string(names[i]) + "  " + std::to_string(shares[i]) + "%");
    }
    w.selectObject(w.createFont(-110, 700, false, "Arial", 0, 0x22));
    w.textOut(1900, 2830, "Directions of the wind");

    // The strength by month: a bar a month over a ruled scale.
    w.selectObject(w.createPen(0, 4, 0xC8C0B0));
    for (int level = 0; level <= 4; ++level) {
        const int y = 300 + level * 180;
        w.moveTo(420, y).lineTo(3700, y);
    }
    const std::array<int, 12> strength = {92, 88, 75, 60, 48, 40, 36, 42, 55, 70, 84, 95};
    const char* months = "JFMAMJJASOND";
    w.selectObject(w.createPen(0, 6, 0x1E3A44));
    w.selectObject(w.createBrush(0, 0x3E8ED0));
    w.selectObject(w.createFont(-80, 400, false, "Arial", 0, 0x22));
    w.setTextAlign(6 | 24);
    for (int m = 0; m < 12; ++m) {
        const int x = 500 + m * 270;
        w.rectangle(x, 300, x + 180, 300 + strength[m] * 720 / 100);
        w.textOut(x + 90, 170, std::string(1, months[m]));
    }
    w.setTextAlign(24);
    w.selectObject(w.createFont(-110, 700, false, "Arial", 0, 0x22));
    w.textOut(420, 1100, "Strength by month");
    return w.finish();
}

} // namespace demo

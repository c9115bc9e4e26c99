#include "demo/slides.h"

#include "demo/paint.h"
#include "fixtures/wmf_writer.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace demo {

// A pie chart with a legend, in y-up units, four inches by two and a half.
std::string chartWmf() {
    fixtures::WmfWriter w({{0, 0, 1600, 1000, 400}});
    w.setMapMode(8).setWindowOrg(0, 1000).setWindowExt(1600, -1000);
    w.selectObject(w.createBrush(0, 0xF8F8F0));
    w.selectObject(w.createPen(5, 0, 0));
    w.rectangle(0, 0, 1601, 1001);
    w.selectObject(w.createPen(0, 6, 0x202020));
    const std::uint32_t colours[] = {0xE05040, 0x40A0E0, 0x60C060, 0xF0C040};
    const fixtures::WmfPoint edges[] = {{900, 500}, {500, 900}, {100, 500}, {380, 150}};
    for (int i = 0; i < 4; ++i) {
        w.selectObject(w.createBrush(0, colours[i]));
        w.pie(100, 100, 900, 900, edges[i], edges[(i + 1) % 4]);
        w.rectangle(1000, 800 - i * 160, 1080, 720 - i * 160);
    }
    w.selectObject(w.createFont(-60, 400, false, "Arial"));
    w.setTextColor(0x202020).setBkMode(1).setTextAlign(24);
    const char* names[] = {"North", "East", "South", "West"};
    for (int i = 0; i < 4; ++i) {
        w.textOut(1110, 735 - i * 160, names[i]);
    }
    return w.finish();
}

} // namespace demo

#include "demo/slides.h"

#include "demo/paint.h"
#include "fixtures/wmf_writer.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace demo {

// A house under a moon, as clip art was drawn: shapes, a gradient of bands, text.
std::string houseWmf() {
    fixtures::WmfWriter w({{0, 0, 4800, 3600, 1440}}); // 320 x 240 pixels
    w.setMapMode(8).setWindowOrg(0, 0).setWindowExt(4800, 3600);
    const int none = w.createPen(5, 0, 0);
    w.selectObject(none);
    for (int band = 0; band < 12; ++band) {
        const int brush = w.createBrush(0, std::uint32_t(0x10 + band * 6) << 16 |
                                               std::uint32_t(0x20 + band * 9) << 8 |
                                               std::uint32_t(0x60 + band * 12));
        w.selectObject(brush);
        w.rectangle(0, band * 230, 4801, band * 230 + 231);
        w.deleteObject(brush);
    }
    w.selectObject(w.createBrush(0, 0xF4F0C8));
    w.ellipse(3500, 300, 4200, 1000);
    w.selectObject(w.createBrush(0, 0x2C5A2C));
    w.rectangle(0, 2760, 4801, 3601);
    const int outline = w.createPen(0, 30, 0x201010);
    w.selectObject(outline);
    w.selectObject(w.createBrush(0, 0xC8A078));
    w.rectangle(1200, 1800, 3000, 3000);
    w.selectObject(w.createBrush(0, 0x8A2A22));
    w.polygon({{1000, 1850}, {2100, 900}, {3200, 1850}});
    w.selectObject(w.createBrush(2, 0x5A3A1A, 4));
    w.setBkColor(0xE8C890);
    w.rectangle(1950, 2300, 2400, 3000);
    w.selectObject(w.createBrush(0, 0xFFE070));
    w.rectangle(1400, 2050, 1800, 2400);
    w.rectangle(2550, 2050, 2900, 2400);
    w.selectObject(w.createFont(-300, 700, true, "Times New Roman", 0, 0x12));
    w.setTextColor(0xFFFFFF).setBkMode(1).setTextAlign(6 | 24);
    w.textOut(2400, 3450, "Home");
    return w.finish();
}

} // namespace demo

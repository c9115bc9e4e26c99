#pragma once

// The metafile of the slide benchmarks: figures of the mixed kind real drawings hold (ellipses,
// rectangles, polygons and text, each with a pen and a brush of its own, and a line), nine
// records to a figure, on a 640 x 480 picture.
#include "fixtures/wmf_writer.h"

#include <string>

inline std::string mixedMetafile(int figures) {
    fixtures::WmfWriter w({{0, 0, 9600, 7200, 1440}}); // 640 x 480 pixels
    w.setMapMode(8).setWindowOrg(0, 0).setWindowExt(9600, 7200);
    w.selectObject(w.createFont(-180, 400, false, "Arial"));
    w.setBkMode(1);
    for (int i = 0; i < figures; ++i) {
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

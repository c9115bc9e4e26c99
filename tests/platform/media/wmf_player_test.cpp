/*
 * Builds small metafiles in memory, plays them onto an image and compares pixels with what the
 * records should draw. WmfWriter gathers records and finish() gives the file's bytes as a string;
 * Metafile::read turns them into a metafile or an empty result, and play() draws it through a
 * QPainter into a rectangle. Most tests go through render(), which sizes the image to the
 * picture's natural size, so that a unit is mostly one pixel. The numbers returned by the create
 * calls are object slots, and an object takes effect once selectObject is given its slot, so the
 * order of records matters throughout.
 */
#include "platform/media/wmf_player.h"

#include "fixtures/bmp_writer.h"
#include "fixtures/wmf_writer.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using fixtures::WmfPlaceable;
using fixtures::WmfWriter;

// Written as 0xRRGGBB, the form that at() returns, so the two compare directly.
constexpr std::uint32_t White = 0xFFFFFF, Black = 0x000000, Red = 0xFF0000, Green = 0x00FF00,
                        Blue = 0x0000FF, Yellow = 0xFFFF00;

std::vector<std::uint8_t> bytesOf(const std::string& s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

// The picture played onto white at its natural size.
QImage render(const std::string& file) {
    auto metafile = platform::Metafile::read(bytesOf(file));
    if (!metafile) {
        // Records the failure without ending the test: the caller goes on with a null image.
        ADD_FAILURE() << "no metafile";
        return {};
    }
    QImage image(metafile->info().naturalSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The target is the whole image, which has the natural size, so playing adds no scaling of its
    // own.
    metafile->play(painter, image.rect());
    return image;
}

std::uint32_t at(const QImage& image, int x, int y) {
    // A pixel of this format comes back with its top byte set to 0xFF; the mask removes it so that
    // the value equals a plain colour.
    return image.pixel(x, y) & 0xFFFFFF;
}

// QRect's bottom() and right() are the last row and column inside it, hence the <= in both loops:
// QRect(0, 0, 100, 200) covers x 0 to 99. The area must lie within the image.
int count(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& test) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            n += test(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return n;
}

// A range rather than one value, because smoothed edges of letters mix the text colour with the
// ground. White fails it by its red and green, yellow by its blue as well.
bool bluish(QRgb c) {
    return qBlue(c) > 150 && qRed(c) < 100 && qGreen(c) < 100;
}

// A plain picture of 100 x 100 units, one pixel each.
WmfWriter square() {
    WmfWriter w;
    // No pen or brush is chosen here: a test that selects none draws with the default black
    // outline and white filling.
    w.setMapMode(8).setWindowOrg(0, 0).setWindowExt(100, 100);
    return w;
}

TEST(MetafilePlayer, ShapesAreFilledAndOutlined) {
    // Each case adds its records to a fresh square(), so no object or state passes from one to the
    // next. The expected list pairs a pixel with its exact colour.
    struct Case {
        const char* name;
        std::function<void(WmfWriter&)> draw;
        std::vector<std::pair<QPoint, std::uint32_t>> expected;
    };
    const std::vector<Case> cases = {
        {"filled ellipse",
         [](WmfWriter& w) {
             w.selectObject(w.createBrush(0, Red));
             // The point (12, 12) lies in the box but outside the curve. (50, 10) is the top of
             // the outline, black because no pen was selected.
             w.ellipse(10, 10, 90, 90);
         },
         {{{50, 50}, Red}, {{20, 50}, Red}, {{12, 12}, White}, {{50, 10}, Black}}},
        {"rectangle with a null pen",
         [](WmfWriter& w) {
             w.selectObject(w.createBrush(0, Blue));
             // Without an outline the corner pixel (20, 20) shows the brush.
             w.selectObject(w.createPen(5, 0, Black));
             w.rectangle(20, 20, 60, 40);
         },
         {{{20, 20}, Blue}, {{50, 30}, Blue}, {{65, 30}, White}, {{30, 45}, White}}},
        {"rounded rectangle",
         [](WmfWriter& w) {
             w.selectObject(w.createBrush(0, Green));
             // The corners are quarters of a 40 x 40 ellipse, so (12, 12) is cut away while (50,
             // 12), under the straight top edge, is filled.
             w.roundRect(10, 10, 90, 90, 40, 40);
         },
         {{{50, 50}, Green}, {{12, 12}, White}, {{50, 12}, Green}}},
        {"pie from east to north, counter-clockwise",
         [](WmfWriter& w) {
             w.selectObject(w.createBrush(0, Red));
             // Counter-clockwise from east to north is the upper right quarter. Taken the other
             // way round, the pie would fill the three quarters that are expected to stay white.
             w.pie(0, 0, 100, 100, {100, 50}, {50, 0});
         },
         {{{75, 25}, Red}, {{25, 25}, White}, {{25, 75}, White}, {{75, 75}, White}}},
        {"chord over the top half",
         [](WmfWriter& w) {
             w.selectObject(w.createBrush(0, Blue));
             w.chord(0, 0, 100, 100, {100, 50}, {0, 50});
         },
         {{{50, 25}, Blue}, {{50, 75}, White}}},
        {"a wide line",
         [](WmfWriter& w) {
             // Ten units wide around y = 50, the line reaches from about 45 to 55: 47 and 53 are
             // inside, 60 is not.
             w.selectObject(w.createPen(0, 10, Green));
             w.moveTo(10, 50).lineTo(90, 50);
         },
         {{{50, 47}, Green}, {{50, 53}, Green}, {{50, 60}, White}}},
        {"arc: only the outline",
         [](WmfWriter& w) {
             w.selectObject(w.createPen(0, 3, Red));
             // Runs from east over the top to west, so the bottom point (50, 89) stays white.
             w.arc(10, 10, 90, 90, {90, 50}, {10, 50});
         },
         {{{50, 11}, Red}, {{50, 50}, White}, {{50, 89}, White}}},
        {"a pixel",
         [](WmfWriter& w) { w.setPixel(33, 44, Yellow); },
         {{{33, 44}, Yellow}, {{34, 44}, White}}},
    };
    for (const Case& c : cases) {
        WmfWriter w = square();
        c.draw(w);
        const QImage image = render(w.finish());
        // Ends the test on a wrong size, since the points below are meant for 100 x 100 pixels.
        ASSERT_EQ(image.size(), QSize(100, 100)) << c.name;
        for (const auto& [point, colour] : c.expected) {
            EXPECT_EQ(at(image, point.x(), point.y()), colour)
                << c.name << " at " << point.x() << "," << point.y();
        }
    }
}

// The runs of ink along one row, each "L" (three pixels or more) or "S" (one or two).
std::string inkRuns(const QImage& image, int y) {
    std::string runs;
    int length = 0;
    for (int x = 0; x < image.width(); ++x) {
        if (qGray(image.pixel(x, y)) < 128) {
            ++length;
        } else if (length > 0) {
            runs += length >= 3 ? 'L' : 'S';
            length = 0;
        }
    }
    // A run that touches the right edge has no gap after it to close it. The solid line across the
    // full width is counted here.
    if (length > 0) {
        runs += length >= 3 ? 'L' : 'S';
    }
    return runs;
}

TEST(MetafilePlayer, PenStylesCapsAndJoins) {
    // Thin pens along row 50: the dash pattern of each style, as runs of ink. A wide pen has no
    // dashes.
    const struct {
        // The style can carry a cap in its higher bits: 0x0200 | 2 must give the same short runs
        // as style 2 alone.
        int style, width;
        const char* runs; // the first runs of the line
    } dashes[] = {
        {0, 1, "L"},      {1, 1, "LLLLLL"}, {2, 1, "SSSSSS"}, {3, 1, "LSLSLS"},
        {4, 1, "LSSLSS"}, {5, 1, ""},       {1, 5, "L"},      {0x0200 | 2, 1, "SSSSSS"},
    };
    for (const auto& row : dashes) {
        WmfWriter w = square();
        w.selectObject(w.createPen(row.style, row.width, Black));
        w.moveTo(0, 50).lineTo(100, 50);
        const std::string runs = inkRuns(render(w.finish()), 50);
        EXPECT_EQ(runs.substr(0, std::string(row.runs).size()), row.runs)
            << "style " << row.style << " width " << row.width << ": " << runs;
        // The comparison above looks at the beginning alone, and "LLLLLL" begins with "L" too. For
        // a solid line the whole row therefore has to be a single run.
        if (row.runs[0] == 'L' && row.runs[1] == 0) {
            EXPECT_EQ(runs, "L") << "style " << row.style << " width " << row.width;
        }
    }

    // A wide line from 30 to 70: a flat cap ends at its end points, a square one half its width
    // beyond them, a round one in a half circle beyond them.
    const struct {
        // Half the width is 5. A round cap covers (27, 50), 3 from the end point, but not (26,
        // 45), which is about 6.4 away. A square cap fills x 25 to 30 over the full width and
        // covers both; a flat one starts at 30 and covers neither.
        int cap;
        bool beyondEnd, corner; // ink at (27, 50) and at (26, 45)
    } caps[] = {{0x0000, true, false}, {0x0100, true, true}, {0x0200, false, false}};
    for (const auto& row : caps) {
        WmfWriter w = square();
        w.selectObject(w.createPen(row.cap, 10, Black));
        w.moveTo(30, 50).lineTo(70, 50);
        const QImage image = render(w.finish());
        EXPECT_EQ(at(image, 27, 50) == Black, row.beyondEnd) << "cap " << row.cap;
        EXPECT_EQ(at(image, 26, 45) == Black, row.corner) << "cap " << row.cap;
        EXPECT_EQ(at(image, 73, 50) == Black, row.beyondEnd) << "cap " << row.cap << ", other end";
    }

    // A wide polyline turning at (50, 20): a miter reaches 11 pixels above the corner, a round
    // join 5, a bevel less.
    const struct {
        // The arms meet at a half angle of about 26.6 degrees, so the miter rises 5 / sin 26.6 =
        // 11.2 above the corner, to y = 8.8, and covers both points. The round join reaches y = 15
        // and covers 16 but not 13. The bevel ends near y = 17.8, below both.
        int join;
        bool at16, at13; // ink at (50, 16) and at (50, 13)
    } joins[] = {{0x0000, true, false}, {0x1000, false, false}, {0x2000, true, true}};
    for (const auto& row : joins) {
        WmfWriter w = square();
        w.selectObject(w.createPen(row.join, 10, Black));
        w.polyline({{20, 80}, {50, 20}, {80, 80}});
        const QImage image = render(w.finish());
        EXPECT_EQ(at(image, 50, 16) == Black, row.at16) << "join " << row.join;
        EXPECT_EQ(at(image, 50, 13) == Black, row.at13) << "join " << row.join;
        // At y = 30 the arms are centred on x = 45 and 55 and a little over 11 pixels across, so
        // they just overlap at x = 50.
        EXPECT_EQ(at(image, 50, 30), Black) << "join " << row.join << ": the line itself";
    }
}

TEST(MetafilePlayer, PolygonsFollowTheFillMode) {
    // A five-pointed star drawn in one stroke: its middle is inside only by the winding rule.
    const std::vector<fixtures::WmfPoint> star = {{50, 5}, {78, 95}, {5, 38}, {95, 38}, {22, 95}};
    // Two squares, one inside the other: alternate leaves a hole.
    const std::vector<std::vector<fixtures::WmfPoint>> nested = {
        {{10, 10}, {90, 10}, {90, 90}, {10, 90}}, {{30, 30}, {70, 30}, {70, 70}, {30, 70}}};
    // Mode 1 is alternate and mode 2 winding. Both pictures use a null pen, so no outline can
    // colour a tested point.
    for (const int mode : {1, 2}) {
        WmfWriter w = square();
        w.setPolyFillMode(mode);
        w.selectObject(w.createBrush(0, Blue));
        w.selectObject(w.createPen(5, 0, Black));
        w.polygon(star);
        const QImage image = render(w.finish());
        // The outline goes round the centre twice: an even count, so outside for alternate, but
        // not zero, so inside for winding. The tip at (50, 20) is circled once and filled either
        // way.
        EXPECT_EQ(at(image, 50, 50), mode == 2 ? Blue : White) << "star, mode " << mode;
        EXPECT_EQ(at(image, 50, 20), Blue) << "a point of the star, mode " << mode;

        WmfWriter v = square();
        v.setPolyFillMode(mode);
        v.selectObject(v.createBrush(0, Red));
        v.selectObject(v.createPen(5, 0, Black));
        v.polyPolygon(nested);
        const QImage both = render(v.finish());
        EXPECT_EQ(at(both, 20, 20), Red) << "poly-polygon, mode " << mode;
        // Both squares run the same way round: the winding rule fills the inner one too.
        EXPECT_EQ(at(both, 50, 50), mode == 2 ? Red : White) << "poly-polygon, mode " << mode;
    }
    WmfWriter p = square();
    p.selectObject(p.createPen(0, 1, Red));
    p.polyline({{10, 10}, {90, 10}, {90, 90}});
    const QImage line = render(p.finish());
    EXPECT_EQ(at(line, 50, 10), Red);
    // The point also lies on the straight line from the last corner back to the first, so it would
    // show a polyline that had been closed.
    EXPECT_EQ(at(line, 50, 50), White) << "a polyline is not filled";
}

TEST(MetafilePlayer, BrushesSolidHatchedAndPatterned) {
    WmfWriter w = square();
    w.setBkColor(Yellow);
    w.selectObject(w.createPen(5, 0, Black));
    w.selectObject(w.createBrush(2, Blue, 4)); // a cross hatch
    w.rectangle(0, 0, 50, 50);
    // Comes after the first rectangle on purpose: records act in file order, so the cross hatch
    // still gets its yellow ground and the second rectangle does not.
    w.setBkMode(1);
    w.selectObject(w.createBrush(2, Red, 0)); // horizontal lines on a transparent ground
    w.rectangle(50, 0, 100, 50);
    const std::string checker = fixtures::dibOf(fixtures::writeBmp(
        fixtures::BmpKind::Rgb24, 8, 8, [](int x, int y) { return (x + y) % 2 ? Green : Black; }));
    w.selectObject(w.createPatternBrush(checker));
    w.rectangle(0, 50, 100, 100);
    const QImage image = render(w.finish());
    // The areas stay clear of the rectangles' borders, so no neighbour's pixels are counted. The
    // first two hold 1600 pixels each, the third 3600, of which the checker pattern makes about
    // half green.
    const QRect opaque(2, 2, 40, 40), transparent(52, 2, 40, 40), pattern(2, 52, 90, 40);
    const auto is = [](std::uint32_t colour) {
        return [colour](QRgb c) { return (c & 0xFFFFFF) == colour; };
    };
    EXPECT_GT(count(image, opaque, is(Blue)), 100) << "the hatch";
    EXPECT_GT(count(image, opaque, is(Yellow)), 400) << "its gaps take the background colour";
    EXPECT_GT(count(image, transparent, is(Red)), 100);
    EXPECT_EQ(count(image, transparent, is(Yellow)), 0) << "a transparent background";
    EXPECT_GT(count(image, transparent, is(White)), 400);
    EXPECT_GT(count(image, pattern, is(Green)), 1000);
    EXPECT_GT(count(image, pattern, is(Black)), 1000);
}

TEST(MetafilePlayer, MappingModesPlaceAndFlip) {
    // y grows upward in a window of negative height: the first band drawn lands at the bottom.
    WmfWriter up;
    // With the origin at 100 and a negative height, y = 0 falls on pixel row 100 and y = 20 on row
    // 80, so the band fills the rows 80 to 100.
    up.setMapMode(8).setWindowOrg(0, 100).setWindowExt(100, -100);
    up.selectObject(up.createBrush(0, Red));
    up.selectObject(up.createPen(5, 0, Black));
    up.rectangle(0, 0, 100, 20);
    const QImage flipped = render(up.finish());
    EXPECT_EQ(at(flipped, 50, 90), Red);
    EXPECT_EQ(at(flipped, 50, 10), White);

    // Twips in a placeable picture of one inch: y grows upward from the top edge.
    WmfWriter twips(WmfPlaceable{0, 0, 1440, 1440, 1440});
    twips.setMapMode(6);
    twips.selectObject(twips.createBrush(0, Blue));
    twips.selectObject(twips.createPen(5, 0, Black));
    // One inch is 1440 twips and 96 pixels here. Going down from the top edge is negative: -1080
    // is row 72 and -1440 row 96.
    twips.rectangle(0, -1440, 1440, -1080);
    const QImage metric = render(twips.finish());
    ASSERT_EQ(metric.size(), QSize(96, 96));
    EXPECT_EQ(at(metric, 48, 90), Blue);
    EXPECT_EQ(at(metric, 48, 40), White);

    // A window twice the frame: everything drawn at half size.
    WmfWriter half(WmfPlaceable{0, 0, 100, 100, 96});
    // A hundred units at 96 to the inch make a frame of 100 pixels; 200 window units across it
    // halve everything, so the rectangle ends at pixel 50.
    half.setMapMode(8).setWindowOrg(0, 0).setWindowExt(200, 200);
    half.selectObject(half.createBrush(0, Green));
    half.rectangle(0, 0, 100, 100);
    const QImage scaled = render(half.finish());
    EXPECT_EQ(at(scaled, 40, 40), Green);
    EXPECT_EQ(at(scaled, 60, 60), White);

    // Isotropic: the smaller scale holds in both directions.
    WmfWriter iso;
    iso.setMapMode(7).setWindowOrg(0, 0).setWindowExt(100, 100);
    // Scaled apart, y would be stretched by two and the rectangle would reach row 100. With the
    // smaller scale of 1 for both directions it ends at row 50, so (50, 75) stays white.
    iso.setWindowExt(100, 50); // the viewport stays the frame's: x keeps its scale, y follows
    iso.selectObject(iso.createBrush(0, Red));
    iso.selectObject(iso.createPen(5, 0, Black));
    iso.rectangle(0, 0, 100, 50);
    const QImage same = render(iso.finish());
    EXPECT_EQ(at(same, 50, 25), Red);
    EXPECT_EQ(at(same, 50, 75), White);
}

TEST(MetafilePlayer, NaturalSizes) {
    struct Case {
        const char* name;
        std::string file;
        QSize size;
    };
    WmfWriter drawn;
    drawn.rectangle(0, 0, 120, 80);
    // A placeable file gives its size as units divided by units to the inch, at 96 pixels each:
    // 2880 / 1440 is two inches, 192 pixels. Negative extents count by their size. The last case
    // would be over three million pixels wide and is held to 4096.
    const std::vector<Case> cases = {
        {"placeable, two inches by one", WmfWriter({{0, 0, 2880, 1440, 1440}}).finish(),
         QSize(192, 96)},
        {"placeable, 1000 to the inch", WmfWriter({{-500, -250, 500, 250, 1000}}).finish(),
         QSize(96, 48)},
        {"plain: its window extent", WmfWriter().setWindowExt(300, 200).finish(), QSize(300, 200)},
        {"plain with a window of negative height", WmfWriter().setWindowExt(300, -200).finish(),
         QSize(300, 200)},
        {"plain without a window: what it draws", drawn.finish(), QSize(120, 80)},
        {"a huge extent is shown smaller", WmfWriter({{0, 0, 32000, 32000, 1}}).finish(),
         QSize(4096, 4096)},
    };
    for (const Case& c : cases) {
        const auto m = platform::Metafile::read(bytesOf(c.file));
        ASSERT_TRUE(m.has_value()) << c.name;
        EXPECT_EQ(m->info().naturalSize, c.size) << c.name;
    }
}

TEST(MetafilePlayer, TextLandsAtItsAlignment) {
    // Draws the text at the middle of a 200 x 200 picture, so that its alignment shows in which
    // halves the ink falls. The escapement counts tenths of a degree, 900 being a quarter turn.
    const auto picture = [](int align, int bkMode, int escapement = 0) {
        WmfWriter w;
        w.setMapMode(8).setWindowOrg(0, 0).setWindowExt(200, 200);
        w.selectObject(w.createFont(-30, 700, false, "Arial", escapement));
        w.setTextColor(Blue).setBkColor(Yellow).setBkMode(bkMode).setTextAlign(align);
        // The letter H stays above the baseline, so baseline alignment should leave almost no ink
        // in the lower half.
        w.textOut(100, 100, "HHHH");
        return render(w.finish());
    };
    const QRect all(0, 0, 200, 200);
    // The four halves meet at the text's point (100, 100). Counting ink rather than comparing
    // single pixels keeps the test independent of the exact shape of the letters.
    const auto left = [](const QImage& i) { return count(i, QRect(0, 0, 100, 200), bluish); };
    const auto right = [](const QImage& i) { return count(i, QRect(100, 0, 100, 200), bluish); };
    const auto above = [](const QImage& i) { return count(i, QRect(0, 0, 200, 100), bluish); };
    const auto below = [](const QImage& i) { return count(i, QRect(0, 100, 200, 100), bluish); };

    const QImage topLeft = picture(0, 1); // TA_TOP | TA_LEFT
    EXPECT_GT(right(topLeft), 200);
    EXPECT_EQ(left(topLeft), 0);
    EXPECT_GT(below(topLeft), 200);
    EXPECT_EQ(above(topLeft), 0);

    const QImage centred = picture(6 | 24, 1); // TA_CENTER | TA_BASELINE
    EXPECT_GT(left(centred), 100);
    // Centred text need not split evenly to the pixel: the two halves may differ by a quarter.
    EXPECT_NEAR(double(left(centred)) / right(centred), 1.0, 0.25);
    EXPECT_GT(above(centred), 200);
    EXPECT_LT(below(centred), 20);

    const QImage bottomRight = picture(2 | 8, 1); // TA_RIGHT | TA_BOTTOM
    EXPECT_EQ(right(bottomRight), 0);
    EXPECT_EQ(below(bottomRight), 0);

    const auto yellow = [](QRgb c) { return (c & 0xFFFFFF) == Yellow; };
    EXPECT_GT(count(picture(0, 2), all, yellow), 100) << "an opaque background";
    EXPECT_EQ(count(topLeft, all, yellow), 0) << "a transparent one";

    // Turned a quarter: the text runs up from its point.
    const QImage turned = picture(0, 1, 900);
    // The quarter turn carries the top of the letters to the left. Aligned at its top, the text
    // then lies to the right of its point as well as above it, so its ink is in the upper right
    // quarter.
    EXPECT_GT(count(turned, QRect(100, 0, 100, 100), bluish), 200);
    EXPECT_EQ(count(turned, QRect(0, 100, 200, 100), bluish), 0);
}

TEST(MetafilePlayer, TextOfAnyFaceIsDrawnAndExtTextOutKeepsItsOptions) {
    WmfWriter w = square();
    w.selectObject(w.createFont(-20, 400, true, "No Such Face At All", 0, 0x12));
    w.setTextColor(Blue).setBkColor(Yellow).setBkMode(1);
    w.textOut(5, 5, "Abc");
    // Opaque rectangle, clipped to it: the text's right part is cut off.
    w.extTextOut(5, 60, 2 | 4, {0, 55, 30, 90}, "WWWWWWWW", {10, 10, 10, 10, 10, 10, 10, 10});
    const QImage image = render(w.finish());
    EXPECT_GT(count(image, QRect(0, 0, 100, 40), bluish), 30) << "a missing face falls back";
    EXPECT_EQ(at(image, 2, 88), Yellow) << "the opaque rectangle";
    EXPECT_EQ(count(image, QRect(31, 55, 69, 45), bluish), 0) << "clipped to the rectangle";
}

TEST(MetafilePlayer, BitmapsAndRasterOperations) {
    // Four quadrants: red, green / blue, white (from the top).
    const std::string quadrants =
        fixtures::dibOf(fixtures::writeBmp(fixtures::BmpKind::Rgb24, 2, 2, [](int x, int y) {
            return y == 0 ? (x == 0 ? Red : Green) : (x == 0 ? Blue : White);
        }));
    const std::vector<std::pair<const char*, std::function<void(WmfWriter&)>>> blits = {
        {"StretchDIB", [&](WmfWriter& w) { w.stretchDib(0, 0, 100, 100, quadrants); }},
        {"DIBStretchBlt", [&](WmfWriter& w) { w.dibStretchBlt(0, 0, 100, 100, quadrants); }},
    };
    for (const auto& [name, blit] : blits) {
        WmfWriter w = square();
        blit(w);
        const QImage image = render(w.finish());
        EXPECT_EQ(at(image, 25, 25), Red) << name;
        EXPECT_EQ(at(image, 75, 25), Green) << name;
        EXPECT_EQ(at(image, 25, 75), Blue) << name;
        EXPECT_EQ(at(image, 75, 75), White) << name;
    }
    const std::string palette8 = fixtures::dibOf(fixtures::writeBmp(
        fixtures::BmpKind::Palette8, 10, 10, [](int x, int) { return x < 5 ? Red : Blue; }));
    WmfWriter unscaled = square();
    // Drawn unscaled, the 10 x 10 bitmap covers x 10 to 19: red up to 14, blue from 15. Pixel 25
    // is beyond it, and the second copy starts at 50.
    unscaled.dibBitBlt(10, 10, palette8).setDibToDev(50, 50, palette8);
    const QImage placed = render(unscaled.finish());
    EXPECT_EQ(at(placed, 12, 15), Red);
    EXPECT_EQ(at(placed, 17, 15), Blue);
    EXPECT_EQ(at(placed, 25, 15), White);
    EXPECT_EQ(at(placed, 52, 55), Red);

    // A mask: white keeps the ground under SRCAND, black clears it; PATCOPY, DSTINVERT,
    // BLACKNESS and WHITENESS need no bitmap.
    const std::string mask = fixtures::dibOf(fixtures::writeBmp(
        fixtures::BmpKind::Mono, 2, 1, [](int x, int) { return x == 0 ? White : Black; }));
    WmfWriter ops = square();
    ops.selectObject(ops.createBrush(0, Red));
    ops.patBlt(0, 0, 100, 50, 0x00F00021);           // PATCOPY
    // The red ground has to be there first. The mask's white left half keeps it (red AND white is
    // red), its black right half clears it.
    ops.stretchDib(0, 0, 100, 50, mask, 0x008800C6); // SRCAND
    ops.patBlt(0, 50, 50, 50, 0x00000042);           // BLACKNESS
    ops.patBlt(0, 50, 50, 50, 0x00550009);           // DSTINVERT
    // Blackness without the inversion after it. The paper is white to begin with, so this black
    // quarter is what shows that the operation draws at all.
    ops.patBlt(50, 50, 50, 50, 0x00000042);          // BLACKNESS
    const QImage done = render(ops.finish());
    EXPECT_EQ(at(done, 25, 25), Red);
    EXPECT_EQ(at(done, 75, 25), Black);
    EXPECT_EQ(at(done, 25, 75), White) << "black inverted";
    EXPECT_EQ(at(done, 75, 75), Black);
}

TEST(MetafilePlayer, ClippingAndSavedStates) {
    WmfWriter w = square();
    w.selectObject(w.createPen(5, 0, Black));
    const int blue = w.createBrush(0, Blue);
    const int red = w.createBrush(0, Red);
    w.saveDC();
    w.intersectClipRect(0, 0, 50, 100);
    // Taken out of the clip set just before, which leaves x 0 to 50 and y 20 to 100 for the blue
    // rectangle.
    w.excludeClipRect(0, 0, 50, 20);
    w.selectObject(blue);
    w.rectangle(0, 0, 101, 101);
    // Goes back to the state saved last. The object slots are not part of it: the red brush,
    // created before saving, is selected further down by the same number.
    w.restoreDC(-1);
    // The brush and the clip of before: the default white brush, nothing clipped.
    w.rectangle(60, 0, 101, 10);
    const int region = w.createRegion({{70, 50, 90, 70}});
    w.selectClipRegion(region);
    w.selectObject(red);
    w.rectangle(0, 0, 101, 101);
    const QImage image = render(w.finish());
    EXPECT_EQ(at(image, 25, 50), Blue);
    EXPECT_EQ(at(image, 25, 10), White) << "excluded";
    EXPECT_EQ(at(image, 75, 30), White) << "outside the first clip";
    EXPECT_EQ(at(image, 80, 60), Red) << "inside the region";
    EXPECT_EQ(at(image, 60, 60), White) << "outside the region";
}

TEST(MetafilePlayer, ObjectsAreSelectedByTheirSlotsAndPaletteColoursAreLookedUp) {
    WmfWriter w = square();
    w.selectObject(w.createPen(5, 0, Black));
    const int first = w.createBrush(0, Red);
    w.deleteObject(first);
    // The pen holds the lowest slot and the first brush the one after it. Deleting that brush
    // frees its slot, and a new object takes the lowest free one, so both brushes get the same
    // number.
    const int second = w.createBrush(0, Green); // takes the freed slot
    EXPECT_EQ(second, first);
    w.selectObject(second);
    w.rectangle(0, 0, 50, 50);
    w.selectObject(999); // no such slot: nothing changes
    w.rectangle(50, 0, 100, 50);
    // Its slot becomes free again, yet the next rectangle must still come out green.
    w.deleteObject(second); // the selected brush stays in use
    w.rectangle(0, 50, 50, 100);
    const int palette = w.createPalette({Red, Yellow, Blue});
    w.selectObject(palette);
    // A brush whose colour is entry 1 of the palette, in the next free slot.
    w.recordBytes(0x02FC, std::string("\0\0\1\0\0\1\0\0", 8));
    w.selectObject(palette + 1);
    w.rectangle(50, 50, 100, 100);
    const QImage image = render(w.finish());
    EXPECT_EQ(at(image, 25, 25), Green);
    EXPECT_EQ(at(image, 75, 25), Green);
    EXPECT_EQ(at(image, 25, 75), Green);
    // Entries count from 0, so entry 1 of red, yellow and blue is yellow.
    EXPECT_EQ(at(image, 75, 75), Yellow);
}

// Damaged and hostile files: each plays what it can and ends.
TEST(MetafilePlayer, DamagedFilesEndCleanly) {
    WmfWriter good({{0, 0, 1440, 1440, 1440}});
    good.setMapMode(8).setWindowExt(100, 100);
    good.selectObject(good.createBrush(2, Red, 5));
    good.selectObject(good.createFont(-12, 400, false, "Arial"));
    good.ellipse(0, 0, 100, 100).textOut(10, 10, "text").polygon({{0, 0}, {50, 90}, {90, 10}});
    good.stretchDib(0, 0, 50, 50,
                    fixtures::dibOf(fixtures::writeBmp(fixtures::BmpKind::Rle8, 3, 3,
                                                       [](int x, int) { return x ? Red : Blue; })));
    const std::string file = good.finish();
    // Every cut of a real file.
    for (std::size_t n = 0; n <= file.size(); ++n) {
        const auto m = platform::Metafile::read(bytesOf(file.substr(0, n)));
        if (m) {
            QImage image(m->info().naturalSize, QImage::Format_RGB32);
            QPainter painter(&image);
            m->play(painter, image.rect());
        }
    }
    // The first 18 bytes are the plain file's header; the hand-made records are put straight after
    // it.
    const auto header = WmfWriter().finish().substr(0, 18);
    // Writes each value as two bytes, the lower one first. Negative numbers come out in two's
    // complement: -5 becomes FB FF.
    const auto raw = [](std::initializer_list<int> values) {
        std::string s;
        for (const int v : values) {
            s += char(v & 0xFF);
            s += char((v >> 8) & 0xFF);
        }
        return s;
    };
    struct Case {
        const char* name;
        std::string records;
    };
    // A record opens with its length in 16-bit words, as a low and a high word, followed by its
    // function number. Most of these cases keep that frame readable and make a count, a slot or a
    // coordinate inside it disagree with the data.
    const std::vector<Case> cases = {
        {"a record of size 0", raw({0, 0, 0x041B})},
        {"a record beyond the file", raw({0x7FFF, 0x7FFF, 0x041B, 1, 2, 3, 4})},
        {"a polygon of more points than its record", raw({5, 0, 0x0324, 30000, 1, 2})},
        {"a poly-polygon of more polygons than its record",
         raw({6, 0, 0x0538, 30000, 4, 4}) + raw({3, 0, 0})},
        {"text longer than its record", raw({6, 0, 0x0521, 32000, 0x4141, 0x4141})},
        {"ext text with a rectangle missing", raw({7, 0, 0x0A32, 0, 0, 5, 6})},
        {"a selected object out of range", raw({4, 0, 0x012D, 60000}) + raw({4, 0, 0x01F0, 60000})},
        {"restoring states never saved", raw({4, 0, 0x0127, -5}) + raw({4, 0, 0x0127, 30000})},
        {"a bitmap of huge dimensions",
         raw({25, 0, 0x0F43, 0x20, 0xCC,   0,      100,    100,    0, 0,  100, 100,
              0,  0, 40,     0,    0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 1, 24, 0,   0})},
        {"a region of more scans than its record",
         raw({14, 0, 0x06FF, 0, 6, 0, 0, 100, 30000, 10, 0, 0, 100, 100})},
        {"a huge window onto a tiny viewport",
         raw({5, 0, 0x020C, 1, 1}) + raw({5, 0, 0x020E, 32767, 32767}) +
             raw({7, 0, 0x0418, 32767, 32767, -32768, -32768})},
        {"a font of the largest size", raw({12, 0, 0x02FB, -32768, 0, 0, 0, 400, 0, 0, 0}) +
                                           raw({4, 0, 0x012D, 0}) +
                                           raw({8, 0, 0x0521, 2, 0x4141, 0, 0})},
        {"a dashed pen over a huge line",
         raw({8, 0, 0x02FA, 1, 1, 0, 0, 0}) + raw({4, 0, 0x012D, 0}) +
             raw({5, 0, 0x0214, -32768, -32768}) + raw({5, 0, 0x0213, 32767, 32767})},
    };
    for (const Case& c : cases) {
        const auto m = platform::Metafile::read(bytesOf(header + c.records));
        ASSERT_TRUE(m.has_value()) << c.name;
        // A fixed size instead of the natural one, because the records under test set windows and
        // extents of their own, up to 32767 units.
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        m->play(painter, image.rect());
        // Getting here is the result: play() has returned. What was drawn is left open.
        SUCCEED() << c.name;
    }
    // Foreign bytes and an empty file give an empty result, which the caller has to check before
    // using the metafile.
    EXPECT_FALSE(platform::Metafile::read(bytesOf("BM not a metafile at all")).has_value());
    EXPECT_FALSE(platform::Metafile::read({}).has_value());
}

} // namespace

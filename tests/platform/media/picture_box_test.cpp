/*
 * Checks the picture box through what its window shows: picture files are written to a temporary
 * machine, loaded with setPicture(), and single pixels of the form are compared with the colours
 * put in. Bitmaps can be looked at right after loading, whereas a metafile is drawn on a worker,
 * so those tests run the event loop until a pixel or a log line tells that it has appeared. Sizes
 * of controls are in units of 15 to the pixel, while sample points are in pixels of the picture.
 * Further tests cover failed loads, which must leave the old picture in place, and labels inside
 * the box.
 */
#include "platform/media/picture_box.h"

#include "fixtures/bmp_writer.h"
#include "fixtures/wmf_writer.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/test_face.h"
#include "platform/forms/timer.h"
#include "platform/system/failure.h"
#include "platform/system/runtime.h"
#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using fixtures::BmpKind;

constexpr std::uint32_t Red = 0xFF0000, Green = 0x00FF00, Blue = 0x0000FF, White = 0xFFFFFF,
                        Black = 0x000000;

// 13 x 7, so that no row fills its four bytes: red, green, blue and white quarters.
std::uint32_t quarters(int x, int y) {
    // Columns 0 to 5 are the left side and rows 0 to 2 the top, so the quarters differ in size. An
    // image that is mirrored or upside down gives other colours at the corners.
    return y < 3 ? (x < 6 ? Red : Green) : (x < 6 ? Blue : White);
}
std::uint32_t twoColours(int x, int y) {
    return (x + y) % 3 == 0 ? Black : White;
}

// A metafile that takes a while to play: 96 x 64 pixels of `records` records, filled red, a green
// rectangle at last.
std::string slowMetafile(int records) {
    // The frame is 1440 x 960 units at 1440 to the inch; at 96 pixels to the inch that makes 96 x
    // 64 pixels, 15 units to each.
    fixtures::WmfWriter w({{0, 0, 1440, 960, 1440}});
    w.setMapMode(8).setWindowOrg(0, 0).setWindowExt(1440, 960);
    w.selectObject(w.createPen(5, 0, Black)).selectObject(w.createBrush(0, Red)); // no outline
    for (int i = 0; i < records; ++i) {
        // The offsets stay below 1000 and 700, so the ellipses, 440 x 260 units each, reach 1439
        // and 959 at most and stay within the frame.
        w.ellipse(i % 1000, i % 700, 440 + i % 1000, 260 + i % 700);
    }
    w.selectObject(w.createBrush(0, Green));
    // Being the last record, these 10 x 10 green pixels in the corner show only if the drawing was
    // played to its end.
    w.rectangle(0, 0, 150, 150);
    return w.finish();
}

bool shownLogged(const platform::test::LogRecorder& log, const std::string& name) {
    for (const std::string& line : log.lines()) {
        if (line.find("\"shown\"") != std::string::npos && line.find(name) != std::string::npos) {
            return true;
        }
    }
    return false;
}

class PictureBoxTest : public ::testing::Test {
protected:
    PictureBoxTest() {
        // Black is the colour of the bare form, so a black pixel where the picture belongs means
        // that the picture is not showing yet.
        form.setBackColor(platform::Color::rgb(0, 0, 0));
        form.Move({0, 0, 6000, 4500});
        box.setAutoSize(true);
        form.Show();
    }
    // Unloads the form while the box, which refers to it, still exists; the members are destroyed
    // only after this body, the box first.
    ~PictureBoxTest() override { form.Unload(); }

    // The colour at a pixel of the picture as the window shows it.
    std::uint32_t shown(int x, int y) {
        // The box's position is divided by 15 to get pixels, then the offset within the picture is
        // added: the box at 300, 300 puts picture pixel 0, 0 at form pixel 20, 20.
        return platform::test::pixelAt(form, box.Left() / 15 + x, box.Top() / 15 + y);
    }

    testing_support::TempMachine temp;
    platform::Form form{"frmTest"};
    platform::PictureBox box{form, {300, 300, 1500, 1500}, temp.machine()};
};

TEST_F(PictureBoxTest, EveryKindOfBmpShowsItsPixelsAtItsSize) {
    struct Case {
        BmpKind kind;
        const char* name;
        bool twoColoursOnly;
    };
    const std::vector<Case> cases = {
        {BmpKind::Mono, "1 bit", true},
        {BmpKind::Palette4, "4 bits", false},
        {BmpKind::Palette8, "8 bits", false},
        {BmpKind::Rle4, "RLE4", false},
        {BmpKind::Rle8, "RLE8", false},
        {BmpKind::Rgb555, "16 bits 555", false},
        {BmpKind::Rgb565, "16 bits 565", false},
        {BmpKind::Rgb24, "24 bits", false},
        {BmpKind::Rgb32, "32 bits", false},
        {BmpKind::TopDown24, "top-down", false},
        {BmpKind::Os2Palette8, "OS/2, 8 bits", false},
        {BmpKind::Os2Rgb24, "OS/2, 24 bits", false},
    };
    for (const Case& c : cases) {
        const auto pixel = c.twoColoursOnly ? twoColours : quarters;
        temp.write("pics/p.bmp", fixtures::writeBmp(c.kind, 13, 7, pixel));
        // The same path is loaded for each kind, so the box has to read the file again even though
        // the name has not changed. Capitals and the trailing blank must not keep the file from
        // being found.
        box.setPicture("C:\\PICS\\P.BMP ");
        EXPECT_EQ(box.Width(), 13 * 15) << c.name;
        EXPECT_EQ(box.Height(), 7 * 15) << c.name;
        // The points are the four corners and some inside; 5, 2 and 6, 2 lie on either side of the
        // line between red and green, so a shift by one pixel is noticed.
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{
                 {0, 0}, {12, 0}, {5, 2}, {6, 2}, {0, 6}, {12, 6}, {7, 4}, {3, 5}}) {
            EXPECT_EQ(shown(x, y), pixel(x, y)) << c.name << " at " << x << "," << y;
        }
    }
}

TEST_F(PictureBoxTest, AMetafileTakesItsNaturalSizeAndShowsOnTheBackColour) {
    fixtures::WmfWriter w({{0, 0, 1440, 720, 1440}});
    w.setMapMode(8).setWindowOrg(0, 0).setWindowExt(1440, 720);
    w.selectObject(w.createBrush(0, Red));
    // In pixels the ellipse spans 24 to 72 across and 12 to 36 down. Pixel 48, 24 is its centre,
    // and 2, 2 lies outside it, where the back colour shows.
    w.ellipse(360, 180, 1080, 540);
    temp.write("pics/e.wmf", w.finish());
    box.setPicture("C:\\PICS\\E.WMF");
    EXPECT_EQ(box.Width(), 96 * 15);
    EXPECT_EQ(box.Height(), 48 * 15);
    EXPECT_EQ(box.ScaleWidth(), 96 * 15);
    platform::test::waitUntil([&] { return shown(48, 24) == Red; });
    EXPECT_EQ(shown(48, 24), Red);
    EXPECT_EQ(shown(2, 2), White) << "played onto the box's white";
    // A new back colour needs the metafile drawn again, so the test waits once more before it
    // looks.
    box.setBackColor(platform::Color::rgb(0, 0, 255));
    platform::test::waitUntil([&] { return shown(2, 2) == Blue; }, 1000);
    EXPECT_EQ(shown(2, 2), Blue);
    EXPECT_EQ(shown(48, 24), Red);
}

// A metafile is played on a worker: timers and input go on while it draws, and neither the
// picture nor the text the box holds shows before it is drawn.
TEST_F(PictureBoxTest, ALargeMetafileDrawsWhileTheEventLoopRuns) {
    temp.write("pics/slow.wmf", slowMetafile(300000));
    // The label covers picture pixels 0 to 29 by 0 to 19: the sample at 5, 5 falls on it and the
    // one at 60, 40 on the picture alone.
    platform::Label label(box, {0, 0, 450, 300}); // 30 x 20 pixels
    label.setBackColor(platform::Color::rgb(0, 0, 255));
    platform::test::LogRecorder media("ssnuvok.media");
    platform::Timer timer(form);
    int ticks = 0, ticksBeforeShown = 0;
    bool coveredWhileDrawing = true;
    timer.onTimer = [&] {
        ++ticks;
        if (!shownLogged(media, "slow.wmf")) {
            // Taking the pixels paints the window: a picture drawn just now shows there first.
            // The picture's pixel is taken first: a pixel under the label alone paints only the
            // label, and the picture's first showing would go unseen.
            const std::uint32_t picture = shown(60, 40);
            const std::uint32_t text = shown(5, 5);
            const bool black = picture == Black && text == Black;
            // Asked a second time because taking the pixels may itself have brought the first
            // showing. Such a tick is not counted, as its colours may already be those of the
            // finished picture.
            if (!shownLogged(media, "slow.wmf")) {
                ++ticksBeforeShown;
                coveredWhileDrawing = coveredWhileDrawing && black;
            }
        }
    };
    timer.setInterval(5);
    timer.setEnabled(true);
    box.setPicture("C:\\PICS\\SLOW.WMF");
    EXPECT_EQ(box.Width(), 96 * 15) << "its size is known at once";
    EXPECT_FALSE(shownLogged(media, "slow.wmf")) << "not drawn while loading";
    // Waiting runs the event loop, which is what lets the timer tick and the finished drawing
    // arrive.
    ASSERT_TRUE(platform::test::waitUntil([&] { return shownLogged(media, "slow.wmf"); }, 60000));
    EXPECT_GE(ticksBeforeShown, 3) << "the timer stood still while the picture drew";
    EXPECT_TRUE(coveredWhileDrawing) << "the picture or its text showed before it was drawn";
    EXPECT_EQ(shown(5, 5), Blue) << "the text over its picture";
    EXPECT_EQ(shown(60, 40), Red);
}

// A picture loaded, or the box cleared or gone, while another draws: the drawing is dropped and
// never shows.
TEST_F(PictureBoxTest, WhatADrawingIsNoLongerWantedForNeverShows) {
    temp.write("pics/slow.wmf", slowMetafile(300000));
    temp.write("pics/blue.bmp",
               fixtures::writeBmp(BmpKind::Rgb24, 13, 7, [](int, int) { return Blue; }));
    platform::test::LogRecorder media("ssnuvok.media");
    box.setPicture("C:\\PICS\\SLOW.WMF");
    // The second load follows at once, while the slow drawing is still under way, and takes its
    // place.
    box.setPicture("C:\\PICS\\BLUE.BMP");
    ASSERT_TRUE(platform::test::waitUntil([&] { return shownLogged(media, "blue.bmp"); }));
    EXPECT_EQ(shown(0, 0), Blue);

    box.setPicture("C:\\PICS\\SLOW.WMF");
    box.setPicture("");
    box.setPicture("C:\\PICS\\SLOW.WMF");
    {
        platform::PictureBox other(form, {3000, 300, 1500, 1500}, temp.machine());
        other.setPicture("C:\\PICS\\SLOW.WMF");
    } // gone while it draws
    ASSERT_TRUE(platform::test::waitUntil([&] { return shownLogged(media, "slow.wmf"); }, 60000));
    // Gives a dropped drawing that arrives late the chance to show, so that it would be counted
    // below.
    platform::DoEvents();
    int shownLines = 0;
    for (const std::string& line : media.lines()) {
        shownLines += line.find("\"shown\"") != std::string::npos;
    }
    EXPECT_EQ(shownLines, 2) << "the blue picture, then the last slow one";
    // Green comes from the metafile's last record, so the drawing that did show is a complete one.
    EXPECT_EQ(shown(2, 2), Green);
}

TEST_F(PictureBoxTest, APlainMetafileLargerThanTheScreenIsFittedIntoIt) {
    // A drawing in hundredths of a millimetre, its placeable header taken away: 8467 x 6350
    // units for 320 x 240 pixels. The screen is 640 x 480.
    fixtures::WmfWriter big;
    big.setMapMode(8).setWindowOrg(0, 0).setWindowExt(8467, 6350);
    big.selectObject(big.createBrush(0, Red));
    big.rectangle(0, 0, 4234, 6350);
    temp.write("pics/big.wmf", big.finish());
    box.setPicture("C:\\PICS\\BIG.WMF");
    // Without the placeable header the extent counts as pixels. 8467 x 6350 is scaled down to the
    // screen's width of 640, which gives a height of 6350 * 640 / 8467, rounded to 480.
    EXPECT_EQ(box.Width(), 640 * 15);
    EXPECT_EQ(box.Height(), 480 * 15);
    platform::test::waitUntil([&] { return shown(10, 240) == Red; });
    EXPECT_EQ(shown(10, 240), Red) << "the whole drawing: its left half";
    // The halves meet at pixel 320. With the box at 20, 20, this point lies at 390, 260 of the
    // form, still inside its 400 x 300 pixels.
    EXPECT_EQ(shown(370, 240), White) << "its right half";

    // One that fits keeps its extent as pixels; one too wide is fitted with its aspect.
    for (const auto& [w, h, width, height] :
         std::vector<std::array<int, 4>>{{600, 400, 600, 400}, {1280, 200, 640, 100}}) {
        fixtures::WmfWriter plain;
        plain.setWindowExt(w, h);
        temp.write("pics/plain.wmf", plain.finish());
        box.setPicture("C:\\PICS\\PLAIN.WMF");
        EXPECT_EQ(box.Width(), width * 15) << w << " x " << h;
        EXPECT_EQ(box.Height(), height * 15) << w << " x " << h;
    }
}

TEST_F(PictureBoxTest, AFailedLoadKeepsThePictureAndTellsWhy) {
    temp.write("pics/good.bmp", fixtures::writeBmp(BmpKind::Rgb24, 13, 7, quarters));
    temp.write("pics/text.bmp", "this is no picture");
    // 40 bytes end inside the headers, which take 14 + 40.
    temp.write("pics/cut.bmp", fixtures::writeBmp(BmpKind::Rgb24, 13, 7, quarters).substr(0, 40));
    // A picture too large to hold, its pixels never written (the file is sparse).
    std::string huge = fixtures::writeBmp(BmpKind::Palette8, 1, 1, quarters);
    // Width and height stand at offsets 18 and 22, four bytes each with the lowest first: 0x3E80
    // is 16000. The length 8 is given because the text contains zero bytes.
    huge.replace(18, 8, std::string("\x80\x3E\0\0\x80\x3E\0\0", 8)); // 16000 x 16000
    temp.write("pics/huge.bmp", huge);
    // The file grows by a byte for each pixel, so it is not refused as cut short. It has to fail
    // for its size, with code 7 and not 321.
    std::filesystem::resize_file(temp.onC("pics/huge.bmp"), huge.size() + 16000ull * 16000);
    const testing_support::Fifo pipe(temp, "pics/pipe.bmp");
    box.setPicture("C:\\PICS\\GOOD.BMP");
    struct Case {
        const char* path;
        int code;
    };
    for (const Case& c : std::vector<Case>{{"C:\\PICS\\GONE.BMP", 53},
                                           {"C:\\NOWHERE\\A.BMP", 76},
                                           {"C:\\PICS\\TEXT.BMP", 321},
                                           {"C:\\PICS\\CUT.BMP", 321},
                                           {"C:\\PICS\\HUGE.BMP", 7},
                                           {"C:\\PICS\\PIPE.BMP", 321},
                                           {"C:\\PICS", 321}}) {
        try {
            box.setPicture(c.path);
            ADD_FAILURE() << c.path << " was taken";
        } catch (const platform::Failure& failure) {
            EXPECT_EQ(failure.code(), c.code) << c.path;
        }
        // The name comes back as it is spelled on disk, not in the capitals it was loaded with.
        EXPECT_EQ(box.Picture(), "C:\\pics\\good.bmp") << c.path;
        EXPECT_EQ(shown(0, 0), Red) << c.path;
    }
    EXPECT_FALSE(pipe.rescued()) << "the box waited on a FIFO";
}

TEST_F(PictureBoxTest, PixelsARunLengthFileLeavesOutAreTheFirstColourNotLeftoverMemory) {
    // An 8-bit run-length BMP whose data ends the picture at once: every pixel is left out. The
    // top-down one is a header Qt's reader gives no size for before it reads.
    const int width = 200, height = 100;
    for (const int declared : {-height, height}) {
        std::string file = "BM";
        auto put16 = [&](unsigned v) { file += char(v & 0xFF), file += char(v >> 8 & 0xFF); };
        auto put32 = [&](std::uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
        // The file is 64 bytes: 14 and 40 of headers, 8 for two colours and 2 of data, which begin
        // at offset 62. A negative height, here stored as two's complement, marks rows that run
        // from the top down.
        put32(14 + 40 + 8 + 2), put32(0), put32(14 + 40 + 8);
        put32(40), put32(width), put32(std::uint32_t(declared)), put16(1), put16(8), put32(1);
        put32(2), put32(2835), put32(2835), put32(2), put32(0);
        put32(0x0000FF00), put32(0x00FF0000); // green, red
        // In run-length data a 0 followed by a 1 ends the bitmap. The length is given because the
        // text begins with a zero byte.
        file += std::string("\0\1", 2);       // the end of the picture
        const std::string name = declared < 0 ? "top-down" : "ends";
        temp.write("pics/" + name + ".bmp", file);
        {
            // Memory of the picture's size that held red (1) until just now.
            std::vector<std::vector<std::uint8_t>> used(
                64, std::vector<std::uint8_t>(width * height, 1));
        }
        box.setPicture("C:\\PICS\\" + name + ".BMP");
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {99, 50}, {199, 99}}) {
            EXPECT_EQ(shown(x, y), Green) << declared << ": " << x << ", " << y;
        }
    }
}

TEST_F(PictureBoxTest, ALabelInsideFollowsTheTextAndLetsThePointerThrough) {
    temp.write("pics/wide.bmp",
               fixtures::writeBmp(BmpKind::Rgb24, 300, 100, [](int, int) { return Blue; }));
    box.setPicture("C:\\PICS\\WIDE.BMP");
    platform::Label label(box, {0, 0, 1500, 300});
    label.setBackStyle(platform::BackStyle::Transparent);
    label.setAlignment(platform::Alignment::Center);
    label.setFontName("No Such Face");
    label.setFontSize(12);
    label.setForeColor(platform::Color::rgb(255, 255, 0));
    label.setAutoSize(true);
    label.setCaption("Hi");
    const int oneLine = label.Height();
    EXPECT_LT(label.Width(), 1500) << "as wide as its text";
    label.setCaption("many words that together are far wider than the picture they sit on");
    // The picture is 300 pixels wide, so the text may run to 4500 units before it wraps, and the
    // label grows in height instead.
    EXPECT_EQ(label.Width(), box.ScaleWidth()) << "wrapped at the container's width";
    EXPECT_GT(label.Height(), oneLine);
    // With automatic size off, the width given to Move() holds although the text needs more room.
    label.setAutoSize(false);
    label.Move({0, 0, 1500, 300});
    EXPECT_EQ(label.Width(), 1500);

    for (const auto& [name, bad] : std::vector<std::pair<const char*, std::function<void()>>>{
             {"empty name", [&] { label.setFontName(""); }},
             {"size 0", [&] { label.setFontSize(0); }},
             {"size too large", [&] { label.setFontSize(5000); }}}) {
        try {
            bad();
            ADD_FAILURE() << name << " was taken";
        } catch (const platform::Failure& failure) {
            EXPECT_EQ(failure.code(), platform::code::InvalidPropertyValue) << name;
        }
    }

    int moves = 0;
    box.onMouseMove = [&](int, int, float, float) { ++moves; };
    label.setPointerPassesThrough(true);
    // The pointer is moved over the label, but the handler sits on the box: one call shows that
    // the move was passed on, and only once.
    platform::test::moveMouse(label, 5, 5);
    EXPECT_EQ(moves, 1) << "the box's move";
}

} // namespace

#include "players/frm_show.h"
#include "program/program.h"
#include "store/settings.h"

#include "platform/forms/test_face.h"
#include "platform/media/sound.h"
#include "platform/system/host_program.h"
#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using platform::test::DrawnPixels;

// The relative luminance of a colour (0xRRGGBB), as the contrast of text is measured for the
// web's guidelines: sRGB made linear, weighed by the eye's sensitivity.
double luminance(std::uint32_t rgb) {
    auto linear = [](std::uint32_t byte) {
        const double c = byte / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear((rgb >> 16) & 0xFF) + 0.7152 * linear((rgb >> 8) & 0xFF) +
           0.0722 * linear(rgb & 0xFF);
}

double contrast(std::uint32_t a, std::uint32_t b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A colour number of the settings (0xBBGGRR in decimal) as 0xRRGGBB.
std::uint32_t rgbOf(const std::string& number) {
    const auto n = std::uint32_t(std::stoul(number));
    return (n & 0xFF) << 16 | (n & 0xFF00) | (n >> 16 & 0xFF);
}

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1; // right and bottom inclusive
    bool empty() const { return right < left; }
};

// Where the text lies: the pixels that differ with the text drawn and without it.
Box textBox(const DrawnPixels& with, const DrawnPixels& without) {
    Box box;
    for (int y = 0; y < with.height; ++y) {
        for (int x = 0; x < with.width; ++x) {
            if (with.at(x, y) != without.at(x, y)) {
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                       std::max(box.bottom, y)};
            }
        }
    }
    return box;
}

// The slide show the demo maker lays out, as it plays: every picture large enough to fill most
// of a common screen, bitmaps and metafiles among them, and each text readable at a glance over
// the part of its picture under it: a contrast of at least 4.5:1 with every pixel of the text's
// box.
TEST(DemoSlides, FillTheScreenAndCarryTextsThatReadAtAGlance) {
    platform::setSoundOutputFactory([] { return platform::makeSilentSoundOutput(); });
    testing_support::TempMachine temp;
    ASSERT_EQ(platform::RunProgram(SSNUVOK_MAKE_DEMO, {temp.prefix().string(), "--slides"}), 0);
    ssnuvok::Program program{temp.machine()};
    ssnuvok::LoadSettings(program.settings, program.overlays, temp.machine(), "C:");
    platform::test::TestClock clock;
    ssnuvok::frmShow form(program);
    form.Load();
    const int count = form.File1.ListCount();
    ASSERT_GE(count, 2);
    std::set<std::string> kinds;
    for (int slide = 0; slide < count; ++slide) {
        clock.advance(program.SlideDelay / 1000.0);
        const std::string name = form.File1.List(slide);
        SCOPED_TRACE(name);
        kinds.insert(name.substr(name.size() - 3));
        ASSERT_TRUE(form.Label1.Visible());
        // A metafile draws on a worker; until it is drawn the box shows the screen's black.
        ASSERT_TRUE(platform::test::waitUntil([&] {
            const DrawnPixels shown = platform::test::drawnPixels(form.Picture1);
            return std::any_of(shown.pixels.begin(), shown.pixels.end(),
                               [&](std::uint32_t p) { return p != shown.pixels.front(); });
        }));
        EXPECT_GE(form.Picture1.Width(), 1280 * 15);
        EXPECT_GE(form.Picture1.Height(), 960 * 15);

        const DrawnPixels with = platform::test::drawnPixels(form.Picture1);
        form.Label1.setVisible(false);
        const DrawnPixels without = platform::test::drawnPixels(form.Picture1);
        const Box box = textBox(with, without);
        ASSERT_FALSE(box.empty()) << "no text drawn";
        // A text a glance takes in: 32 pixels or more from the top of its tallest letter to the
        // foot of its lowest, as a text of about 36 points is.
        EXPECT_GE(box.bottom - box.top + 1, 32);

        const std::uint32_t colour = rgbOf(program.overlays(ssnuvok::OverlayTable::Color, slide));
        double lowest = 100;
        for (int y = box.top; y <= box.bottom; ++y) {
            for (int x = box.left; x <= box.right; ++x) {
                lowest = std::min(lowest, contrast(colour, without.at(x, y)));
            }
        }
        EXPECT_GE(lowest, 4.5) << "\"" << form.Label1.Caption() << "\" over " << box.left << ","
                               << box.top << " - " << box.right << "," << box.bottom;
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"bmp", "wmf"}));
    platform::setSoundOutputFactory({});
}

} // namespace

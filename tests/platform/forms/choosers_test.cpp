// The common dialog's font and colour choosers, and the 3-D option buttons.
#include "platform/forms/common_dialog.h"
#include "platform/forms/form.h"
#include "platform/forms/option_3d.h"
#include "platform/forms/panel_3d.h"

#include "platform/forms/test_face.h"

#include <QFontDatabase>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace test = platform::test;

// A font of one bitmap glyph, 8 pixels high, in the plain-text format of the X server's fonts:
// a screen font that does not scale.
std::string bitmapFont(const std::string& family) {
    std::string glyph;
    for (const char* row : {"FF", "81", "81", "FF", "81", "81", "81", "81"}) {
        glyph += std::string(row) + "\n";
    }
    return "STARTFONT 2.1\n"
           "FONT -Misc-Bitmap-Medium-R-Normal--8-80-75-75-C-80-ISO10646-1\n"
           "SIZE 8 75 75\nFONTBOUNDINGBOX 8 8 0 0\n"
           "STARTPROPERTIES 8\nFOUNDRY \"Misc\"\nFAMILY_NAME \"" +
           family +
           "\"\nWEIGHT_NAME \"Medium\"\nPIXEL_SIZE 8\nCHARSET_REGISTRY \"ISO10646\"\n"
           "CHARSET_ENCODING \"1\"\nFONT_ASCENT 8\nFONT_DESCENT 0\nENDPROPERTIES\n"
           "CHARS 1\nSTARTCHAR A\nENCODING 65\nSWIDTH 1000 0\nDWIDTH 8 0\nBBX 8 8 0 0\nBITMAP\n" +
           glyph + "ENDCHAR\nENDFONT\n";
}

struct Choosers : ::testing::Test {
    platform::Form form{"frmChoosers"};
    platform::CommonDialog dialog{form};
};

TEST_F(Choosers, TheFontChooserOffersScalableFontsOnlyWhenAskedAndNoEffects) {
    const std::string family = "Ssnuvok Bitmap";
    const auto path = std::filesystem::temp_directory_path() / "ssnuvok-bitmap-test.bdf";
    std::ofstream(path) << bitmapFont(family);
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path.string()));
    std::filesystem::remove(path);
    ASSERT_GE(id, 0) << "the system takes no bitmap font";
    ASSERT_FALSE(QFontDatabase::isSmoothlyScalable(QString::fromStdString(family)));

    const auto offered = [&](int flags) {
        dialog.setFlags(flags);
        std::optional<test::ShownChooser> shown;
        test::post([&] {
            test::waitUntil([&] { return (shown = test::shownChooser()).has_value(); });
            test::cancelChooser();
        });
        EXPECT_FALSE(dialog.ShowFont());
        return shown.value_or(test::ShownChooser{});
    };
    const test::ShownChooser scalable =
        offered(platform::CommonDialog::ScreenFonts | platform::CommonDialog::ScalableOnly);
    const test::ShownChooser every = offered(platform::CommonDialog::ScreenFonts);
    QFontDatabase::removeApplicationFont(id);

    const auto has = [](const test::ShownChooser& c, const std::string& name) {
        return std::find(c.families.begin(), c.families.end(), name) != c.families.end();
    };
    EXPECT_EQ(scalable.kind, test::ShownChooser::Kind::Font);
    EXPECT_TRUE(has(scalable, "DejaVu Sans"));
    EXPECT_FALSE(has(scalable, family)) << "a bitmap font does not scale";
    EXPECT_TRUE(has(every, family));
    EXPECT_FALSE(scalable.effects);
    EXPECT_FALSE(every.effects);
}

TEST_F(Choosers, AChoiceComesBackACancelledChooserLeavesTheLastOne) {
    dialog.setFlags(platform::CommonDialog::ScreenFonts | platform::CommonDialog::ScalableOnly);
    test::post([] { EXPECT_TRUE(test::chooseFont("Liberation Serif", 24)); });
    EXPECT_TRUE(dialog.ShowFont());
    EXPECT_EQ(dialog.FontName(), "Liberation Serif");
    EXPECT_EQ(dialog.FontSize(), 24.0f);

    test::post([] { test::chooseColor(0x0000FF); });
    EXPECT_TRUE(dialog.ShowColor());
    EXPECT_EQ(dialog.Color(), 16711680) << "pure blue";
    test::post([] { test::chooseColor(0x804020); });
    EXPECT_TRUE(dialog.ShowColor());
    EXPECT_EQ(dialog.Color(), 0x80 + 256 * 0x40 + 65536 * 0x20);

    test::post([] { test::cancelChooser(); });
    EXPECT_FALSE(dialog.ShowFont());
    test::post([] { test::cancelChooser(); });
    EXPECT_FALSE(dialog.ShowColor());
    EXPECT_EQ(dialog.FontName(), "Liberation Serif");
    EXPECT_EQ(dialog.FontSize(), 24.0f);
    EXPECT_EQ(dialog.Color(), 0x80 + 256 * 0x40 + 65536 * 0x20);
}

TEST(Option3D, OneOfTheGroupIsSelectedAndClickTellsWhich) {
    platform::Form form("frmOptions");
    platform::Panel3D panel(form, {0, 0, 3000, 600});
    std::array<platform::Option3D, 2> options{
        {{panel, {90, 90, 1200, 285}, "Center"}, {panel, {1400, 90, 1200, 285}, "Size to Image"}}};
    platform::Option3D apart(form, {0, 900, 1200, 285}, "Apart");
    std::vector<int> clicks;
    for (int i = 0; i < 2; ++i) {
        options[std::size_t(i)].onClick = [&clicks, i] { clicks.push_back(i); };
    }
    const auto values = [&] {
        return std::to_string(options[0].Value()) + std::to_string(options[1].Value()) +
               std::to_string(apart.Value());
    };
    EXPECT_EQ(values(), "000");
    apart.setValue(true);
    options[1].setValue(true); // from code, as a click
    EXPECT_EQ(values(), "011") << "another container is another group";
    test::click(options[0]);
    EXPECT_EQ(values(), "101");
    test::click(options[0]);
    options[0].setValue(true);
    EXPECT_EQ(clicks, (std::vector<int>{1, 0})) << "selecting the selected one again is no click";
    options[0].setValue(false);
    EXPECT_EQ(values(), "001");
    EXPECT_EQ(options[1].Caption(), "Size to Image");
}

} // namespace

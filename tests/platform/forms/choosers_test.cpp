// The common dialog's font and colour choosers, and the 3-D option buttons.
#include "platform/forms/common_dialog.h"
#include "platform/forms/form.h"
#include "platform/forms/option_3d.h"
#include "platform/forms/panel_3d.h"

#include "platform/forms/test_face.h"
#include "fixtures/bdf_writer.h"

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

// The dialog takes the form in its constructor, so the form is declared first; members are built
// in that order and destroyed in reverse.
struct Choosers : ::testing::Test {
    platform::Form form{"frmChoosers"};
    platform::CommonDialog dialog{form};
};

TEST_F(Choosers, TheFontChooserOffersScalableFontsOnlyWhenAskedAndNoStyleOrEffects) {
    const std::string family = "Ssnuvok Bitmap";
    const auto path = std::filesystem::temp_directory_path() / "ssnuvok-bitmap-test.bdf";
    // The unnamed stream is destroyed at the end of this statement, so the font is flushed and
    // closed before Qt reads it.
    std::ofstream(path) << fixtures::writeBdfFont(family);
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path.string()));
    // Removed ahead of the asserts, so a failed one leaves no file behind.
    std::filesystem::remove(path);
    ASSERT_GE(id, 0) << "the system takes no bitmap font";
    ASSERT_FALSE(QFontDatabase::isSmoothlyScalable(QString::fromStdString(family)));

    // Shows the font chooser with the given flags, cancels it and returns what it offered.
    // ShowFont does not return until the chooser closes, so the step that looks and cancels is
    // posted first and runs while it is open.
    const auto offered = [&](int flags) {
        dialog.setFlags(flags);
        std::optional<test::ShownChooser> shown;
        test::post([&] {
            test::waitUntil([&] { return (shown = test::shownChooser()).has_value(); });
            test::cancelChooser();
        });
        EXPECT_FALSE(dialog.ShowFont());
        // A chooser that never appeared is replaced by a default one, as reading an empty optional
        // would be undefined.
        return shown.value_or(test::ShownChooser{});
    };
    const test::ShownChooser scalable =
        offered(platform::CommonDialog::ScreenFonts | platform::CommonDialog::ScalableOnly);
    const test::ShownChooser every = offered(platform::CommonDialog::ScreenFonts);
    // Application fonts belong to the whole process, so this one is taken out before the checks.
    QFontDatabase::removeApplicationFont(id);

    const auto has = [](const test::ShownChooser& c, const std::string& name) {
        return std::find(c.families.begin(), c.families.end(), name) != c.families.end();
    };
    EXPECT_EQ(scalable.kind, test::ShownChooser::Kind::Font);
    EXPECT_TRUE(has(scalable, "DejaVu Sans"));
    EXPECT_FALSE(has(scalable, family)) << "a bitmap font does not scale";
    // Shows that the font was there to be offered, so its absence above is due to ScalableOnly.
    EXPECT_TRUE(has(every, family));
    EXPECT_FALSE(scalable.effects);
    EXPECT_FALSE(every.effects);
    EXPECT_FALSE(scalable.styles) << "bold and italic are not part of the choice";
}

TEST_F(Choosers, AChoiceComesBackACancelledChooserLeavesTheLastOne) {
    dialog.setFlags(platform::CommonDialog::ScreenFonts | platform::CommonDialog::ScalableOnly);
    test::post([] { EXPECT_TRUE(test::chooseFont("Liberation Serif", 24)); });
    EXPECT_TRUE(dialog.ShowFont());
    EXPECT_EQ(dialog.FontName(), "Liberation Serif");
    EXPECT_EQ(dialog.FontSize(), 24.0f);

    test::post([] { test::chooseColor(0x0000FF); });
    EXPECT_TRUE(dialog.ShowColor());
    // The helper takes red, green, blue from the high byte down, while Color() keeps red in the
    // low byte: blue FF becomes 255 * 65536 = 16711680.
    EXPECT_EQ(dialog.Color(), 16711680) << "pure blue";
    test::post([] { test::chooseColor(0x804020); });
    EXPECT_TRUE(dialog.ShowColor());
    // Three different parts show a mix-up of any two: 128 + 16384 + 2097152 = 2113664.
    EXPECT_EQ(dialog.Color(), 0x80 + 256 * 0x40 + 65536 * 0x20);

    test::post([] { test::cancelChooser(); });
    EXPECT_FALSE(dialog.ShowFont());
    test::post([] { test::cancelChooser(); });
    EXPECT_FALSE(dialog.ShowColor());
    // Both cancelled choosers returned false, and font and colour still hold the earlier choices.
    EXPECT_EQ(dialog.FontName(), "Liberation Serif");
    EXPECT_EQ(dialog.FontSize(), 24.0f);
    EXPECT_EQ(dialog.Color(), 0x80 + 256 * 0x40 + 65536 * 0x20);
}

// Options exclude one another within their container: the two on the panel form one group, the one
// on the form another.
TEST(Option3D, OneOfTheGroupIsSelectedAndClickTellsWhich) {
    platform::Form form("frmOptions");
    platform::Panel3D panel(form, {0, 0, 3000, 600});
    std::array<platform::Option3D, 2> options{
        {{panel, {90, 90, 1200, 285}, "Center"}, {panel, {1400, 90, 1200, 285}, "Size to Image"}}};
    platform::Option3D apart(form, {0, 900, 1200, 285}, "Apart");
    std::vector<int> clicks;
    for (int i = 0; i < 2; ++i) {
        // The index is captured by value, since i changes and is gone by the time a click comes.
        options[std::size_t(i)].onClick = [&clicks, i] { clicks.push_back(i); };
    }
    // One digit an option, the two on the panel first: "011" means the second of them and the one
    // on the form are selected.
    const auto values = [&] {
        return std::to_string(options[0].Value()) + std::to_string(options[1].Value()) +
               std::to_string(apart.Value());
    };
    EXPECT_EQ(values(), "000");
    apart.setValue(true);
    options[1].setValue(true); // from code, as a click
    EXPECT_EQ(values(), "011") << "another container is another group";
    // Selecting this one clears its neighbour, and the neighbour raises no click for being
    // cleared.
    test::click(options[0]);
    EXPECT_EQ(values(), "101");
    test::click(options[0]);
    options[0].setValue(true);
    EXPECT_EQ(clicks, (std::vector<int>{1, 0})) << "selecting the selected one again is no click";
    // Clearing from code leaves the group with none selected; the neighbour does not step in.
    options[0].setValue(false);
    EXPECT_EQ(values(), "001");
    EXPECT_EQ(options[1].Caption(), "Size to Image");
}

} // namespace

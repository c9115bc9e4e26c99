/*
 * Drives the overlay text dialog with simulated keys, clicks and mouse moves, then compares the
 * stored values, the drawn sample and the setup dialog's status text with what is expected. The
 * fixture puts four pictures on a temporary machine and builds both dialogs on one Program, whose
 * settings and overlay table they share. Where the selected picture matters, the setup dialog must
 * be loaded and its row clicked before the overlay dialog opens. Expected values start from a
 * snapshot taken before the edits, so a write to the wrong place fails just as a missing one does.
 */
#include "dialogs/frm_overlay.h"

#include "program/program.h"
#include "setup/frm_setup.h"

#include "platform/forms/test_face.h"
#include "platform/system/runtime.h"
#include "fixtures/bdf_writer.h"
#include "fixtures/bmp_writer.h"
#include "tests/support/temp_machine.h"

#include <QFontDatabase>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace test = platform::test;
using ssnuvok::frmOverlay;
using ssnuvok::frmSetup;
using ssnuvok::OverlayTable;
using ssnuvok::Program;
using ssnuvok::Settings;
using Values = std::map<std::string, std::string>;

// The same text is expected whatever the reason: a file that is gone, a name of one blank, or a
// file that holds no picture.
constexpr const char* NoPicture =
    "No picture file selected.  If you want to see how your overlay text will look on an image, "
    "select an image from the setup screen list box.";

// Gives the bytes of a bitmap file in which each pixel has the same colour, so that pixels of
// another colour in the sample must come from the text.
std::string bmp(int width, int height, std::uint32_t colour) {
    return fixtures::writeBmp(fixtures::BmpKind::Rgb24, width, height,
                              [colour](int, int) { return colour; });
}

// The single overlay and the position, by name.
Values singleOverlay(const Settings& s) {
    // The map holds copies, so one taken before an edit keeps the old values. CenterText is among
    // them because the position is one setting for the whole show: it changes even while the edits
    // go to a picture's own overlay.
    return {{"OverlayText", s.OverlayText},
            {"OverlayFont", s.OverlayFont},
            {"OverlayColor", s.OverlayColor},
            {"OverlayTextSize", s.OverlayTextSize},
            {"CenterText", s.CenterText}};
}

// One picture's overlay from top to bottom: text, font, colour, size. The first index of the table
// is the row, the second the picture.
std::vector<std::string> column(const OverlayTable& t, int c) {
    return {t(0, c), t(1, c), t(2, c), t(3, c)};
}

// The setup dialog on a folder of four pictures, with the overlay dialog opened from it as its
// "Set Text" button opens it.
struct OverlayDialog : ::testing::Test {
    // The single overlay and column 2 get different values throughout, so a dialog that reads or
    // writes the wrong one of them is noticed.
    OverlayDialog() {
        // The list shows the files by name, so row 2 is c.bmp. Its colour has two full channels,
        // which keeps pure red, green and blue free for the text: a count of such pixels over this
        // picture finds letters and no background.
        temp.write("pics/a.bmp", bmp(40, 30, 0xFF0000));
        temp.write("pics/b.bmp", bmp(40, 30, 0x00FF00));
        temp.write("pics/c.bmp", bmp(900, 700, 0xFFFF00)); // larger than the sample box
        temp.write("pics/d.bmp", bmp(40, 30, 0x0000FF));
        Settings& s = program.settings;
        s.Animtype = "Bitmap";
        s.GFileDir = "C:\\PICS";
        s.GFile = "c.bmp ";
        s.ShowAll = "False";
        s.UseOverlay = "True";
        s.MultiOverlay = "False";
        s.OverlayText = "Stored";
        s.OverlayFont = "Liberation Serif";
        // Colours are stored as decimal numbers with red in the lowest byte: 255 is 0x0000FF and
        // means red, while 65280 is 0x00FF00 and means green.
        s.OverlayColor = "255";
        s.OverlayTextSize = "12";
        s.CenterText = "True";
        program.overlays(0, 2) = "Third";
        program.overlays(1, 2) = "Liberation Mono";
        program.overlays(2, 2) = "65280";
        program.overlays(3, 2) = "14";
    }

    frmSetup& openSetup() {
        setup = std::make_unique<frmSetup>(program);
        setup->Load();
        return *setup;
    }

    // The fixture keeps the dialog, and the reference is good until the next call or reset.
    // Assigning to `overlay` builds the new dialog before the old one is destroyed, so a loop has
    // to reset it first if two must not exist together.
    frmOverlay& openOverlay() {
        overlay = std::make_unique<frmOverlay>(program);
        overlay->Load();
        return *overlay;
    }

    // The order of these members matters: Program is built from the machine of `temp`, and the
    // dialogs refer to Program. Destruction runs backwards, so the overlay dialog goes first, then
    // the setup dialog, then what they stand on.
    testing_support::TempMachine temp;
    test::MessageBoxRecorder boxes;
    Program program{temp.machine()};
    std::unique_ptr<frmSetup> setup;
    std::unique_ptr<frmOverlay> overlay;
};

TEST_F(OverlayDialog, EachEditIsStoredAtOnceInTheOverlayBeingEdited) {
    // The names run from p000 to p251. The leading zeros make the order by name the order by
    // number, so row 251 is the 252nd file.
    for (int i = 0; i < 252; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "many/p%03d.bmp", i);
        temp.write(name, bmp(2, 2, 0xFFFFFF));
    }
    enum Target { Single, Column2, Nothing };
    const struct {
        const char* name;
        const char* multi;
        const char* folder;
        int row; // selected in the setup dialog's file list, -1 for none
        Target target;
    } cases[] = {
        {"one overlay for all pictures", "False", "C:\\PICS", 2, Single},
        {"the third picture's overlay", "True", "C:\\PICS", 2, Column2},
        {"per picture, no file selected", "True", "C:\\PICS", -1, Nothing},
        {"per picture, the 252nd file", "True", "C:\\MANY", 251, Nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        program.settings.MultiOverlay = c.multi;
        program.settings.CenterText = "True";
        frmSetup& setupDialog = openSetup();
        setupDialog.Dir1.setPath(c.folder);
        // With -1 no row is clicked, and the list stays without a selection.
        if (c.row >= 0) {
            test::clickRow(setupDialog.File1, c.row);
        }
        // Taken anew for each case, after the setup dialog has loaded and the row is clicked. The
        // single overlay keeps the edits of an earlier case, so only a fresh snapshot shows what
        // this dialog changes.
        const Values singleBefore = singleOverlay(program.settings);
        const OverlayTable tableBefore = program.overlays;

        frmOverlay& f = openOverlay();
        // The number follows the list even where no overlay belongs to it: -1 without a selection,
        // and 251, for which the edits below must be stored nowhere.
        EXPECT_EQ(f.OverlayNumber, c.row);
        // Without this the keys would be added to the text that was loaded, and the steps below
        // would not start at "H".
        f.Text1.setText("");
        std::vector<std::string> perKey;
        // The stored text is read after each key, not once at the end, so storing on leaving the
        // box or on OK would not pass. Where nothing may be stored, the caption of the sample is
        // recorded instead, in brackets to make an empty one visible.
        for (const char key : std::string("Hi!")) {
            test::typeText(f.Text1, std::string(1, key));
            perKey.push_back(c.target == Single    ? program.settings.OverlayText
                             : c.target == Column2 ? program.overlays(0, 2)
                                                   : "(" + f.Label1.Caption() + ")");
        }
        // The answer is queued before the click because the click does not return until the
        // chooser has closed; the queued call runs while the chooser is open.
        test::post([] { EXPECT_TRUE(test::chooseFont("DejaVu Sans", 24)); });
        test::click(f.cmdFont);
        test::post([] { test::chooseColor(0x0000FF); });
        test::click(f.cmdColor);
        // "True" was already stored, so this click proves only that choosing the centre keeps it.
        // The next click is the one that changes the value.
        test::click(f.Option3D1[0]);
        EXPECT_EQ(program.settings.CenterText, "True");
        test::click(f.Option3D1[1]);
        EXPECT_EQ(program.settings.CenterText, "False");

        // In the order of the table's rows, so that row r takes edited[r]. The blue chosen as
        // 0x0000FF is stored with its bytes the other way round: 0xFF0000, which is 16711680.
        const std::vector<std::string> edited = {"Hi!", "DejaVu Sans", "16711680", "24"};
        Values single = singleBefore;
        // Expected in each case, even where text, font, colour and size go nowhere, since the
        // position does not depend on the selected picture.
        single["CenterText"] = "False";
        OverlayTable table = tableBefore;
        switch (c.target) {
        case Single:
            EXPECT_EQ(perKey, (std::vector<std::string>{"H", "Hi", "Hi!"}));
            single["OverlayText"] = edited[0];
            single["OverlayFont"] = edited[1];
            single["OverlayColor"] = edited[2];
            single["OverlayTextSize"] = edited[3];
            break;
        case Column2:
            EXPECT_EQ(perKey, (std::vector<std::string>{"H", "Hi", "Hi!"}));
            for (int row = 0; row < 4; ++row) {
                table(row, 2) = edited[std::size_t(row)];
            }
            break;
        // Neither expected value is touched here: apart from the position, the single overlay and
        // the table must both equal their snapshots.
        case Nothing:
            EXPECT_EQ(perKey, (std::vector<std::string>{"()", "()", "()"}))
                << "the sample shows nothing";
            break;
        }
        EXPECT_EQ(singleOverlay(program.settings), single);
        EXPECT_TRUE(program.overlays == table) << column(program.overlays, 2)[0];
        if (c.target != Nothing) {
            EXPECT_EQ(f.Label1.Caption(), "Hi!");
            EXPECT_EQ(f.Label1.FontName(), "DejaVu Sans");
            EXPECT_EQ(f.Label1.FontSize(), 24.0f);
            EXPECT_GT(test::pixelCount(f.Picture1, 0x0000FF), 20) << "the sample text is blue";
        }
        test::click(f.cmdOk);
        EXPECT_FALSE(f.IsLoaded()) << "OK closes the dialog";
        EXPECT_EQ(singleOverlay(program.settings), single) << "and stores nothing more";
        // The overlay dialog goes before the setup dialog it was opened over, and both go before
        // the next case builds its own. The table is put back so that column 2 starts each case
        // with "Third".
        overlay.reset();
        setup.reset();
        program.overlays = tableBefore;
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(OverlayDialog, LoadingShowsTheOverlayAndThePositionAndChangesNothingStored) {
    const struct {
        const char* name;
        std::function<void(Program&)> stored;
        Values shown;
    } cases[] = {
        {"the single overlay, centred",
         [](Program&) {},
         {{"Text1", "Stored"},
          {"font", "Liberation Serif 12"},
          {"position", "Center"},
          {"red text", "yes"}}},
        {"the third picture's overlay",
         [](Program& p) {
             // Text, font, colour and size now come from column 2, whose green leaves no red pixel
             // although the single overlay is red. The position is still read from CenterText.
             p.settings.MultiOverlay = "True";
             p.settings.CenterText = "False";
         },
         {{"Text1", "Third"},
          {"font", "Liberation Mono 14"},
          {"position", "Size to Image"},
          {"red text", "no"}}},
        {"values the sample cannot take",
         [](Program& p) {
             // Each value falls back by itself: the empty font to MS Sans Serif, the empty size to
             // 8.25, and the word "blue", which is no number, to a colour other than red. An empty
             // CenterText counts as not centred.
             p.settings.OverlayFont = "";
             p.settings.OverlayColor = "blue";
             p.settings.OverlayTextSize = "";
             p.settings.CenterText = "";
         },
         {{"Text1", "Stored"},
          {"font", "MS Sans Serif 8.25"},
          {"position", "Size to Image"},
          {"red text", "no"}}},
        {"out of range",
         [](Program& p) {
             // 16777216 is 0x1000000, one more than the largest colour of three bytes, and 0 is no
             // usable size. The font name is still good and is kept, so only the size falls back
             // to 8.25.
             p.settings.OverlayColor = "16777216";
             p.settings.OverlayTextSize = "0";
         },
         {{"Text1", "Stored"},
          {"font", "Liberation Serif 8.25"},
          {"position", "Center"},
          {"red text", "no"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A Program for each case keeps one case's broken values out of the next; the fixture's
        // own serves only as the pattern to copy.
        Program fresh{temp.machine()};
        fresh.settings = program.settings;
        fresh.overlays = program.overlays;
        c.stored(fresh);
        frmSetup setupDialog(fresh);
        setupDialog.Load();
        test::clickRow(setupDialog.File1, 2);
        // Read after the setup dialog has loaded and handled the click, so that a difference found
        // later can come only from opening the overlay dialog.
        Values before = singleOverlay(fresh.settings);
        const OverlayTable tableBefore = fresh.overlays;

        frmOverlay f(fresh);
        f.Load();
        const platform::Label& l = f.Label1;
        char font[64];
        // %g drops trailing zeros, so 12.0 is written as "12" and 8.25 stays "8.25", as the table
        // of cases has them.
        std::snprintf(font, sizeof font, "%s %g", l.FontName().c_str(), double(l.FontSize()));
        const bool centred = f.Option3D1[0].Value();
        EXPECT_NE(centred, f.Option3D1[1].Value()) << "exactly one position is selected";
        const Values shown = {
            {"Text1", f.Text1.Text()},
            {"font", font},
            {"position", centred ? "Center" : "Size to Image"},
            {"red text", test::pixelCount(f.Picture1, 0xFF0000) > 0 ? "yes" : "no"}};
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(l.Caption(), f.Text1.Text());
        // Selecting the position stores it, so an empty one becomes "False".
        if (before["CenterText"].empty()) {
            before["CenterText"] = "False";
        }
        EXPECT_EQ(singleOverlay(fresh.settings), before);
        EXPECT_TRUE(fresh.overlays == tableBefore);
        // The folder is stored as C:\PICS, yet the path is expected in the lower case in which the
        // files were written.
        EXPECT_EQ(f.Picture1.Picture(), "C:\\pics\\c.bmp");
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(OverlayDialog, OpensCentredAndRaisedWithTheMessageFirstAndClosesFromTheKeyboard) {
    openSetup();
    frmOverlay& f = openOverlay();
    EXPECT_EQ(f.Caption(), "Overlay Text");
    EXPECT_EQ(f.Width(), 6255);
    EXPECT_EQ(f.Height(), 5475);
    EXPECT_NEAR(f.Left(), (platform::ScreenWidthTwips() - f.Width()) / 2, 15);
    // The dialog sits 200 twips above the centre. The tolerance of 15 twips is one pixel at 96
    // dots per inch, which allows for rounding to whole pixels.
    EXPECT_NEAR(f.Top(), (platform::ScreenHeightTwips() - f.Height()) / 2 - 200, 15);
    EXPECT_EQ(test::windowFrame(f), test::WindowFrame{}) << "a title, no buttons, fixed size";
    f.Show();
    // Focus comes with the window's events after Show, so it is waited for instead of being read
    // at once.
    EXPECT_TRUE(test::waitUntil([&] { return f.Text1.HasFocus(); })) << "the message comes first";
    test::pressKey(f.Text1, platform::key::Tab);
    EXPECT_TRUE(f.cmdOk.HasFocus()) << "then OK";
    // The one button closes it from the keyboard too, whatever the key says.
    for (const int key : {platform::key::Return, platform::key::Escape}) {
        // Each key closes the dialog it is pressed in, so each gets a new one.
        frmOverlay other(program);
        other.Show();
        test::pressKey(other.Text1, key);
        EXPECT_FALSE(other.IsLoaded()) << key;
    }
}

TEST_F(OverlayDialog, APictureThatCannotBeShownLeavesTheSampleEmptyWithAMessage) {
    for (const char* gfile : {"gone.bmp ", " ", "notes.txt"}) {
        SCOPED_TRACE(gfile);
        temp.write("pics/notes.txt", "no picture");
        program.settings.GFile = gfile;
        // A recorder for each name starts empty, so the count of one below belongs to this name
        // alone.
        test::MessageBoxRecorder shown;
        frmOverlay f(program);
        f.Load();
        ASSERT_EQ(shown.boxes().size(), 1u);
        EXPECT_EQ(shown.boxes()[0].text, NoPicture);
        EXPECT_EQ(shown.boxes()[0].title, "SCRNSAVE:NUVOK");
        EXPECT_EQ(shown.boxes()[0].icon, platform::MsgBoxIcon::None);
        EXPECT_EQ(f.Picture1.Picture(), "");
        EXPECT_EQ(f.Label1.Caption(), "Stored") << "the dialog stays usable";
        test::typeText(f.Text1, "!");
        EXPECT_EQ(program.settings.OverlayText, "Stored!");
        // The "!" went into the stored text; without this the next name would start from "Stored!"
        // and fail.
        program.settings.OverlayText = "Stored";
    }
    // An empty name means that no picture was chosen and gives no message, unlike the single blank
    // above, which is treated as a name that cannot be found.
    program.settings.GFile = "";
    test::MessageBoxRecorder none;
    frmOverlay f(program);
    f.Load();
    EXPECT_TRUE(none.boxes().empty()) << "no picture is asked for";
}

TEST_F(OverlayDialog, CancelledChoosersChangeNothing) {
    program.settings.MultiOverlay = "True";
    frmSetup& setupDialog = openSetup();
    test::clickRow(setupDialog.File1, 2);
    frmOverlay& f = openOverlay();
    const OverlayTable before = program.overlays;
    const int greenBefore = test::pixelCount(f.Picture1, 0x00FF00);
    // With no green pixel at the start, the comparison at the end would hold as 0 equals 0 and
    // prove nothing.
    ASSERT_GT(greenBefore, 0);

    // A bitmap font the chooser must not offer.
    const auto font = std::filesystem::temp_directory_path() / "ssnuvok-overlay-bitmap.bdf";
    std::ofstream(font) << fixtures::writeBdfFont("Ssnuvok Overlay Bitmap");
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(font.string()));
    // Deleted before the check below, which leaves the test when it fails and would otherwise
    // leave the file behind.
    std::filesystem::remove(font);
    ASSERT_GE(id, 0);

    std::optional<test::ShownChooser> chooser;
    // Runs while the click on the font button is still waiting. It copies what the chooser offers
    // before cancelling, because afterwards there is no chooser left to ask.
    test::post([&] {
        test::waitUntil([&] { return (chooser = test::shownChooser()).has_value(); });
        test::cancelChooser();
    });
    test::click(f.cmdFont);
    ASSERT_TRUE(chooser.has_value());
    EXPECT_EQ(chooser->kind, test::ShownChooser::Kind::Font);
    EXPECT_FALSE(chooser->effects) << "no underline or strike-out to choose";
    EXPECT_FALSE(
        std::count(chooser->families.begin(), chooser->families.end(), "Ssnuvok Overlay Bitmap"))
        << "scalable fonts only";
    // A font that must be offered shows that the list was really filled; an empty list would pass
    // the check before this one.
    EXPECT_TRUE(std::count(chooser->families.begin(), chooser->families.end(), "DejaVu Sans"));
    // The font is registered for the whole process, so it would stay visible to tests that run
    // later.
    QFontDatabase::removeApplicationFont(id);
    test::post([] { test::cancelChooser(); });
    test::click(f.cmdColor);

    EXPECT_TRUE(program.overlays == before);
    EXPECT_EQ(f.Label1.FontName(), "Liberation Mono");
    EXPECT_EQ(f.Label1.FontSize(), 14.0f);
    EXPECT_EQ(test::pixelCount(f.Picture1, 0x00FF00), greenBefore) << "still green";
    EXPECT_FALSE(test::shownChooser().has_value());
}

TEST_F(OverlayDialog, CentredTextSitsInTheMiddleFilledTextCoversTheBoxFromTheTop) {
    program.settings.CenterText = "False";
    program.settings.OverlayText = "Short";
    frmOverlay& f = openOverlay();
    const platform::Label& l = f.Label1;
    const platform::PictureBox& p = f.Picture1;
    // Filled text takes the whole inner area of the box, from its top left corner.
    const auto fills = [&] {
        EXPECT_EQ(l.Left(), 0);
        EXPECT_EQ(l.Top(), 0);
        EXPECT_EQ(l.Width(), p.ScaleWidth());
        EXPECT_EQ(l.Height(), p.ScaleHeight());
    };
    // Half of what the label leaves free lies before it, both down and across, give or take one
    // pixel.
    const auto inTheMiddle = [&] {
        EXPECT_NEAR(l.Top(), (p.Height() - l.Height()) / 2, 15);
        EXPECT_NEAR(l.Left(), (p.Width() - l.Width()) / 2, 15);
    };
    fills();
    test::click(f.Option3D1[0]);
    ASSERT_TRUE(l.AutoSize());
    inTheMiddle();
    const int oneLine = l.Height();
    test::click(f.Option3D1[1]);
    fills();
    test::typeText(f.Text1, ", then a message long enough to need a second line in the box");
    fills();

    test::click(f.Option3D1[0]);
    // The label has grown with its wrapped text. A quarter of a line is allowed, as two lines need
    // not be exactly twice as high as one.
    EXPECT_NEAR(l.Height(), 2 * oneLine, oneLine / 4) << "two lines";
    inTheMiddle();
    // Typed on, the text stays in the middle, as the slide show lays it out.
    f.Text1.setText("Short again");
    EXPECT_EQ(l.Height(), oneLine);
    inTheMiddle();
}

TEST_F(OverlayDialog, HoverHelpGoesToTheSetupDialogsStatusBox) {
    frmSetup& setupDialog = openSetup();
    frmOverlay& f = openOverlay();
    const std::string option =
        "Selecting \"center\" will vertically center text on image.  \"Size to image\" will "
        "expand overlay to fit the entire image, with text starting at the top.  Text is always "
        "horizontally centered.";
    const std::string sample =
        "Sample of how your message will appear.  Image displayed here is the last file "
        "selected in the setup screen list.  Large *.BMP files will be clipped here, but display "
        "full screen on playback.";
    const std::pair<platform::Control*, std::string> cases[] = {
        {&f.cmdFont, "Selects font style and size for overlay text.  Only available SCREEN "
                     "fonts will be displayed."},
        {&f.cmdColor, "Sets the color for overlay text."},
        {&f.Option3D1[0], option},
        {&f.Option3D1[1], option},
        {&f.Text1, "Enter text you want to overlay on your graphic(s).  Any length message can "
                   "be entered, but may not fit on screen.  The \"Sample\" box is only an "
                   "approximation of how your text will look."},
        {&f.Picture1, sample},
        {&f.Label1, sample},
        {&f.cmdOk, "Save changes, and return to setup screen."},
    };
    for (const auto& [control, text] : cases) {
        // A control that sends nothing leaves "before" standing. Without it, the second option
        // would pass on the text left by the first, and the label on that of the picture.
        setupDialog.Label4.setCaption("before");
        test::moveMouse(*control, 3, 3);
        EXPECT_EQ(setupDialog.Label4.Caption(), text);
    }
    // The frames say nothing; the background between them empties the box.
    for (platform::Control* quiet : std::initializer_list<platform::Control*>{
             &f.Panel3D3, &f.Panel3D2, &f.Panel3D1, &f.Panel3D5}) {
        // The expected text is what cmdOk, the last of the cases above, left in the box: moving
        // over a frame neither replaces nor clears it.
        test::moveMouse(*quiet, 1, 1);
        EXPECT_EQ(setupDialog.Label4.Caption(), "Save changes, and return to setup screen.");
    }
    test::moveMouse(f.Panel3D4, 2, 2);
    EXPECT_EQ(setupDialog.Label4.Caption(), "");
}

} // namespace

/*
 * Drives the setup dialog with clicks, keys and mouse moves as a user would, and checks what the
 * controls show and which settings change. Each test prepares program.settings, opens the dialog
 * on a temporary machine and acts on it. The controls write to program.settings at once, while the
 * settings file changes only when the dialog is confirmed, which the last test checks by running
 * Main itself. Message boxes are recorded throughout, so a test can also show that none appeared.
 * stateOf turns the dialog into named strings, which lets tables of expected values be compared
 * with it.
 */
#include "setup/frm_setup.h"

#include "platform/system/failure.h"
#include "program/program.h"
#include "startup/main_routine.h"
#include "store/demo_settings.h"
#include "store/settings.h"

#include "platform/forms/test_face.h"
#include "tests/support/tab_walk.h"
#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

namespace test = platform::test;
namespace fs = std::filesystem;
using ssnuvok::frmSetup;
using ssnuvok::Program;
using ssnuvok::Settings;
using Strings = std::vector<std::string>;
using State = std::map<std::string, std::string>;

// A machine with a folder of animations and video, one of pictures and an empty one, and a drive
// A: whose link leads nowhere.
struct Setup : ::testing::Test {
    // The files are empty, since the lists go by name alone. readme.txt fits none of the patterns
    // and must not appear in a list. The pictures run from p10 to p21, and every third one, p10,
    // p13, p16 and p19, is a .wmf, so both picture patterns have matches.
    Setup() {
        for (const char* name : {"one.fli", "two.flc", "movie.avi", "readme.txt"}) {
            temp.write(std::string("anims/") + name, "");
        }
        for (int i = 0; i < 12; ++i) {
            temp.write("pics/p" + std::to_string(10 + i) + (i % 3 == 0 ? ".wmf" : ".bmp"), "");
        }
        fs::create_directories(temp.onC("empty"));
        // The link may point to a missing folder, as creating it does not look at the target. Its
        // last part also serves as the drive's label in the test of the unreadable drive.
        fs::create_directory_symlink("/nonexistent-ssnuvok-disk", temp.prefix() / "dosdevices/a:");
        // One blank stands for "no file chosen" in these tests. It follows the blank after the
        // colon, which is why the label is expected as "Video:  " with two blanks.
        program.settings.Vdofile = " ";
        program.settings.GFile = " ";
    }

    // Makes the dialog and runs its loading, as Main's modal show does before showing it.
    frmSetup& open() {
        // The new dialog is built first, and the assignment then destroys the old one, so a
        // reference from an earlier call must not be used after this. The object outlives its
        // window: Confirmed and IsLoaded can still be read once the dialog has been unloaded.
        dialog = std::make_unique<frmSetup>(program);
        dialog->Load();
        return *dialog;
    }

    // Opens a folder shown in the directory list as the user does, with a double click.
    static void openFolder(frmSetup& form, const std::string& name) {
        // Finds the row by its exact text, case included, among the rows shown at the moment, so a
        // folder elsewhere has to be reached through "c:\" first. A failed ASSERT leaves this
        // helper only, and the calling test goes on.
        const Strings rows = test::shownRows(form.Dir1);
        const auto it = std::find(rows.begin(), rows.end(), name);
        ASSERT_NE(it, rows.end()) << name;
        test::doubleClickRow(form.Dir1, int(it - rows.begin()));
    }

    // Program is built from temp's machine and the dialog holds on to the program, so this order
    // matters: members are destroyed from the last to the first, the dialog before the program and
    // the program before the machine.
    testing_support::TempMachine temp;
    test::MessageBoxRecorder boxes;
    Program program{temp.machine()};
    std::unique_ptr<frmSetup> dialog;
};

// What a user sees of the dialog, by name.
State stateOf(frmSetup& f) {
    std::string shown;
    // One check box stands for the options of each type: A for animations, V for video, B for
    // pictures. With no type stored all three are visible and the result is "AVB".
    const std::pair<const char*, platform::Control*> options[] = {
        {"A", &f.Check3D8}, {"V", &f.Check3D3}, {"B", &f.Check3D6}};
    for (const auto& [set, control] : options) {
        if (control->Visible()) {
            shown += set;
        }
    }
    std::string rows;
    for (const std::string& row : test::shownRows(f.File1)) {
        rows += (rows.empty() ? "" : ",") + row;
    }
    std::string boxes;
    // One digit for each box, in the order ShowAll, UseOverlay, MultiOverlay, UseSound,
    // PlayAllFli, FadeFli, FullScreen, ScaleAvi, PwdEnabled. So "000011100" means that PlayAllFli,
    // FadeFli and FullScreen are ticked.
    for (platform::Check3D* c : {&f.Check3D6, &f.Check3D5, &f.Check3D7, &f.Check3D4, &f.Check3D8,
                                 &f.Check3D1, &f.Check3D2, &f.Check3D3, &f.ChkPwdEnabled}) {
        boxes += std::to_string(c->Value());
    }
    std::string enabled;
    // The digits follow the boxes that switch them: the first two depend on UseOverlay, the third
    // on UseSound, the next four on PlayAllFli and the last on PwdEnabled. "00100001" therefore
    // means that sound and password are on.
    for (platform::Control* c : std::initializer_list<platform::Control*>{
             &f.cmdSetText, &f.Check3D7, &f.cmdSetSound, &f.Combo1, &f.Combo2, &f.Panel3D5,
             &f.Check3D1, &f.cmdSetPwd}) {
        enabled += c->Enabled() ? "1" : "0";
    }
    return {{"List1", std::to_string(f.List1.ListIndex())},
            {"options", shown},
            {"pattern", f.File1.Pattern()},
            {"File1", f.File1.Path() + ": " + rows},
            {"Dir1", f.Dir1.Path()},
            {"Drive1", f.Drive1.Drive()},
            {"Label1", f.Label1.Caption()},
            {"Label3", f.Label3.Caption()},
            {"Text1", f.Text1.Text()},
            {"HScroll2", std::to_string(f.HScroll2.Value())},
            {"Combo1", f.Combo1.Text()},
            {"Combo2", f.Combo2.Text()},
            {"boxes", boxes},
            {"dependants", enabled}};
}

TEST_F(Setup, LoadingPutsTheStoredSettingsIntoTheControls) {
    // Each row fills a fresh set of settings, loads the dialog and compares only the controls it
    // names, so a short list of expected values leaves the others unchecked. The optional last
    // function looks at the settings afterwards, because loading must not change what is stored.
    const struct {
        const char* name;
        std::function<void(Settings&)> stored;
        State expected;
        std::function<void(const Settings&)> after = [](const Settings&) {};
    } cases[] = {
        {"every key empty",
         [](Settings&) {},
         {{"List1", "-1"},
          {"options", "AVB"},
          {"pattern", "*.vdo;*.fli;*.flc"},
          {"File1", "C:\\: "},
          {"Label1", ""},
          {"Label3", ""},
          {"Text1", ""},
          {"HScroll2", "30"},
          {"Combo1", ""},
          {"Combo2", ""},
          {"boxes", "000000000"},
          {"dependants", "00000000"}},
         [](const Settings& s) {
             EXPECT_EQ(s.Animtype, "");
             EXPECT_EQ(s.Playspeed, "") << "nothing is written back for an empty key";
             EXPECT_EQ(s.ShowAll, "");
             EXPECT_EQ(s.PwdEnabled, "");
         }},
        {"animations",
         [](Settings& s) {
             // The row mixes "-1" and "True", and both tick their box. The fade speed is stored in
             // milliseconds and shown in seconds, so 1000 becomes "1". The folder is shown in the
             // spelling it has on the disk, "C:\anims".
             s.Animtype = "Autodesk";
             s.Videodir = "C:\\ANIMS";
             s.Vdofile = "two.flc ";
             s.PlayAllFli = "-1";
             s.LoopEachFli = "15";
             s.FliFadeSpeed = "1000";
             s.FadeFli = "True";
             s.FullScreen = "-1";
             s.Playspeed = "45";
         },
         {{"List1", "0"},
          {"options", "A"},
          {"pattern", "*.fli;*.flc"},
          {"File1", "C:\\anims: one.fli,two.flc"},
          {"Dir1", "C:\\anims"},
          {"Label1", "Video: two.flc "},
          {"Label3", "45"},
          {"HScroll2", "45"},
          {"Combo1", "15"},
          {"Combo2", "1"},
          {"boxes", "000011100"},
          {"dependants", "00011110"}},
         [](const Settings& s) {
             EXPECT_EQ(s.Playspeed, "45");
             EXPECT_EQ(s.Videodir, "C:\\ANIMS") << "a folder is stored only when a file is picked";
         }},
        {"video",
         [](Settings& s) {
             s.Animtype = "VidForWin";
             s.Videodir = "C:\\anims";
             s.Vdofile = "movie.avi ";
             s.ScaleAvi = "-1";
             s.ScaleAviAmt = "150";
             s.UseSound = "True";
             s.PwdEnabled = "-1";
         },
         {{"List1", "1"},
          {"options", "V"},
          {"File1", "C:\\anims: movie.avi"},
          {"Label1", "Video: movie.avi "},
          {"Text1", "150"},
          {"boxes", "000100011"},
          {"dependants", "00100001"}}},
        {"all pictures",
         [](Settings& s) {
             s.Animtype = "Bitmap";
             s.GFileDir = "C:\\pics";
             s.GFile = "p11.bmp ";
             s.ShowAll = "True";
             s.UseOverlay = "True";
             s.MultiOverlay = "True";
         },
         {{"List1", "2"},
          {"options", "B"},
          {"pattern", "*.bmp;*.wmf"},
          {"Label1", "12 images selected."},
          {"boxes", "111000000"},
          {"dependants", "11000000"}}},
        {"one picture",
         [](Settings& s) {
             s.Animtype = "Bitmap";
             s.GFileDir = "C:\\pics";
             s.GFile = "p11.bmp ";
             s.ShowAll = "False";
         },
         {{"Label1", "Image: p11.bmp "}, {"boxes", "000000000"}}},
        {"values the lists do not have",
         [](Settings& s) {
             // 12 and 300 are not among the entries, so both combo boxes show nothing while the
             // settings keep their values. A speed of 100 still appears in Label3, but the scroll
             // bar stands at 30.
             s.LoopEachFli = "12";
             s.FliFadeSpeed = "300";
             s.Playspeed = "100";
         },
         {{"Combo1", ""}, {"Combo2", ""}, {"Label3", "100"}, {"HScroll2", "30"}},
         [](const Settings& s) {
             EXPECT_EQ(s.LoopEachFli, "12");
             EXPECT_EQ(s.FliFadeSpeed, "300");
             EXPECT_EQ(s.Playspeed, "100");
         }},
        {"a new machine's",
         [](Settings& s) { s = ssnuvok::DemoSettings("C:\\ANIMS", "C:\\PICS"); },
         {{"List1", "0"},
          {"options", "A"},
          {"File1", "C:\\anims: one.fli,two.flc"},
          {"Label1", "Video: aurora.flc "},
          {"HScroll2", "15"},
          {"Combo1", "2"},
          {"Combo2", ".50"},
          {"boxes", "100111100"},
          {"dependants", "00111110"}}},
        {"a stored folder that is gone",
         [](Settings& s) {
             // Neither value can be used, yet loading goes through without a message: the
             // directory list falls back to the root and the scroll bar to 30.
             s.Animtype = "Autodesk";
             s.Videodir = "C:\\gone";
             s.Playspeed = "fast";
         },
         {{"List1", "0"}, {"Dir1", "C:\\"}, {"Label1", "Video:  "}, {"HScroll2", "30"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one program, so the settings start anew each time. The two blanks are set
        // again because the assignment wipes those from the fixture.
        program.settings = Settings{};
        program.settings.Vdofile = " ";
        program.settings.GFile = " ";
        c.stored(program.settings);
        frmSetup& form = open();
        const State state = stateOf(form);
        for (const auto& [key, value] : c.expected) {
            // at throws for a name that stateOf does not deliver, so a mistyped key in the table
            // cannot pass unnoticed.
            EXPECT_EQ(state.at(key), value) << key;
        }
        c.after(program.settings);
        EXPECT_TRUE(form.List1.HasFocus() || !form.Visible());
    }
    EXPECT_EQ(boxes.texts(), Strings{});
}

TEST_F(Setup, OkStoresTheSpeedOnceMoreAndCancelLeaves) {
    // Loading leaves the scroll bar at 30 for this value, and "OK" stores the position of the bar.
    // The 100 is therefore replaced by 30 although the user never touched the speed.
    program.settings.Playspeed = "100";
    frmSetup& form = open();
    form.Show();
    test::click(form.cmdOK);
    EXPECT_TRUE(form.Confirmed());
    EXPECT_FALSE(form.IsLoaded());
    EXPECT_EQ(program.settings.Playspeed, "30");

    frmSetup& again = open();
    again.Show();
    test::click(again.CmdCancel);
    EXPECT_FALSE(again.Confirmed());
    EXPECT_FALSE(again.IsLoaded());

    // Pressed while the list has the keyboard: Return has to act as "OK" and Escape as "Cancel",
    // although neither button has the focus.
    for (const int key : {platform::key::Escape, platform::key::Return}) {
        frmSetup& keyed = open();
        keyed.Show();
        test::pressKey(keyed.List1, key);
        EXPECT_FALSE(keyed.IsLoaded());
        EXPECT_EQ(keyed.Confirmed(), key == platform::key::Return);
    }
}

TEST_F(Setup, EachCheckBoxWritesItsSettingAndSwitchesItsDependants) {
    // The settings use two spellings for a ticked box, "-1" and "0" or "True" and "False", and
    // each key has to keep its own. The members are given as pointers to members, so one loop can
    // serve all nine boxes.
    const struct {
        platform::Check3D frmSetup::*box;
        std::string Settings::*key;
        const char* ticked;
        const char* cleared;
    } cases[] = {
        {&frmSetup::Check3D8, &Settings::PlayAllFli, "-1", "0"},
        {&frmSetup::Check3D2, &Settings::FullScreen, "-1", "0"},
        {&frmSetup::Check3D1, &Settings::FadeFli, "True", "False"},
        {&frmSetup::Check3D3, &Settings::ScaleAvi, "-1", "0"},
        {&frmSetup::Check3D6, &Settings::ShowAll, "True", "False"},
        {&frmSetup::Check3D7, &Settings::MultiOverlay, "True", "False"},
        {&frmSetup::Check3D4, &Settings::UseSound, "True", "False"},
        {&frmSetup::ChkPwdEnabled, &Settings::PwdEnabled, "-1", "0"},
        {&frmSetup::Check3D5, &Settings::UseOverlay, "True", "False"},
    };
    // With no type stored the options of all three types are visible, so every box can be clicked
    // without choosing a row in List1 first. All boxes start cleared, which makes the first click
    // in the loop the one that ticks.
    frmSetup& form = open();
    form.Show();
    // The dependants as the dialog's table gives them.
    const std::map<platform::Check3D*, std::vector<platform::Control*>> dependants{
        {&form.Check3D8, {&form.Panel3D5, &form.Combo1, &form.Check3D1, &form.Combo2}},
        {&form.Check3D5, {&form.cmdSetText, &form.Check3D7}},
        {&form.Check3D4, {&form.cmdSetSound}},
        {&form.ChkPwdEnabled, {&form.cmdSetPwd}},
    };
    for (const auto& c : cases) {
        platform::Check3D& box = form.*c.box;
        SCOPED_TRACE(box.Caption());
        box.setEnabled(true); // Check3D1 and Check3D7 wait for their boxes
        test::click(box);
        EXPECT_EQ(program.settings.*c.key, c.ticked);
        const auto it = dependants.find(&box);
        // A box without an entry in the map, such as Check3D2, gets an empty list here and is
        // checked for its setting alone.
        for (platform::Control* d :
             it == dependants.end() ? std::vector<platform::Control*>{} : it->second) {
            EXPECT_TRUE(d->Enabled());
        }
        test::click(box);
        EXPECT_EQ(program.settings.*c.key, c.cleared);
        for (platform::Control* d :
             it == dependants.end() ? std::vector<platform::Control*>{} : it->second) {
            EXPECT_FALSE(d->Enabled());
        }
    }
    form.Unload();
}

TEST_F(Setup, ADisabledOrHiddenControlKeepsItsValueAndSetting) {
    program.settings.Animtype = "Autodesk";
    program.settings.PlayAllFli = "-1";
    program.settings.FadeFli = "True";
    program.settings.LoopEachFli = "3";
    program.settings.FliFadeSpeed = "750";
    program.settings.UseOverlay = "True";
    program.settings.MultiOverlay = "True";
    frmSetup& form = open();
    form.Show();
    // Both boxes are loaded ticked, so these clicks clear them. That disables the controls that
    // depend on them, but must not write to the settings of those controls, or ticking the box
    // again could not bring the old choices back.
    test::click(form.Check3D8);
    test::click(form.Check3D5);
    EXPECT_FALSE(form.Combo1.Enabled());
    EXPECT_FALSE(form.Check3D7.Enabled());
    EXPECT_EQ(program.settings.FadeFli, "True");
    EXPECT_EQ(program.settings.LoopEachFli, "3");
    EXPECT_EQ(program.settings.FliFadeSpeed, "750");
    EXPECT_EQ(program.settings.MultiOverlay, "True");
    test::click(form.Check3D8);
    EXPECT_TRUE(form.Combo2.Enabled());
    // 750 milliseconds, shown in seconds without a leading zero.
    EXPECT_EQ(form.Combo2.Text(), ".75");
    EXPECT_EQ(form.Check3D1.Value(), 1);

    test::clickRow(form.List1, 2); // to pictures and back: the animation options come back
    EXPECT_FALSE(form.Check3D8.Visible());
    test::clickRow(form.List1, 0);
    EXPECT_TRUE(form.Check3D8.Visible());
    EXPECT_EQ(form.Check3D8.Value(), 1);
    EXPECT_TRUE(form.Combo1.Enabled());
    EXPECT_EQ(form.Combo1.Text(), "3");
    form.Unload();
}

TEST_F(Setup, TheListsTextAndSpeedWriteTheirSettingsAsTheUserChanges) {
    // The two combo boxes are disabled unless this box is ticked, so no entry could be picked
    // without it.
    program.settings.PlayAllFli = "-1";
    frmSetup& form = open();
    form.Show();
    test::pickEntry(form.Combo2, 3);
    EXPECT_EQ(program.settings.FliFadeSpeed, "1000");
    // The position is not the value: entry 10 stores "15", while entry 4, picked in the last test
    // of the file, stores "5".
    test::pickEntry(form.Combo1, 10);
    EXPECT_EQ(program.settings.LoopEachFli, "15");

    Strings stored;
    // The setting is written with every key, not when the field loses the focus, so the steps "1",
    // "15" and "150" are all seen. After three backspaces it is empty again, not "0".
    for (const char* key : {"1", "5", "0"}) {
        test::typeText(form.Text1, key);
        stored.push_back(program.settings.ScaleAviAmt);
    }
    for (int i = 0; i < 3; ++i) {
        test::pressKey(form.Text1, platform::key::Back);
    }
    stored.push_back(program.settings.ScaleAviAmt);
    EXPECT_EQ(stored, (Strings{"1", "15", "150", ""}));

    test::dragScrollThumb(form.HScroll2, 45);
    EXPECT_EQ(form.HScroll2.Value(), 45);
    EXPECT_EQ(program.settings.Playspeed, "45");
    EXPECT_EQ(form.Label3.Caption(), "45");
    // A click on the track moves by 3, from 45 to 48. A click on the arrow moves by 1, as the test
    // of "Show" relies on.
    test::clickScrollBar(form.HScroll2, test::ScrollPart::TrackRight);
    EXPECT_EQ(program.settings.Playspeed, "48");
    form.Unload();
}

TEST_F(Setup, ATypeChangeShowsItsFilesFolderAndOptionsAndTouchesNoFileSetting) {
    program.settings.Videodir = "C:\\anims";
    program.settings.Vdofile = "one.fli ";
    program.settings.GFileDir = "C:\\pics";
    program.settings.GFile = "p10.wmf";
    frmSetup& form = open();
    form.Show();
    // Autodesk and VidForWin share the folder in Videodir and differ only in the pattern, while
    // Bitmap takes its folder from GFileDir. Each click therefore has to change both the pattern
    // and, where needed, the folder.
    const struct {
        int row;
        const char* type;
        const char* options;
        const char* files;
    } cases[] = {
        {0, "Autodesk", "A", "C:\\anims: one.fli,two.flc"},
        {1, "VidForWin", "V", "C:\\anims: movie.avi"},
        {2, "Bitmap", "B",
         "C:\\pics: p10.wmf,p11.bmp,p12.bmp,p13.wmf,p14.bmp,p15.bmp,p16.wmf,p17.bmp,p18.bmp,"
         "p19.wmf,p20.bmp,p21.bmp"},
    };
    for (const auto& c : cases) {
        test::clickRow(form.List1, c.row);
        const State state = stateOf(form);
        EXPECT_EQ(program.settings.Animtype, c.type);
        EXPECT_EQ(state.at("options"), c.options) << c.type;
        EXPECT_EQ(state.at("File1"), c.files) << c.type;
    }
    EXPECT_EQ(program.settings.Vdofile, "one.fli ") << "an animation stays chosen for the video";
    EXPECT_EQ(program.settings.GFile, "p10.wmf");
    form.Unload();
}

TEST_F(Setup, TheSelectionLabelFollowsFolderChangesFileClicksAndShowAll) {
    program.settings.Animtype = "Autodesk";
    program.settings.Videodir = "C:\\";
    frmSetup& form = open();
    form.Show();
    // Needs the Setup:: in its body: the bare name would mean this variable, not the fixture's
    // function.
    const auto openFolder = [&](const char* name) { Setup::openFolder(form, name); };
    openFolder("anims");
    // Going to another folder picks no file, so the label still shows the stored single blank.
    EXPECT_EQ(form.Label1.Caption(), "Video:  ");
    test::clickRow(form.File1, 1);
    EXPECT_EQ(program.settings.Videodir, "C:\\anims");
    EXPECT_EQ(program.settings.Vdofile, "two.flc ") << "the name and exactly one blank";
    EXPECT_EQ(form.Label1.Caption(), "Video: two.flc ");

    test::clickRow(form.List1, 2);
    test::click(form.Check3D6);
    EXPECT_EQ(form.Label1.Caption(), "0 images selected.") << "C:\\ has no pictures";
    openFolder("c:\\");
    openFolder("pics");
    // The wording depends on the event: a change of folder says "files", while a click on a file
    // or on the box says "images". Both forms are expected as they stand.
    EXPECT_EQ(form.Label1.Caption(), "12 files selected.");
    test::clickRow(form.File1, 3);
    EXPECT_EQ(program.settings.GFileDir, "C:\\pics");
    EXPECT_EQ(program.settings.GFile, "p13.wmf") << "a picture's name gets no blank";
    EXPECT_EQ(form.Label1.Caption(), "12 images selected.");
    test::click(form.Check3D6);
    EXPECT_EQ(form.Label1.Caption(), "Image: p13.wmf");
    openFolder("c:\\");
    openFolder("empty");
    // With the box cleared the label names the stored picture, and neither of the two folder
    // changes may alter it. Only ticking the box again makes the label count the files of the
    // folder on show, which is none here.
    EXPECT_EQ(form.Label1.Caption(), "Image: p13.wmf");
    test::click(form.Check3D6);
    EXPECT_EQ(form.Label1.Caption(), "0 images selected.");
    EXPECT_EQ(program.settings.GFileDir, "C:\\pics") << "a folder is stored with a file only";
    form.Unload();
}

TEST_F(Setup, ADriveThatCannotBeReadIsReportedAndTheListsStay) {
    program.settings.Animtype = "Autodesk";
    program.settings.Videodir = "C:\\anims";
    frmSetup& form = open();
    form.Show();
    const std::string files = stateOf(form).at("File1");
    // Entry 0 is drive A:, whose link leads nowhere. Entry 2, picked further down, is Z:, which
    // can be read and so must not add a second box.
    test::pickEntry(form.Drive1, 0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].title, "DRIVE ERROR");
    EXPECT_EQ(boxes.boxes()[0].icon, platform::MsgBoxIcon::None);
    EXPECT_EQ(boxes.boxes()[0].text,
              "Unable to access drive a: [nonexistent-ssnuvok-disk] .  Please check that the "
              "drive door is closed, and the disk is OK.");
    // The drive box keeps the drive that failed, while the directory and file lists stay on the
    // last folder that could be read. The three controls may disagree after an error.
    EXPECT_EQ(form.Drive1.Drive(), "a: [nonexistent-ssnuvok-disk]");
    EXPECT_EQ(form.Dir1.Path(), "C:\\anims");
    EXPECT_EQ(stateOf(form).at("File1"), files);
    test::pickEntry(form.Drive1, 2);
    EXPECT_EQ(form.Dir1.Path(), "Z:\\");
    EXPECT_EQ(boxes.boxes().size(), 1u);
    form.Unload();

    // Loading runs the same change: a stored folder on that drive is reported before the
    // dialog shows.
    program.settings.Videodir = "A:\\ANIMS";
    // This replaces the dialog that form refers to, so the check below goes through the dialog
    // member. The count rises from 1 to 2, and the directory list starts at the root.
    open();
    EXPECT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(dialog->Dir1.Path(), "C:\\");
}

TEST_F(Setup, TheStatusBoxShowsTheHelpOfTheControlUnderTheMouse) {
    frmSetup& f = open();
    f.Show();
    // Several of these controls are disabled at this point, Check3D7 and cmdSetSound among them,
    // because no box is ticked. They must show their help all the same. The order matters, as
    // later checks use entries 1 and 4 by position.
    const std::pair<platform::Control*, const char*> cases[] = {
        {&f.List1, "Selects the animation type to show.  \"Image Display\" swaps between all "
                   "graphics (BMP/WMF) in selected directory."},
        {&f.Dir1, "Sets the path to animation/image files."},
        {&f.Label1, "Current path and animation."},
        {&f.Check3D8, "Select to show all animations in the selected directory back to back."},
        {&f.Check3D2, "Select to run Autodesk .Fli animations full screen.  320 x 200 Fli files "
                      "only.  (If both \"full screen\" and \"show all\" are checked, mouse will "
                      "NOT end screensaver.  Use a keypress instead."},
        {&f.Panel3D5, "Number of times to repeat before playing the next animation."},
        {&f.Check3D1, "Select to put a fade transition between each animation.  Only available "
                      "with full screen .FLI files on most video hardare."},
        {&f.Check3D3, "Select to enter a value to scale the display size of your .AVI file."},
        {&f.Check3D6, "Select to display all files of the selected type in the current directory."},
        {&f.Check3D5, "Enables/Disables text overlay."},
        {&f.Check3D7, "Enables multiple overlays.  If checked, each graphic you select will have "
                      "its own text, font and color. (Up to 250 separate overlays)"},
        {&f.cmdSetText, "Sets the overlay message and display settings."},
        {&f.Check3D4, "Enables Wave audio playback.  To use, an audio device must be set up in "
                      "window's \"control panel\\drivers\" configuration."},
        {&f.cmdSetSound, "Selects the .WAV audio file to play."},
        {&f.Frame3D6, "Enables Password Protection."},
        {&f.cmdSetPwd, "Set Password."},
        {&f.Frame3D2, "Playback speed in frames per second.  If \"Image Display\" is selected, "
                      "swap speed is 1/20th of shown value (1 = 20 seconds, 20 = 1 second)."},
        {&f.cmdOK, "Save settings and end setup."},
        {&f.CmdShow, "Display selected animation."},
        {&f.CmdCancel, "End setup without saving settings."},
    };
    EXPECT_EQ(f.Label4.Caption(), "");
    for (const auto& [control, text] : cases) {
        test::moveMouse(*control, 2, 2);
        EXPECT_EQ(f.Label4.Caption(), text);
        // Moving on to a control without help, or to a bare part of a frame, leaves the text.
        for (platform::Control* quiet : std::initializer_list<platform::Control*>{
                 &f.Drive1, &f.Combo1, &f.Combo2, &f.Text1, &f.HScroll2, &f.ChkPwdEnabled,
                 &f.Label3, &f.Label2, &f.Label5, &f.Label4, &f.Frame3D1, &f.Frame3D4, &f.Frame3D8,
                 &f.Panel3D11, &f.Panel3D1, &f.Panel3D2}) {
            test::moveMouse(*quiet, 1, 1);
        }
        EXPECT_EQ(f.Label4.Caption(), text);
    }
    // Over the empty part of the frame that holds the full-screen box.
    test::moveMouse(f.Check3D2, 3, 3);
    // Height is in twips and the mouse position in pixels, hence the division by 15. The point
    // lies three pixels above the lower edge of the frame.
    test::moveMouse(f.Frame3D8, 2, f.Frame3D8.Height() / 15 - 3);
    EXPECT_EQ(f.Label4.Caption(), cases[4].second);

    const struct {
        int row;
        const char* text;
    } files[] = {
        {0, "List of available Autodesk (.FLI & FLC) animations in the selected directory."},
        {1, "List of available Video For Windows (.AVI) files in the selected directory."},
        {2, "List of available graphic images (.BMP & .WMF) in the selected directory."},
    };
    for (const auto& c : files) {
        test::clickRow(f.List1, c.row);
        test::moveMouse(f.File1, 10, 10);
        EXPECT_EQ(f.Label4.Caption(), c.text);
    }
    // Set behind the dialog's back, since no row of List1 gives such a type. The help for File1 is
    // chosen from the setting at the moment of the move, so the text from Dir1, put there first,
    // has to stay.
    program.settings.Animtype = "other";
    test::moveMouse(f.Dir1, 3, 3);
    test::moveMouse(f.File1, 10, 10);
    EXPECT_EQ(f.Label4.Caption(), cases[1].second) << "for another type File1 leaves it";
    EXPECT_EQ(program.Label4, &f.Label4) << "the option dialogs reach the box while it is open";
    f.Unload();
}

// Every help text of the dialog shows whole in the status box: its place and size are the
// dialog's, its longest texts run to four lines.
TEST_F(Setup, EveryHelpTextShowsWholeInTheStatusBox) {
    frmSetup& f = open();
    f.Show();
    // Compares the height the current text needs with the height of the box. The least width makes
    // sure that the text was measured over nearly the whole box, whose 4380 twips are 292 pixels.
    const auto expectWhole = [&] {
        const test::LabelText text = test::labelText(f.Label4);
        EXPECT_LE(text.textHeight, text.height) << f.Label4.Caption();
        EXPECT_GE(text.width, 280) << "the text has the box's width";
    };
    for (platform::Control* control : std::initializer_list<platform::Control*>{
             &f.List1,     &f.Dir1,       &f.Label1,   &f.Check3D8,    &f.Check3D2,
             &f.Panel3D5,  &f.Check3D1,   &f.Check3D3, &f.Check3D6,    &f.Check3D5,
             &f.Check3D7,  &f.cmdSetText, &f.Check3D4, &f.cmdSetSound, &f.Frame3D6,
             &f.cmdSetPwd, &f.Frame3D2,   &f.cmdOK,    &f.CmdShow,     &f.CmdCancel}) {
        test::moveMouse(*control, 2, 2);
        expectWhole();
    }
    for (int type = 0; type < 3; ++type) {
        test::clickRow(f.List1, type);
        test::moveMouse(f.File1, 10, 10);
        expectWhole();
    }
    EXPECT_EQ(f.Label4.Width(), 4380);
    EXPECT_EQ(f.Label4.Height(), 825);
    f.Unload();
}

// Tab reaches every control of each type's set in the dialog's order, and each shows that it
// has the focus.
TEST_F(Setup, EveryTabStopShowsTheFocusInsideItsControl) {
    // Switches on every box that others depend on, because a disabled control is no tab stop and
    // the walk would pass over it.
    Settings& s = program.settings;
    s.PlayAllFli = "-1";
    s.UseOverlay = "True";
    s.UseSound = "True";
    s.PwdEnabled = "-1";
    frmSetup& f = open();
    f.Show();
    // One order for all three types, starting with List1, from which each walk begins. Only one
    // type's options are visible at a time, so the walks for the three types differ in their
    // stops.
    const std::vector<platform::Control*> order{
        &f.List1,    &f.Dir1,     &f.Check3D2,  &f.HScroll2,   &f.ChkPwdEnabled, &f.cmdSetPwd,
        &f.cmdOK,    &f.CmdShow,  &f.CmdCancel, &f.Check3D3,   &f.Text1,         &f.cmdSetSound,
        &f.Check3D4, &f.Check3D6, &f.Check3D5,  &f.cmdSetText, &f.Drive1,        &f.File1,
        &f.Check3D7, &f.Check3D8, &f.Combo1,    &f.Check3D1,   &f.Combo2};
    for (int type = 0; type < 3; ++type) {
        SCOPED_TRACE(type);
        test::clickRow(f.List1, type);
        // The click on the row has to leave the focus in List1, since the expected stops are
        // worked out from position 0 of the order.
        ASSERT_TRUE(f.List1.HasFocus());
        const std::vector<int> stops = testing_support::stopsAfter(order, 0);
        const testing_support::TabWalk walk =
            testing_support::tabThrough(f, order, int(stops.size()));
        EXPECT_EQ(walk.stops, stops);
        EXPECT_EQ(walk.unseen, std::vector<int>{}) << "stops where the focus did not show";
    }
    f.Unload();
}

TEST_F(Setup, ADoubleClickOnTheStatusBoxTellsWhereTheSettingsLiveAndHowToAddContent) {
    frmSetup& form = open();
    form.Show();
    test::doubleClick(form.Label4);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const std::string& text = boxes.boxes()[0].text;
    EXPECT_EQ(boxes.boxes()[0].title, "SCRNSAVE:NUVOK");
    EXPECT_NE(text.find("ssnuvok "), std::string::npos);
    EXPECT_NE(text.find("C:\\WINDOWS\\kelvo.ini"), std::string::npos);
    EXPECT_NE(text.find(temp.prefix().string()), std::string::npos);
    EXPECT_NE(text.find("copy files into a folder"), std::string::npos);
    form.Unload();
}

TEST_F(Setup, ShowRunsTheSaverWithTheUnsavedSettingsAndComesBackUnchanged) {
    program.settings.Animtype = "Autodesk";
    program.settings.Videodir = "C:\\anims";
    frmSetup& form = open();
    form.Show();
    std::vector<std::string> seen;
    // Stands in for the real run and notes the settings it is given. Nothing has been saved by
    // then, so the values must come straight from the dialog's changes.
    program.windows.RunSaver = [&](Program& p) {
        seen.push_back(p.settings.Vdofile + "|" + p.settings.Playspeed + "|" +
                       p.settings.FullScreen);
    };
    test::clickRow(form.File1, 0);
    test::click(form.Check3D2);
    // No speed is stored and the bar starts at 30, so one step makes it 31, which the recorded
    // string has to show.
    test::clickScrollBar(form.HScroll2, test::ScrollPart::RightArrow);
    const State before = stateOf(form);
    test::click(form.CmdShow);
    EXPECT_EQ(seen, Strings{"one.fli |31|-1"});
    EXPECT_TRUE(form.Visible());
    EXPECT_EQ(stateOf(form), before);

    // A failure in the run is reported as a run reports it, and the dialog stays.
    program.windows.RunSaver = [](Program&) { throw platform::Failure(380); };
    test::click(form.CmdShow);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text.substr(0, 36), "A parameter has not been initialized");
    EXPECT_TRUE(form.IsLoaded());
    form.Unload();
}

// The whole configuration as a user goes through it: Main opens the dialog on a machine with a
// settings file, the user picks and ticks, and "OK" or "Cancel" decides what the files hold.
struct Configuration : Setup {
    void run(const std::function<void(frmSetup&)>& user) {
        // Takes the place of the function Main calls to show the dialog, and hands back whether it
        // was confirmed. The closure refers to user, so it is good only during this call of run.
        program.windows.frmSetup = [&](Program& p) {
            frmSetup form(p);
            // Has to be posted before ShowModal, which does not return until the dialog closes.
            // The steps run inside its event loop, so user must end with "OK" or "Cancel", or the
            // test would hang.
            test::post([&] { user(form); });
            form.ShowModal();
            return form.Confirmed();
        };
        test::CommandLineOverride line("/c");
        ssnuvok::Main(program);
    }
    void pick(frmSetup& form) {
        test::clickRow(form.List1, 0);
        openFolder(form, "c:\\");
        openFolder(form, "anims");
        test::clickRow(form.File1, 1);
        // Has to come before the choice in Combo1, which is disabled while this box is cleared.
        test::click(form.Check3D8);
        test::pickEntry(form.Combo1, 4);
        test::click(form.Check3D2);
        test::dragScrollThumb(form.HScroll2, 20);
    }
    // Only some of the keys are present, and the speed is one the scroll bar cannot show. The
    // picture's name has no trailing blank here, but "p11.bmp " is expected in the file after
    // "OK", although the user never touched it.
    const std::string stored = "[ssnuvok]\r\nAnimtype=Bitmap\r\nGFileDir=C:\\pics\r\nGFile=p11.bmp"
                               "\r\nPlayspeed=100\r\n";
};

TEST_F(Configuration, OkWritesWhatWasPickedAndCancelWritesNothing) {
    program.overlays(0, 3) = "Sunset";
    // Writes both files, with the overlay text among them. The line after it replaces only the
    // settings file, so the overlay file stays for the comparison after "Cancel".
    ssnuvok::SaveSettings(program.settings, program.overlays, temp.machine(), "C:");
    temp.write("windows/kelvo.ini", stored);
    run([&](frmSetup& form) {
        pick(form);
        test::click(form.cmdOK);
    });
    // The whole file is compared, so the order of the keys counts too. Keys that had no value are
    // written empty, the picked values replace the old ones, and the picture settings survive the
    // change of type.
    EXPECT_EQ(temp.read("windows/kelvo.ini"),
              "[ssnuvok]\r\nAnimtype=Autodesk\r\nGFileDir=C:\\pics\r\nGFile=p11.bmp \r\n"
              "Playspeed=20\r\nShowAll=\r\nPlayAllFli=-1\r\nLoopEachFli=5\r\n"
              "Vdofile=two.flc \r\nVideodir=C:\\anims\r\nFadeFli=\r\nFliFadeSpeed=\r\n"
              "FullScreen=-1\r\nScaleAvi=\r\nScaleAviAmt=\r\nPlayLength=\r\nPwdEnabled=\r\n"
              "UseOverlay=\r\nOverlayText=\r\nMultiOverlay=\r\nOverlayFont=\r\nOverlayColor=\r\n"
              "OverlayTextSize=\r\nCenterText=\r\nUseSound=\r\nSoundPath=\r\nSoundName=\r\n"
              "PlayAllSounds=\r\nSoundRepeat=\r\n");

    const std::string saved = temp.read("windows/kelvo.ini");
    const std::string overlays = temp.read("windows/nuvoktxt.ovr");
    // Starts the second run from what the first one saved, so that no value in memory can hide a
    // difference from the file.
    program.settings = Settings{};
    ssnuvok::LoadSettings(program.settings, program.overlays, temp.machine(), "C:");
    // Replaces the password dialog with a function that sets one directly. Its button is enabled
    // only after the click on ChkPwdEnabled, so that click must come first.
    program.windows.frmSetPwd = [](Program& p) { p.settings.SetPassword("secret"); };
    run([&](frmSetup& form) {
        test::clickRow(form.List1, 2);
        test::click(form.Check3D6);
        test::click(form.ChkPwdEnabled);
        test::click(form.cmdSetPwd);
        test::click(form.CmdCancel);
    });
    // Shows that the steps did change the settings in memory. Without this check, unchanged files
    // could just as well mean that the clicks had no effect.
    EXPECT_TRUE(program.settings.HasPassword());
    EXPECT_EQ(temp.read("windows/kelvo.ini"), saved) << "byte for byte";
    EXPECT_EQ(temp.read("windows/nuvoktxt.ovr"), overlays);
    EXPECT_EQ(boxes.texts(), Strings{});
}

} // namespace

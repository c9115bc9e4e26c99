#include "dialogs/frm_overlay.h"
#include "dialogs/frm_set_pwd.h"
#include "dialogs/frm_sound.h"
#include "setup/frm_setup.h"

#include "platform/forms/test_face.h"
#include "platform/media/sound.h"
#include "platform/system/runtime.h"
#include "program/program.h"
#include "tests/support/tab_walk.h"
#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace test = platform::test;

// The setup dialog's "Select" and "Set" open the two dialogs over it, modally; what they store
// is in the record when the setup dialog goes on.
TEST(FromSetup, SelectAndSetOpenTheirDialogsOverTheSetupDialog) {
    testing_support::TempMachine temp;
    temp.write("windows/tada.wav", "");
    test::MessageBoxRecorder boxes;
    ssnuvok::Program program{temp.machine()};
    program.windows.frmSound = ssnuvok::ShowSound;
    program.windows.frmSetPwd = ssnuvok::ShowSetPwd;
    program.settings.UseSound = "True";
    program.settings.PwdEnabled = "-1";
    program.settings.SoundPath = "C:\\WINDOWS";
    ssnuvok::frmSetup setup(program);
    setup.Show();

    std::string help;
    bool setupAnswered = true;
    test::post([&] {
        auto* sound = dynamic_cast<ssnuvok::frmSound*>(test::modalForm());
        ASSERT_NE(sound, nullptr);
        test::moveMouse(sound->Command3D1, 3, 3);
        help = setup.Label4.Caption();
        test::clickThroughWindow(setup.CmdCancel); // the dialog below takes no input meanwhile
        setupAnswered = !setup.IsLoaded();
        test::clickRow(sound->File1, 0);
        test::click(sound->cmdOK);
    });
    test::click(setup.cmdSetSound);
    EXPECT_EQ(help, "Play the selected sound file.");
    EXPECT_FALSE(setupAnswered);
    EXPECT_EQ(program.settings.SoundName, "tada.wav");

    test::post([&] {
        auto* pwd = dynamic_cast<ssnuvok::frmSetPwd*>(test::modalForm());
        ASSERT_NE(pwd, nullptr);
        test::typeText(*pwd, "p");
        test::pressKey(*pwd, platform::key::Tab);
        test::typeText(*pwd, "p");
        test::pressKey(*pwd, platform::key::Return);
    });
    test::click(setup.cmdSetPwd);
    EXPECT_TRUE(program.settings.PasswordMatches("p"));
    EXPECT_TRUE(setup.IsLoaded());
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    setup.Unload();
}

// The setup dialog with each option dialog's button enabled, and a way to run code inside each
// dialog while it shows over the setup dialog.
struct OverSetup : ::testing::Test {
    OverSetup() {
        temp.write("windows/tada.wav", "");
        program.windows.frmSound = ssnuvok::ShowSound;
        program.windows.frmSetPwd = ssnuvok::ShowSetPwd;
        program.windows.frmOverlay = ssnuvok::ShowOverlay;
        ssnuvok::Settings& s = program.settings;
        s.Animtype = "Bitmap";
        s.UseOverlay = "True";
        s.UseSound = "True";
        s.SoundRepeat = "True";
        s.SoundPath = "C:\\WINDOWS";
        s.PwdEnabled = "-1";
        // What an earlier test left waiting runs first (a password digest made there drops the
        // presses until the events after it have run).
        platform::DoEvents();
        setup.Show();
    }
    ~OverSetup() override { setup.Unload(); }

    // Clicks the button that opens a dialog and runs `inside` in the dialog, which then closes.
    template <typename Dialog>
    void inside(platform::Control& button, const std::function<void(Dialog&)>& run) {
        bool opened = false;
        test::post([&] {
            platform::Form* shown = test::modalForm();
            if (auto* dialog = dynamic_cast<Dialog*>(shown)) {
                opened = true;
                run(*dialog);
            }
            if (shown) {
                shown->Unload();
            }
        });
        test::click(button);
        EXPECT_TRUE(opened) << "the button opened no dialog";
    }

    testing_support::TempMachine temp;
    test::MessageBoxRecorder boxes;
    ssnuvok::Program program{temp.machine()};
    ssnuvok::frmSetup setup{program};
};

// Each dialog's help, written into the setup dialog's status box, shows there whole.
TEST_F(OverSetup, EveryHelpTextOfTheDialogsShowsWholeInTheStatusBox) {
    std::size_t longest = 0;
    const auto hover = [&](const std::vector<platform::Control*>& controls) {
        for (platform::Control* control : controls) {
            test::moveMouse(*control, 3, 3);
            const test::LabelText text = test::labelText(setup.Label4);
            EXPECT_LE(text.textHeight, text.height) << setup.Label4.Caption();
            longest = std::max(longest, setup.Label4.Caption().size());
        }
    };
    inside<ssnuvok::frmSound>(setup.cmdSetSound, [&](ssnuvok::frmSound& f) {
        hover({&f.Label2, &f.Check3D1, &f.Check3D2, &f.Command3D1, &f.cmdOK, &f.Dir1, &f.File1});
    });
    inside<ssnuvok::frmOverlay>(setup.cmdSetText, [&](ssnuvok::frmOverlay& f) {
        hover({&f.cmdFont, &f.cmdColor, &f.Option3D1[0], &f.Text1, &f.Picture1, &f.cmdOk});
    });
    EXPECT_GE(longest, 180u) << "the four lines of the message box's help were among them";
}

// Tab reaches every control of each dialog in its order, and each shows that it has the focus.
TEST_F(OverSetup, EveryTabStopOfTheDialogsShowsTheFocus) {
    const auto walk = [](platform::Form& dialog, const std::vector<platform::Control*>& order,
                         int from) {
        const std::vector<int> stops = testing_support::stopsAfter(order, from);
        const testing_support::TabWalk seen =
            testing_support::tabThrough(dialog, order, int(stops.size()));
        EXPECT_EQ(seen.stops, stops) << dialog.Name();
        EXPECT_EQ(seen.unseen, std::vector<int>{}) << dialog.Name() << ": stops without a focus";
    };
    inside<ssnuvok::frmSound>(setup.cmdSetSound, [&](ssnuvok::frmSound& f) {
        walk(f, {&f.cmdOK, &f.Dir1, &f.Command3D1, &f.Drive1, &f.File1, &f.Check3D2, &f.Check3D1},
             0);
    });
    inside<ssnuvok::frmSetPwd>(setup.cmdSetPwd, [&](ssnuvok::frmSetPwd& f) {
        test::typeText(f.txtPwdNew, "p"); // "Ok" takes the focus once there is a new password
        walk(f, {&f.txtPwdOld, &f.txtPwdNew, &f.txtPwdRetype, &f.cmdOk, &f.cmdCancel}, 1);
    });
    // The two position buttons are one stop, as a group of option buttons is.
    inside<ssnuvok::frmOverlay>(setup.cmdSetText, [&](ssnuvok::frmOverlay& f) {
        walk(f, {&f.Text1, &f.cmdOk, &f.cmdFont, &f.cmdColor, &f.Option3D1[0], &f.Picture1}, 0);
    });
}

} // namespace

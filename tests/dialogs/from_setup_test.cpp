#include "dialogs/frm_set_pwd.h"
#include "dialogs/frm_sound.h"
#include "setup/frm_setup.h"

#include "platform/forms/test_face.h"
#include "platform/media/sound.h"
#include "program/program.h"
#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>

#include <string>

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

} // namespace

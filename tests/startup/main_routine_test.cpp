/*
 * Drives ssnuvok::Main and ssnuvok::RunSaver on a temporary machine, with the program's windows
 * replaced by recording functions and its message boxes captured. A test prepares settings in
 * files or in memory, starts the program, then compares the windows opened, the reports given and
 * the files left behind. The recording functions write into a Shown object held beside the
 * Program, so that object has to live as long as the windows can still be called.
 */
#include "program/program.h"
#include "program/shared_routines.h"
#include "startup/main_routine.h"

#include "platform/forms/application.h"
#include "platform/forms/test_face.h"
#include "platform/system/failure.h"
#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using platform::test::CommandLineOverride;
using platform::test::MessageBoxRecorder;

// Stand-ins for the windows: each records that it was shown, with what the run looked like.
struct Shown {
    std::vector<std::string> windows;
    // Runs parallel to windows when the functions from standIns do the recording: entry i is the
    // number of message boxes seen when windows[i] opened, which tells whether a report came
    // before or after it.
    std::vector<std::size_t> boxesBefore;
};

ssnuvok::Windows standIns(Shown& shown, const MessageBoxRecorder& boxes, bool setupOk = true) {
    auto record = [&shown, &boxes](const char* name) {
        // The inner function copies the name pointer, because the parameter is gone once record
        // returns. The pointer itself stays valid since the names passed in are string literals.
        return [&shown, &boxes, name](ssnuvok::Program&) {
            shown.windows.push_back(name);
            shown.boxesBefore.push_back(boxes.boxes().size());
        };
    };
    ssnuvok::Windows w;
    w.frmSetup = [&shown, &boxes, setupOk](ssnuvok::Program&) {
        shown.windows.push_back("frmSetup");
        shown.boxesBefore.push_back(boxes.boxes().size());
        return setupOk;
    };
    w.frmRunWin = record("frmRunWin");
    w.frmRunAvi = record("frmRunAvi");
    w.frmShow = record("frmShow");
    w.frmGetPwd = record("frmGetPwd");
    return w;
}

const char* const settingsFile = "windows/kelvo.ini";
const char* const overlayFile = "windows/nuvoktxt.ovr";

// One start of the program on a fresh machine, with the windows stood in for.
struct Start {
    explicit Start(bool setupOk = true) { program.windows = standIns(shown, boxes, setupOk); }
    void run(const std::string& commandLine) {
        CommandLineOverride line(commandLine);
        ssnuvok::Main(program);
    }
    // Declaration order matters here: program is built from temp.machine(), so temp must come
    // first. Destruction runs in reverse, so program goes before the recorders its windows refer
    // to.
    testing_support::TempMachine temp;
    MessageBoxRecorder boxes;
    Shown shown;
    ssnuvok::Program program{temp.machine()};
};

TEST(Main, TheCommandLineChoosesConfigurationOrARun) {
    // Only an exact "/c" or "/C" opens the setup. A suffix as in "/c:123", or a trailing space as
    // in "/C ", makes it an ordinary run, which ends in frmShow because the settings say Bitmap.
    const struct {
        std::string line;
        const char* window;
    } cases[] = {
        {"/c", "frmSetup"}, {"/C", "frmSetup"},    {"/s", "frmShow"},
        {"", "frmShow"},    {"/c:123", "frmShow"}, {"/C ", "frmShow"},
    };
    for (const auto& c : cases) {
        Start start(false);
        start.temp.write(settingsFile, "[ssnuvok]\r\nAnimtype=Bitmap\r\n");
        start.run(c.line);
        EXPECT_EQ(start.shown.windows, std::vector<std::string>{c.window}) << '"' << c.line << '"';
        EXPECT_EQ(start.program.ProgramDir, "C:\\WINDOWS");
        EXPECT_EQ(start.program.DrivePrefix, "C:");
    }
}

TEST(Main, FirstRunReportsTheMissingFileAndShowsNothing) {
    Start start;
    start.run("/s");
    EXPECT_EQ(start.boxes.texts(), std::vector<std::string>{ssnuvok::ErrorText(53)});
    EXPECT_TRUE(start.shown.windows.empty());
    EXPECT_FALSE(start.temp.exists(settingsFile));
    EXPECT_FALSE(start.temp.exists(overlayFile));
}

TEST(Main, FirstConfigurationReportsTheMissingFileThenOpensTheSetupAndSavesOnOk) {
    for (const bool ok : {true, false}) {
        Start start(ok);
        start.run("/c");
        EXPECT_EQ(start.boxes.texts(), std::vector<std::string>{ssnuvok::ErrorText(53)});
        EXPECT_EQ(start.shown.windows, std::vector<std::string>{"frmSetup"});
        // One box already recorded when the setup opens means that the missing file was reported
        // first.
        EXPECT_EQ(start.shown.boxesBefore, std::vector<std::size_t>{1});
        EXPECT_EQ(start.temp.exists(settingsFile), ok) << (ok ? "OK" : "Cancel");
        EXPECT_EQ(start.temp.exists("windows/NUVOKTXT.OVR"), ok) << (ok ? "OK" : "Cancel");
    }
}

TEST(Main, AFailureInTheSetupDialogIsReportedAndNothingIsWritten) {
    Start start;
    start.temp.write(settingsFile, "[ssnuvok]\r\nAnimtype=Bitmap\r\n");
    // The dialog changes a setting in memory before it fails, so the unchanged file checked below
    // shows that the half-made change was not saved. Error 53 is still expected first, since the
    // settings file exists here but the overlay file does not.
    start.program.windows.frmSetup = [](ssnuvok::Program& p) -> bool {
        p.settings.Animtype = "Autodesk";
        throw platform::Failure(380);
    };
    start.run("/c");
    EXPECT_EQ(start.boxes.texts(),
              (std::vector<std::string>{ssnuvok::ErrorText(53), ssnuvok::ErrorText(380)}));
    EXPECT_EQ(start.temp.read(settingsFile), "[ssnuvok]\r\nAnimtype=Bitmap\r\n");
    EXPECT_FALSE(start.temp.exists(overlayFile));
}

TEST(Main, WithoutItsFolderTheProgramLooksInWindowsOfTheCurrentDrive) {
    Start start;
    // With the folder gone, ProgramDir and DrivePrefix stay empty, where a normal start sets them
    // to C:\WINDOWS and C:.
    std::filesystem::remove_all(start.temp.onC("windows"));
    start.run("/s");
    EXPECT_TRUE(start.program.ProgramDir.empty());
    EXPECT_TRUE(start.program.DrivePrefix.empty());
    // The program's folder, then the overlay file in the same missing folder.
    EXPECT_EQ(start.boxes.texts(),
              (std::vector<std::string>{ssnuvok::ErrorText(76), ssnuvok::ErrorText(76)}));
    EXPECT_TRUE(start.shown.windows.empty());
}

TEST(Main, AFailureInsideTheRunIsReportedAndEndsOnlyAnUnprotectedRun) {
    // A player that fails every time it opens. Without protection the report ends the run; with
    // it, the run goes on to the prompt, and "Cancel" brings the player and its report back.
    const struct {
        const char* protection;
        std::vector<std::string> answers;
        std::vector<std::string> windows;
        std::vector<std::size_t> boxesBefore;
    } cases[] = {
        {"0", {}, {}, {}},
        {"-1", {"False", "True"}, {"frmGetPwd", "frmGetPwd"}, {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protection);
        Start start;
        start.temp.write(settingsFile, std::string("[ssnuvok]\r\nAnimtype=Bitmap\r\nPwdEnabled=") +
                                           c.protection + "\r\n");
        // Having an overlay file in place keeps error 53 out of the reports, so that the texts
        // compared below come from the player alone.
        start.temp.write(overlayFile, std::string(1004, '\n'));
        // This replacement throws without recording itself, which is why the expected windows list
        // only the prompts and not frmShow.
        start.program.windows.frmShow = [](ssnuvok::Program&) { throw platform::Failure(321); };
        std::size_t asked = 0;
        // The recording prompt is copied before it is replaced, so the new function can call it
        // and then supply the answer. Calling through the program's member instead would make the
        // function call itself.
        const auto recordPrompt = start.program.windows.frmGetPwd;
        start.program.windows.frmGetPwd = [&](ssnuvok::Program& p) {
            recordPrompt(p);
            // at() throws if the prompt opens more often than the row has answers, instead of
            // reading past the end.
            p.PasswordResult = c.answers.at(asked++);
        };
        std::vector<bool> heldAtReport;
        // The input hold is sampled while each box is being shown, as its state after the run
        // would say nothing about the reports.
        start.boxes.onBox = [&](const platform::test::RecordedBox&) {
            heldAtReport.push_back(platform::test::inputHold().held);
        };
        start.run("/s");
        // The expected vector takes its length from the recorded one, so this checks the values
        // only; the number of reports is checked by the next comparison.
        EXPECT_EQ(heldAtReport, std::vector<bool>(heldAtReport.size(), c.answers.size() > 0))
            << "a protected run holds input through its reports";
        // The unprotected row has no answers but still gives one report, hence the lower bound of
        // 1. The protected row has two answers and gives two reports, one for each opening of the
        // player.
        EXPECT_EQ(start.boxes.texts(),
                  std::vector<std::string>(std::max<std::size_t>(1, c.answers.size()),
                                           ssnuvok::ErrorText(321)));
        EXPECT_EQ(start.shown.windows, c.windows);
        EXPECT_EQ(start.shown.boxesBefore, c.boxesBefore) << "each report comes before its prompt";
    }
}

TEST(Main, ASecondInstanceEndsAtOnceWithoutAWord) {
    Start start;
    // The claim is taken on the same machine and held until the test ends, so the start below
    // finds another instance. Even "/c" then opens no setup, and the empty ProgramDir shows that
    // Main ended before looking for its folder.
    const platform::InstanceClaim first(start.temp.machine());
    ASSERT_FALSE(first.PrevInstance());
    start.run("/c");
    EXPECT_TRUE(start.boxes.boxes().empty());
    EXPECT_TRUE(start.shown.windows.empty());
    EXPECT_TRUE(start.program.ProgramDir.empty());
}

// These tests call RunSaver directly and set the settings in memory, so no settings or overlay
// files are prepared.
class RunSaver : public ::testing::Test {
protected:
    RunSaver() { program.windows = standIns(shown, boxes); }
    testing_support::TempMachine temp;
    MessageBoxRecorder boxes;
    Shown shown;
    ssnuvok::Program program{temp.machine()};
};

TEST_F(RunSaver, TheContentTypeChoosesThePlayerAfterCheckingTheExtension) {
    const std::string changed = "The animation type has changed, please select a new video file "
                                "from the setup screen list.";
    // The file names that are accepted end in a space after the extension. An unknown type,
    // including "autodesk" in lower case, opens nothing and gives no message, while a known video
    // type with the wrong extension gives the message and no window.
    const struct {
        std::string type, file;
        std::string window; // empty: none
        bool message;
    } cases[] = {
        {"Autodesk", "anim.fli ", "frmRunWin", false},
        {"Autodesk", "anim.flc ", "frmRunWin", false},
        {"Autodesk", "clip.avi ", "", true},
        {"Autodesk", " ", "", true},
        {"Autodesk", "ANIM.FLI ", "", true}, // the extension is compared exactly
        {"Autodesk", "", "", true},
        {"VidForWin", "clip.avi ", "frmRunAvi", false},
        {"VidForWin", "anim.fli ", "", true},
        {"Bitmap", "", "frmShow", false},
        {"Bitmap", "clip.avi ", "frmShow", false},
        {"", "anim.fli ", "", false},
        {"autodesk", "anim.fli ", "", false},
    };
    for (const auto& c : cases) {
        // A fresh recorder for each row starts its box count at zero, so a message from an earlier
        // row cannot be counted again.
        MessageBoxRecorder caseBoxes;
        shown = {};
        program.settings.Animtype = c.type;
        program.settings.Vdofile = c.file;
        ssnuvok::RunSaver(program);
        const std::vector<std::string> expected =
            c.window.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.window};
        EXPECT_EQ(shown.windows, expected) << c.type << " / \"" << c.file << '"';
        ASSERT_EQ(caseBoxes.boxes().size(), c.message ? 1u : 0u) << c.type << " / " << c.file;
        if (c.message) {
            EXPECT_EQ(caseBoxes.boxes()[0].text, changed);
            EXPECT_EQ(caseBoxes.boxes()[0].icon, platform::MsgBoxIcon::None);
            EXPECT_EQ(caseBoxes.boxes()[0].title, "SCRNSAVE:NUVOK");
        }
    }
}

TEST_F(RunSaver, EachPlayerStartsWithThePointerParkedAndNoEndRequested) {
    program.settings.Animtype = "Bitmap";
    program.EndRequested = true;
    program.LastX = 5;
    bool freshStart = false;
    program.windows.frmShow = [&](ssnuvok::Program& p) {
        freshStart = !p.EndRequested && p.LastX == 9600.0f && p.LastY == 7200.0f &&
                     platform::test::pointerPosition().x == 639;
    };
    ssnuvok::RunSaver(program);
    EXPECT_TRUE(freshStart);
}

TEST_F(RunSaver, WithProtectionThePlayerComesBackUntilThePasswordIsRight) {
    program.settings.Animtype = "Autodesk";
    program.settings.Vdofile = "anim.fli ";
    // Only "-1" turns the prompt on; "True" counts as off. With the answers "False" and "True" the
    // order is player, prompt, player, prompt, since "False" brings the player back and "True"
    // ends the run.
    const struct {
        std::string protection;
        std::vector<std::string> answers;
        std::vector<std::string> windows;
    } cases[] = {
        {"-1", {"False", "True"}, {"frmRunWin", "frmGetPwd", "frmRunWin", "frmGetPwd"}},
        {"-1", {"True"}, {"frmRunWin", "frmGetPwd"}},
        {"-1", {""}, {"frmRunWin", "frmGetPwd"}}, // no answer ends the run as well
        {"0", {}, {"frmRunWin"}},
        {"True", {}, {"frmRunWin"}},
    };
    for (const auto& c : cases) {
        shown = {};
        program.settings.PwdEnabled = c.protection;
        std::size_t asked = 0;
        // A new prompt is installed for each row because it refers to that row's answers and
        // counter, which are gone after the iteration.
        program.windows.frmGetPwd = [&](ssnuvok::Program& p) {
            shown.windows.push_back("frmGetPwd");
            p.PasswordResult = c.answers.at(asked++);
        };
        ssnuvok::RunSaver(program);
        EXPECT_EQ(shown.windows, c.windows) << c.protection;
    }
}

TEST_F(RunSaver, AProtectedRunLeavesNoCoreFileWithATypedPassword) {
    program.settings.Animtype = "Bitmap";
    program.settings.PwdEnabled = "-1";
    // An earlier protected run of this process has left it not dumpable, as it should.
    ASSERT_EQ(prctl(PR_SET_DUMPABLE, 1), 0);
    // Starting at -1 makes the final check fail if the prompt does not open at all. The flag is
    // read inside the prompt, since that is when a password would be in memory.
    int dumpable = -1;
    program.windows.frmGetPwd = [&](ssnuvok::Program& p) {
        dumpable = prctl(PR_GET_DUMPABLE);
        p.PasswordResult = "True";
    };
    ssnuvok::RunSaver(program);
    EXPECT_EQ(dumpable, 0);
}

} // namespace

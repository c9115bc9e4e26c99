/*
 * Runs the animation player window on a temporary machine and checks what its settings and input
 * make of it. The fixture writes a folder of small animations and sounds and fills in a complete
 * set of settings; a test changes the few it is about and builds the window from the program
 * object. Tests of loading call Load and read the controls. Tests of a running window post their
 * steps first and then call ShowModal, which returns only once the window has closed, so results
 * come out through captured locals and log recorders. Tests of a whole run go through RunSaver.
 */
#include "players/frm_get_pwd.h"
#include "players/frm_run_win.h"
#include "program/program.h"
#include "startup/main_routine.h"

#include "fixtures/flic_writer.h"
#include "fixtures/wav_writer.h"
#include "platform/forms/test_face.h"
#include "platform/media/sound.h"
#include "platform/system/failure.h"
#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::test::LogRecorder;
using platform::test::post;
using platform::test::waitUntil;

// The same frame goes in twice, so a file counts as two frames and one pass lasts 20 ms at the
// fixture's 10 ms a frame. All pixels have colour 1, whose palette entry is the grey asked for.
std::string oneFrameFlic(std::uint8_t shade, int width = 32, int height = 20) {
    fixtures::FlicFrame f;
    f.width = width;
    f.height = height;
    f.pixels.assign(std::size_t(width * height), 1);
    f.palette[1] = {shade, shade, shade};
    return fixtures::writeFlic({f, f}, {fixtures::FlicKind::Flc, 40});
}

std::string shortSound() {
    return fixtures::writeWav(8000, 1, std::vector<std::int16_t>(80, 1000)); // 10 ms
}

// The file names in the lines of a log, each run of the same file once.
std::vector<std::string> filesInTurn(const LogRecorder& log, const char* key) {
    std::vector<std::string> files;
    const std::string marker = std::string("\"") + key + "\":\"";
    for (const std::string& line : log.lines()) {
        const auto at = line.find(marker);
        if (at == std::string::npos) {
            continue;
        }
        const auto begin = at + marker.size();
        std::string name = line.substr(begin, line.find('"', begin) - begin);
        // Keeps what follows the last backslash. Without a backslash find_last_of gives npos, npos
        // + 1 wraps to 0 and the name stays whole.
        name = name.substr(name.find_last_of('\\') + 1);
        // Each frame writes a line, so a, a, b becomes a, b for the frame log. Under the key
        // "path" a repeat is a sound played again and must count: y.wav twice stays two entries.
        if (files.empty() || files.back() != name || std::string(key) == "path") {
            files.push_back(name);
        }
    }
    return files;
}

class RunWindow : public ::testing::Test {
protected:
    RunWindow() {
        // The factory outlives the fixture, hence the reset in the destructor: a later test must
        // not be given this one's output.
        platform::setSoundOutputFactory([] { return platform::makeSilentSoundOutput(); });
        // Written out of name order, so the a, b, c that the folder tests expect cannot come from
        // the order of writing. The sizes differ too, so a change of file can change the frame
        // size.
        temp.write("anim/b.fli", oneFrameFlic(0x80, 40, 30));
        temp.write("anim/a.flc", oneFrameFlic(0x40));
        temp.write("anim/c.flc", oneFrameFlic(0xC0));
        temp.write("anim/notes.txt", "");
        temp.write("sounds/x.wav", shortSound());
        temp.write("sounds/y.wav", shortSound());
        Settings& s = program.settings;
        s.Animtype = "Autodesk";
        s.Videodir = "C:\\ANIM";
        // Ends in a blank, which must not reach the control: the load test expects a path ending
        // in b.fli.
        s.Vdofile = "b.fli ";
        s.PlayAllFli = "0";
        s.LoopEachFli = "1";
        s.Playspeed = "100"; // 10 ms a frame
        s.FadeFli = "False";
        s.FliFadeSpeed = "500";
        s.FullScreen = "0";
        s.UseSound = "False";
        s.SoundPath = "C:\\SOUNDS\\";
        s.SoundName = "y.wav";
        s.PlayAllSounds = "False";
        s.SoundRepeat = "False";
    }
    ~RunWindow() override { platform::setSoundOutputFactory({}); }

    using Settings = ssnuvok::Settings;

    testing_support::TempMachine temp;
    ssnuvok::Program program{temp.machine()};
};

TEST_F(RunWindow, LoadingSetsTheControlFromTheSettings) {
    struct Case {
        const char* name;
        std::string Settings::*key;
        const char* value;
        int loopCount, fadeIn;
        bool fullScreen;
        const char* file;
    };
    // Only the case that plays every file takes its loop count from LoopEachFli, set to 3 below;
    // the single-file cases expect 0. That case also starts at a.flc, the first of the folder, and
    // not at the chosen b.fli.
    const std::vector<Case> cases = {
        {"one file", &Settings::PlayAllFli, "0", 0, 0, false, "b.fli"},
        {"one file, never set", &Settings::PlayAllFli, "", 0, 0, false, "b.fli"},
        {"every file", &Settings::PlayAllFli, "-1", 3, 0, false, "a.flc"},
        {"fades", &Settings::FadeFli, "True", 0, 1, false, "b.fli"},
        {"no fades, never set", &Settings::FadeFli, "", 0, 0, false, "b.fli"},
        {"full screen", &Settings::FullScreen, "-1", 0, 0, true, "b.fli"},
        {"full screen, never set", &Settings::FullScreen, "", 0, 0, false, "b.fli"},
    };
    for (const Case& c : cases) {
        ssnuvok::Program run{temp.machine()};
        run.settings = program.settings;
        run.settings.LoopEachFli = "3";
        run.settings.*c.key = c.value;
        // Any value but 0 will do: the check below can then tell an index that was reset from one
        // that was never touched.
        run.AnimationIndex = 7;
        ssnuvok::frmRunWin form(run);
        form.Load();
        const platform::Animation& a = form.Animation1;
        EXPECT_EQ(a.LoopCount(), c.loopCount) << c.name;
        EXPECT_EQ(a.FadeIn(), c.fadeIn) << c.name;
        EXPECT_EQ(a.FadeOut(), c.fadeIn) << c.name;
        EXPECT_EQ(a.FadeInTime(), 500) << c.name << ": the fade time is set either way";
        EXPECT_EQ(a.FadeOutTime(), 500) << c.name;
        EXPECT_EQ(a.FullScreenMode(), c.fullScreen) << c.name;
        EXPECT_EQ(a.FrameDelayMs(), 10) << c.name;
        EXPECT_EQ(a.AnimFile(), std::string("C:\\ANIM\\") + c.file) << c.name;
        EXPECT_TRUE(run.IgnoreNextActivity) << c.name;
        EXPECT_EQ(run.AnimationIndex, 0) << c.name;
        EXPECT_EQ(a.Width(), a.FrameWidth()) << c.name;
        EXPECT_EQ(a.Left(), (form.ScaleWidth() - a.FrameWidth()) / 2) << c.name;
        EXPECT_EQ(a.Top(), (form.ScaleHeight() - a.FrameHeight()) / 2) << c.name;
    }
}

TEST_F(RunWindow, ASettingThatIsNoNumberFailsTheLoadWith380) {
    struct Case {
        std::string Settings::*key;
        const char* value;
    };
    for (const Case& c : std::vector<Case>{{&Settings::FliFadeSpeed, ""},
                                           {&Settings::FliFadeSpeed, "slow"},
                                           {&Settings::LoopEachFli, ""},
                                           {&Settings::LoopEachFli, "twice"}}) {
        ssnuvok::Program run{temp.machine()};
        run.settings = program.settings;
        // In single-file mode the loop count is 0 whatever LoopEachFli holds, so its bad values
        // are tried with the whole folder playing.
        run.settings.PlayAllFli = "-1";
        run.settings.*c.key = c.value;
        ssnuvok::frmRunWin form(run);
        try {
            form.Load();
            // Reached only when Load threw nothing. It marks the test as failed without leaving
            // it, so the remaining values are still tried.
            ADD_FAILURE() << '"' << c.value << "\" was taken";
        } catch (const platform::Failure& failure) {
            EXPECT_EQ(failure.code(), platform::code::InvalidPropertyValue) << c.value;
        }
    }
}

TEST_F(RunWindow, EveryFileOfTheFolderPlaysInTurnAndTheFirstFollowsTheLast) {
    program.settings.PlayAllFli = "-1";
    LogRecorder frames("ssnuvok.frames");
    ssnuvok::frmRunWin form(program);
    bool focused = false;
    // Queued before ShowModal because that call blocks. The step runs while the window is open and
    // has to end it, or ShowModal would not return.
    post([&] {
        waitUntil([&] { return filesInTurn(frames, "file").size() >= 5; });
        focused = form.Animation1.HasFocus(); // keys reach the animation after a change of file
        platform::test::pressKey(form.Animation1, 'A');
    });
    form.ShowModal();
    const auto files = filesInTurn(frames, "file");
    ASSERT_GE(files.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(files.begin(), files.begin() + 5),
              (std::vector<std::string>{"a.flc", "b.fli", "c.flc", "a.flc", "b.fli"}));
    EXPECT_TRUE(focused);
    // The window may get further than five files before the key closes it, so the index is worked
    // out from the log: five turns give 4 % 3 = 1, the place of b.fli.
    EXPECT_EQ(program.AnimationIndex, std::int16_t(files.size() - 1) % 3);
}

TEST_F(RunWindow, AFileOfTheFolderThatHasBrokenIsPassedOver) {
    program.settings.PlayAllFli = "-1";
    LogRecorder frames("ssnuvok.frames");
    ssnuvok::frmRunWin form(program);
    post([&] {
        temp.write("anim/b.fli", "broken since the list was read");
        waitUntil([&] { return filesInTurn(frames, "file").size() >= 3; });
        platform::test::pressKey(form.Animation1, 'A');
    });
    form.ShowModal();
    const auto files = filesInTurn(frames, "file");
    ASSERT_GE(files.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(files.begin(), files.begin() + 3),
              (std::vector<std::string>{"a.flc", "c.flc", "a.flc"}));
}

TEST_F(RunWindow, OneFileInTheFolderStartsAgainAfterItsPasses) {
    temp.write("one/only.flc", oneFrameFlic(0x80));
    program.settings.PlayAllFli = "-1";
    program.settings.LoopEachFli = "2";
    program.settings.Videodir = "C:\\ONE";
    LogRecorder frames("ssnuvok.frames");
    ssnuvok::frmRunWin form(program);
    post([&] {
        // One round is two passes of two frames, four lines in the log. Ten lines are more than
        // two rounds, so the file must have been started again at least twice.
        waitUntil([&] { return frames.lines().size() >= 10; });
        platform::test::pressKey(form.Animation1, 'A');
    });
    form.ShowModal();
    EXPECT_EQ(filesInTurn(frames, "file"), (std::vector<std::string>{"only.flc"}));
    EXPECT_GE(frames.lines().size(), 10u) << "two passes of two frames, and again";
}

TEST_F(RunWindow, InSingleFileModeTheEndOfPlaybackClosesTheWindow) {
    ssnuvok::frmRunWin form(program);
    // Loading sets the count to 0 in this mode, so the test changes it only afterwards; with a
    // count of 1 playback comes to its end by itself.
    post([&] { form.Animation1.setLoopCount(1); });
    form.ShowModal();
    EXPECT_FALSE(form.IsLoaded());
    EXPECT_FALSE(program.EndRequested);
}

// A sound that lasts until the program's thread has been seen waiting on it, however long a busy
// machine keeps that thread away.
class SoundHeldUntil final : public platform::SoundOutput {
public:
    explicit SoundHeldUntil(const std::atomic<bool>& seen) : seen_(seen) {}
    bool open(int, int) override { return true; }
    void write(const std::int16_t*, std::size_t) override {}
    void drain() override {
        // The limit of ten seconds lets a test whose hook never runs fail at its checks and not
        // hang here.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!seen_ && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    bool audible() const override { return false; }

private:
    const std::atomic<bool>& seen_;
};

TEST_F(RunWindow, TheStartSoundPlaysOnceBeforeTheWindowShows) {
    program.settings.UseSound = "True";
    program.settings.SoundRepeat = ""; // never set
    std::atomic<bool> waitSeen{false};
    platform::setSoundOutputFactory([&] { return std::make_unique<SoundHeldUntil>(waitSeen); });
    LogRecorder sounds("ssnuvok.sound");
    ssnuvok::frmRunWin form(program);
    std::optional<bool> visibleDuringSound;
    const int hook = platform::addSoundWaitHook([&] {
        // Visibility is noted before the flag is raised, since raising it lets drain return and
        // the sound end.
        visibleDuringSound = form.Visible();
        waitSeen = true;
    });
    post([&] {
        // The condition never holds, so this simply waits out its limit of 50, giving a second
        // sound the chance to show up in the log before the key closes the window.
        waitUntil([] { return false; }, 50);
        platform::test::pressKey(form.Animation1, 'A');
    });
    form.ShowModal();
    // The hook holds references to locals of this test and must be gone before they are.
    platform::removeSoundWaitHook(hook);
    EXPECT_EQ(filesInTurn(sounds, "path"), (std::vector<std::string>{"y.wav"}));
    ASSERT_TRUE(visibleDuringSound.has_value());
    EXPECT_FALSE(*visibleDuringSound);
    EXPECT_FALSE(form.Timer1.Enabled());
}

TEST_F(RunWindow, WithRepeatEachPassPlaysTheNextSoundOfTheFolder) {
    program.settings.UseSound = "True";
    program.settings.SoundRepeat = "True";
    program.settings.PlayAllSounds = "True";
    platform::test::TestClock clock;
    {
        LogRecorder sounds("ssnuvok.sound");
        ssnuvok::frmRunWin form(program);
        form.Load();
        EXPECT_TRUE(sounds.lines().empty()) << "no sound at the start";
        EXPECT_EQ(form.Timer1.Interval(), 20) << "one pass: 2 frames of 10 ms";
        // Each step is exactly one interval, so one tick and one sound. Three ticks over two files
        // also show the wrap from y.wav back to x.wav.
        clock.advance(0.020);
        clock.advance(0.020);
        clock.advance(0.020);
        EXPECT_EQ(filesInTurn(sounds, "path"),
                  (std::vector<std::string>{"x.wav", "y.wav", "x.wav"}));
    }

    // Without all sounds, the one chosen plays at every pass.
    ssnuvok::Program other{temp.machine()};
    other.settings = program.settings;
    other.settings.PlayAllSounds = "False";
    ssnuvok::frmRunWin second(other);
    LogRecorder more("ssnuvok.sound");
    second.Load();
    clock.advance(0.020);
    clock.advance(0.020);
    EXPECT_EQ(filesInTurn(more, "path"), (std::vector<std::string>{"y.wav", "y.wav"}));
}

TEST_F(RunWindow, TheFirstMoveIsAbsorbedTheSecondClosesAKeyClosesAtOnce) {
    platform::test::TestClock clock;
    // Moves time on by 50 ms at each DoEvents, so a pause that handles events while it waits for
    // the clock comes to its end.
    clock.advanceOnEachDoEvents(0.05);
    {
        ssnuvok::frmRunWin form(program);
        bool openAfterFirst = false;
        post([&] {
            platform::test::moveMouse(form.Animation1, 5, 5);
            // Loading sets IgnoreNextActivity and the first move uses it up. Both halves are
            // needed to tell a move that was absorbed from one that was not noticed at all.
            openAfterFirst = form.IsLoaded() && !program.IgnoreNextActivity;
            platform::test::moveMouse(form.Animation1, 9, 12);
        });
        form.ShowModal();
        EXPECT_TRUE(openAfterFirst);
        EXPECT_TRUE(program.EndRequested);
    }
    {
        program.EndRequested = false;
        ssnuvok::frmRunWin form(program);
        const float before = clock.TimeOfDay();
        post([&] { platform::test::pressKey(form.Animation1, platform::key::Space); });
        form.ShowModal();
        EXPECT_TRUE(program.EndRequested);
        // Half a second is ten event turns of 0.05 s; a key has to end the run in fewer.
        EXPECT_LT(clock.TimeOfDay() - before, 0.5f) << "no pause for a key";
    }
    {
        // Moves over the window beside the animation count as well.
        program.EndRequested = false;
        ssnuvok::frmRunWin form(program);
        post([&] {
            platform::test::moveMouse(form, 3, 4);
            platform::test::moveMouse(form, 6, 8);
        });
        form.ShowModal();
        EXPECT_TRUE(program.EndRequested);
    }
}

TEST_F(RunWindow, AClickNeverTakesTheKeysFromTheFilter) {
    // A click on the black beside the animation, on the animation, or anywhere in full-screen
    // mode; a key ends the run after it all the same.
    temp.write("anim/full.flc", oneFrameFlic(0x80, 320, 200));
    platform::test::TestClock clock;
    clock.advanceOnEachDoEvents(0.05);
    struct Case {
        const char* name;
        const char* file;
        const char* fullScreen;
        bool onAnimation;
    } cases[] = {
        {"beside the animation", "b.fli ", "0", false},
        {"on the animation", "b.fli ", "0", true},
        {"full screen", "full.flc ", "-1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        program.settings.Vdofile = c.file;
        program.settings.FullScreen = c.fullScreen;
        program.EndRequested = false;
        ssnuvok::frmRunWin form(program);
        bool closedByKey = false;
        post([&] {
            if (c.onAnimation) {
                platform::test::click(form.Animation1);
            } else {
                platform::test::click(form, 3, 3);
            }
            platform::test::pressKey(form, 'A');
            // Noted before the Unload below, which closes the window in any case so that ShowModal
            // returns even when the key did nothing.
            closedByKey = !form.IsLoaded();
            form.Unload();
        });
        form.ShowModal();
        EXPECT_TRUE(closedByKey);
        EXPECT_TRUE(program.EndRequested);
    }
}

TEST_F(RunWindow, ALoadThatFailsLeavesTheFailureToTheCaller) {
    // The real opener is used here, so the failure has to pass out of Load, the opener and
    // RunSaver to reach the catch.
    program.windows.frmRunWin = ssnuvok::ShowRunWin;
    program.settings.PwdEnabled = "0";
    program.settings.FliFadeSpeed = "";
    try {
        ssnuvok::RunSaver(program);
        ADD_FAILURE() << "the run went on";
    } catch (const platform::Failure& failure) {
        EXPECT_EQ(failure.code(), platform::code::InvalidPropertyValue);
    }
}

TEST_F(RunWindow, WithoutProtectionTheFirstRealActivityEndsTheRun) {
    platform::test::TestClock clock;
    clock.advanceOnEachDoEvents(0.05);
    program.settings.PwdEnabled = "0";
    int prompts = 0;
    // Starts as true so that only the posted step can make the last check pass.
    bool held = true;
    program.windows.frmRunWin = [&](ssnuvok::Program& p) {
        ssnuvok::frmRunWin form(p);
        post([&] {
            held = platform::test::inputHold().held;
            platform::test::moveMouse(form.Animation1, 5, 5); // absorbed: the window's own
            platform::test::moveMouse(form.Animation1, 9, 12);
        });
        form.ShowModal();
    };
    program.windows.frmGetPwd = [&](ssnuvok::Program&) { ++prompts; };
    ssnuvok::RunSaver(program);
    EXPECT_EQ(prompts, 0);
    EXPECT_TRUE(program.EndRequested);
    EXPECT_FALSE(held) << "an unprotected player leaves the desktop free";
}

TEST_F(RunWindow, AProtectedRunStartsAgainAtTheFirstFileUntilTheRightPassword) {
    program.settings.PlayAllFli = "-1";
    program.settings.PwdEnabled = "-1";
    program.settings.SetPassword("Secret1");
    LogRecorder frames("ssnuvok.frames");
    std::vector<std::string> holders; // who held input at each step; "" between windows
    int players = 0;
    program.windows.frmRunWin = [&](ssnuvok::Program& p) {
        ++players;
        ssnuvok::frmRunWin form(p);
        post([&] {
            // The recorder spans both players, so the counts add up: the first player waits for
            // two entries, the second for a third. That entry is a.flc only if the list starts
            // over; carrying on from b.fli would give c.flc.
            const std::size_t files = players == 1 ? 2 : 3; // a.flc, b.fli; then a.flc again
            waitUntil([&] { return filesInTurn(frames, "file").size() >= files; });
            holders.push_back(platform::test::inputHold().window);
            platform::test::pressKey(form.Animation1, 'A');
        });
        form.ShowModal();
    };
    // One answer for each prompt, in order: cancelling brings the player back, the right password
    // ends the run. A third prompt would make at() throw.
    const std::vector<std::function<void(ssnuvok::frmGetPwd&)>> answers = {
        [](ssnuvok::frmGetPwd& form) { platform::test::click(form.cmdCancel); },
        [](ssnuvok::frmGetPwd& form) {
            platform::test::typeText(form.txtPwd, "Secret1");
            platform::test::pressKey(form.txtPwd, platform::key::Return);
        },
    };
    std::size_t prompts = 0;
    program.windows.frmGetPwd = [&](ssnuvok::Program& p) {
        // Read before the prompt window exists. In the expected list "()" is a hold with no window
        // named, so input stays held in the gap between player and prompt; "free" would mean it
        // had been let go.
        const auto between = platform::test::inputHold();
        holders.push_back(between.held ? "(" + between.window + ")" : "free");
        ssnuvok::frmGetPwd form(p);
        post([&] {
            holders.push_back(platform::test::inputHold().window);
            answers.at(prompts++)(form);
        });
        form.ShowModal();
    };
    ssnuvok::RunSaver(program);
    EXPECT_EQ(players, 2);
    EXPECT_EQ(prompts, 2u);
    EXPECT_EQ(filesInTurn(frames, "file"), (std::vector<std::string>{"a.flc", "b.fli", "a.flc"}));
    EXPECT_EQ(holders, (std::vector<std::string>{"frmRunWin", "()", "frmGetPwd", "frmRunWin", "()",
                                                 "frmGetPwd"}));
    EXPECT_FALSE(platform::test::inputHold().held) << "the hold ends with the run";
}

} // namespace

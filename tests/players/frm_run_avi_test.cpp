/*
 * Plays small generated clips in the full-screen video window, with silent sound outputs, and
 * judges the result from the control's state and from logs of pictures and sounds. The fixture
 * writes the clips, sound files and base settings; a test changes a few settings, opens the window
 * modally and lets a posted callback wait, act and press the key that closes it. A pass of the
 * video is recognised by picture 0 in the frame log, and its time is compared with the times at
 * which sounds were opened. The last test goes through RunSaver, to see when input is held and the
 * password asked for.
 */
#include "players/frm_run_avi.h"
#include "program/program.h"
#include "program/shared_routines.h"
#include "startup/main_routine.h"

#include "platform/forms/test_face.h"
#include "platform/media/sound.h"
#include "platform/system/runtime.h"
#include "fixtures/avi_writer.h"
#include "tests/support/temp_machine.h"
#include "fixtures/wav_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

using platform::test::LogRecorder;
using platform::test::MessageBoxRecorder;
using platform::test::post;
using platform::test::waitUntil;
using Clock = std::chrono::steady_clock;

constexpr const char* TooLarge = "The AVI file has been scaled larger than your screen size, "
                                 "please set the \"Scale Avi\" setting to a lower value.";

// Makes a clip of flat pictures, the colour value rising by one from each to the next. At 25
// pictures a second, 4 of them last 160 ms and 50 last two seconds.
fixtures::AviVideo solidVideo(int pictures, std::uint32_t colour) {
    fixtures::AviVideo v;
    v.width = 64;
    v.height = 48;
    v.rate = 25;
    v.codec = fixtures::AviCodec::RlePalette;
    for (int n = 0; n < pictures; ++n) {
        v.pictures.emplace_back(std::size_t(64 * 48), colour + std::uint32_t(n));
    }
    return v;
}

// Gives steady-clock seconds, the scale on which sound starts are compared with the "t" values of
// the frame log.
double seconds(Clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// The sounds, each with the steady-clock time it started: silent and timed.
struct SoundTimes {
    std::mutex mutex;
    std::vector<double> started;

    class Output : public platform::SoundOutput {
    public:
        // Keeps a reference to the shared times, so the SoundTimes object must outlive each output
        // made from it.
        explicit Output(SoundTimes& times)
            : times_(times), inner_(platform::makeSilentSoundOutput()) {}
        bool open(int rate, int channels) override {
            const std::lock_guard lock(times_.mutex);
            // Noted before the inner output opens, so the time is that of the request and not of
            // its completion.
            times_.started.push_back(seconds(Clock::now()));
            return inner_->open(rate, channels);
        }
        void write(const std::int16_t* s, std::size_t n) override { inner_->write(s, n); }
        void drain() override { inner_->drain(); }
        // Answers true although the inner output is silent, so code that asks is told that the
        // sound can be heard.
        bool audible() const override { return true; }

    private:
        SoundTimes& times_;
        std::unique_ptr<platform::SoundOutput> inner_;
    };
};

// The times at which passes started: each picture 0 in the log.
std::vector<double> passStarts(const LogRecorder& frames) {
    std::vector<double> starts;
    for (const std::string& line : frames.lines()) {
        if (line.find("\"frame\":0,") != std::string::npos) {
            // The key with its quotes and colon is four characters long, so the number begins at
            // +4; stod stops at the first character after it.
            starts.push_back(std::stod(line.substr(line.find("\"t\":") + 4)));
        }
    }
    return starts;
}

std::vector<std::string> soundFiles(const LogRecorder& sounds) {
    std::vector<std::string> files;
    for (const std::string& line : sounds.lines()) {
        // The key and the opening quote take eight characters. The path runs to the next quote,
        // and the part after its last backslash is kept; a path without one comes back whole,
        // because npos + 1 is 0.
        const auto begin = line.find("\"path\":\"") + 8;
        const std::string path = line.substr(begin, line.find('"', begin) - begin);
        files.push_back(path.substr(path.find_last_of('\\') + 1));
    }
    return files;
}

class RunAvi : public ::testing::Test {
protected:
    RunAvi() {
        // The factory captures this fixture, which is why the destructor has to remove it.
        platform::setSoundOutputFactory(
            [this] { return std::make_unique<SoundTimes::Output>(soundTimes); });
        std::filesystem::create_directories(temp.onC("video"));
        fixtures::writeAvi(temp.onC("video/clip.avi"), solidVideo(4, 0x204080));
        fixtures::writeAvi(temp.onC("video/long.avi"), solidVideo(50, 0x408020));
        for (const char* name : {"x.wav", "y.wav", "z.wav"}) {
            // 80 samples at 8000 a second last 10 ms, far less than one pass of the short clip.
            temp.write(std::string("sounds/") + name,
                       fixtures::writeWav(8000, 1, std::vector<std::int16_t>(80, 1000)));
        }
        // A folder that exists but holds no wav file, for the test in which no sound may play.
        std::filesystem::create_directories(temp.onC("quiet"));
        Settings& s = program.settings;
        s.Animtype = "VidForWin";
        s.Videodir = "C:\\VIDEO";
        // The blank at the end is deliberate: the load test expects the control's file name
        // without it.
        s.Vdofile = "clip.avi ";
        s.ScaleAvi = "0";
        s.ScaleAviAmt = "300";
        s.Playspeed = "20";
        s.UseSound = "False";
        s.SoundRepeat = "False";
        s.PlayAllSounds = "False";
        s.SoundPath = "C:\\SOUNDS";
        s.SoundName = "y.wav";
        s.PwdEnabled = "0";
    }
    // An empty factory takes the place of the one that points into this object, before soundTimes
    // is destroyed.
    ~RunAvi() override { platform::setSoundOutputFactory({}); }

    using Settings = ssnuvok::Settings;

    // Shows the window until `done` holds (or a few seconds have passed), then presses a key.
    void runUntil(ssnuvok::frmRunAvi& form, const std::function<bool()>& done) {
        // Running out of time is not reported here. The key is pressed all the same so that
        // ShowModal returns, and the caller's own checks then show what was missing.
        post([&] {
            waitUntil(done, 8000);
            platform::test::pressKey(form, 'A');
        });
        form.ShowModal();
    }

    testing_support::TempMachine temp;
    SoundTimes soundTimes;
    ssnuvok::Program program{temp.machine()};
};

TEST_F(RunAvi, LoadingSetsTheControlFromTheSettings) {
    struct Case {
        const char* scale;
        const char* amount;
        const char* speed;
        int zoom, playSpeed;
    };
    // The control's speed is the setting times 50, so 20 gives 1000, 1 gives 50 and 60 gives 3000.
    // Blanks around the amount do no harm.
    const std::vector<Case> cases = {
        {"0", "300", "20", 100, 1000}, // no scaling, whatever the amount holds
        {"", "300", "30", 100, 1500},  // never set
        {"-1", "300", "1", 300, 50},   // scaled
        {"-1", " 150 ", "60", 150, 3000},
    };
    for (const Case& c : cases) {
        MessageBoxRecorder boxes;
        // Each case has its own Program, so the flags and the index checked below are not left
        // over from the case before.
        ssnuvok::Program run{temp.machine()};
        run.settings = program.settings;
        run.settings.ScaleAvi = c.scale;
        run.settings.ScaleAviAmt = c.amount;
        run.settings.Playspeed = c.speed;
        // Not zero, so that the 0 expected below shows that loading resets it.
        run.SoundIndex = 5;
        ssnuvok::frmRunAvi form(run);
        // Load alone is enough to read the control's state; no modal loop has to be run and ended.
        form.Load();
        const platform::VideoWindow& v = form.MCIWnd1;
        const std::string name = std::string(c.scale) + "/" + c.amount + "/" + c.speed;
        EXPECT_TRUE(boxes.boxes().empty()) << name;
        EXPECT_EQ(v.FileName(), "C:\\VIDEO\\clip.avi") << name;
        EXPECT_EQ(v.Zoom(), c.zoom) << name;
        EXPECT_EQ(v.Speed(), c.playSpeed) << name;
        EXPECT_EQ(v.Mode(), "playing") << name;
        EXPECT_EQ(v.Width(), 64 * c.zoom / 100) << name;
        EXPECT_EQ(v.Height(), 48 * c.zoom / 100) << name;
        EXPECT_EQ(form.ScaleWidth(), 640) << name << ": as large as the screen";
        EXPECT_EQ(form.ScaleHeight(), 480) << name;
        // At 300 % the 64 by 48 clip becomes 192 by 144 and sits at 224, 168.
        EXPECT_EQ(v.Left(), (640 - v.Width()) / 2) << name;
        EXPECT_EQ(v.Top(), (480 - v.Height()) / 2) << name;
        EXPECT_TRUE(run.IgnoreNextActivity) << name;
        EXPECT_EQ(run.SoundIndex, 0) << name;
    }
}

TEST_F(RunAvi, AZoomBeyondTheScreenLessTenPixelsShowsItsMessageAndNothingPlays) {
    program.settings.ScaleAvi = "-1";
    // 64 x 48 at 981 % is 627 x 470, the most that fits 640 x 480 less 10; at 982 % it is 471 high.
    for (const auto& [amount, fits] : std::vector<std::pair<const char*, bool>>{
             {"981", true}, {"982", false}, {"5000", false}}) {
        MessageBoxRecorder boxes;
        program.settings.ScaleAviAmt = amount;
        LogRecorder frames("ssnuvok.frames");
        ssnuvok::frmRunAvi form(program);
        bool open = false;
        const bool plays = fits; // a lambda of C++20 may not name a structured binding
        post([&] {
            // A clip that fits plays: its first picture is waited for, however slow the machine.
            // One that does not has its moment to show a picture that it must not.
            waitUntil([&] { return plays && !frames.lines().empty(); }, plays ? 20000 : 150);
            open = form.Visible();
            platform::test::pressKey(form, 'A');
        });
        form.ShowModal();
        // The window stays up even when the clip is too large, so it takes the key press to close
        // it.
        EXPECT_TRUE(open) << amount;
        if (fits) {
            EXPECT_TRUE(boxes.boxes().empty()) << amount;
            EXPECT_FALSE(frames.lines().empty()) << amount;
            continue;
        }
        ASSERT_EQ(boxes.boxes().size(), 1u) << amount;
        EXPECT_EQ(boxes.boxes()[0].text, TooLarge);
        EXPECT_EQ(boxes.boxes()[0].title, "SCRNSAVE:NUVOK");
        EXPECT_EQ(boxes.boxes()[0].icon, platform::MsgBoxIcon::None);
        EXPECT_TRUE(frames.lines().empty()) << amount << ": nothing plays";
        EXPECT_EQ(form.MCIWnd1.Mode(), "stopped") << amount;
    }
}

TEST_F(RunAvi, EachFailureOfTheLoadIsReportedAndLoadingGoesOn) {
    struct Case {
        const char* name;
        // Points at the one setting that the case spoils; the others keep good values.
        std::string Settings::*key;
        const char* value;
        std::vector<std::string> messages;
        const char* mode; // of the control after the load
    };
    const std::string notInitialized = ssnuvok::ErrorText(380);
    const std::vector<Case> cases = {
        {"zoom no number", &Settings::ScaleAviAmt, "big", {notInitialized}, "playing"},
        {"zoom never set", &Settings::ScaleAviAmt, "", {notInitialized}, "playing"},
        {"speed no number",
         &Settings::Playspeed,
         "fast",
         {"Unknown error ( 13).", "Unknown error ( 13)."},
         "playing"},
        {"speed zero",
         &Settings::Playspeed,
         "0",
         {"Unknown error ( 11).", notInitialized},
         "playing"},
        {"file gone",
         &Settings::Vdofile,
         "gone.avi ",
         {ssnuvok::ErrorText(53), "The device is not open or is not known."},
         "not ready"},
        {"folder gone", &Settings::SoundPath, "C:\\NOWHERE", {ssnuvok::ErrorText(76)}, "playing"},
    };
    for (const Case& c : cases) {
        // Exists before the form, so it collects the message boxes that the load raises.
        MessageBoxRecorder boxes;
        ssnuvok::Program run{temp.machine()};
        run.settings = program.settings;
        // With scaling off the amount is not used, and the two zoom cases would have nothing to
        // fail on.
        run.settings.ScaleAvi = "-1";
        run.settings.ScaleAviAmt = "200";
        // Comes after the good values, so that the spoiled one replaces them.
        run.settings.*c.key = c.value;
        ssnuvok::frmRunAvi form(run);
        form.Load();
        // The whole list is compared, so number and order count: a bad zoom is reported once, a
        // bad speed twice.
        EXPECT_EQ(boxes.texts(), c.messages) << c.name;
        EXPECT_EQ(form.MCIWnd1.Mode(), c.mode) << c.name;
        EXPECT_TRUE(form.IsLoaded()) << c.name << ": the window stays";
    }
}

TEST_F(RunAvi, AtTheEndTheVideoStartsAgainAndAStopElsewhereStaysStopped) {
    LogRecorder frames("ssnuvok.frames");
    {
        ssnuvok::frmRunAvi form(program);
        runUntil(form, [&] { return passStarts(frames).size() >= 3; });
    }
    const std::vector<std::string>& lines = frames.lines();
    // Three passes begun means at least two whole ones of four pictures and the first picture of
    // the third: 4 + 4 + 1 = 9.
    ASSERT_GE(lines.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        // The comma ends the number, so that picture 1 would not match 10 to 19. The order wanted
        // is 0, 1, 2, 3, 0 and so on.
        EXPECT_NE(lines[i].find("\"frame\":" + std::to_string(i % 4) + ","), std::string::npos)
            << lines[i];
    }

    // A clip of fifty pictures leaves ample room to stop before its end, where the video would
    // start again.
    program.settings.Vdofile = "long.avi ";
    ssnuvok::frmRunAvi form(program);
    std::size_t shown = 0;
    std::string mode;
    post([&] {
        // The recorder still holds the nine or more lines of the first window, so at most a few
        // pictures of the long clip are waited for.
        waitUntil([&] { return frames.lines().size() >= 12; });
        form.MCIWnd1.setCommand("Stop");
        shown = frames.lines().size();
        // The condition never holds, so this is a plain wait of 200 ms, time for five pictures if
        // the clip were still running.
        waitUntil([] { return false; }, 200);
        mode = form.MCIWnd1.Mode();
        platform::test::pressKey(form, 'A');
    });
    form.ShowModal();
    EXPECT_EQ(mode, "stopped");
    EXPECT_EQ(frames.lines().size(), shown) << "no picture after a stop in the middle";
}

TEST_F(RunAvi, WithRepeatTheSoundsFollowThePassesAsFarAsTheFolderHasFiles) {
    // Three files in the folder: a sound after passes 1, 2 and 3, none after 4, again after 5,
    // 6 and 7.
    program.settings.UseSound = "True";
    program.settings.SoundRepeat = "True";
    for (const char* all : {"False", "True"}) {
        program.settings.PlayAllSounds = all;
        // The times belong to the fixture and would otherwise carry over from the round before.
        soundTimes.started.clear();
        LogRecorder frames("ssnuvok.frames");
        LogRecorder sounds("ssnuvok.sound");
        ssnuvok::frmRunAvi form(program);
        // The eighth start is needed to have seen the whole of pass 7 and the sound that follows
        // it.
        runUntil(form, [&] { return passStarts(frames).size() >= 8; });
        const std::vector<double> starts = passStarts(frames);
        std::vector<int> afterPass;
        for (const double t : soundTimes.started) {
            // Counts the passes begun before the sound, which gives the number of the pass just
            // ended: a sound between the third and the fourth start yields 3.
            afterPass.push_back(
                int(std::count_if(starts.begin(), starts.end(), [t](double s) { return s < t; })));
        }
        EXPECT_EQ(afterPass, (std::vector<int>{1, 2, 3, 5, 6, 7})) << all;
        // Playing all sounds takes the files in turn; otherwise the chosen file is repeated. The
        // rhythm of three sounds and a gap comes from the number of files in the folder in both
        // cases.
        EXPECT_EQ(soundFiles(sounds), std::string(all) == "True"
                                          ? (std::vector<std::string>{"x.wav", "y.wav", "z.wav",
                                                                      "x.wav", "y.wav", "z.wav"})
                                          : std::vector<std::string>(6, "y.wav"))
            << all;
    }
}

TEST_F(RunAvi, NoSoundWithoutRepeatSetOrWithoutWavFiles) {
    struct Case {
        const char* repeat;
        const char* folder;
    };
    // An empty repeat setting is not the same as "False": with "False" the start sound plays once,
    // as the next test shows, while here there is none at all.
    for (const Case c : {Case{"", "C:\\SOUNDS"}, Case{"True", "C:\\QUIET"}}) {
        program.settings.UseSound = "True";
        program.settings.SoundRepeat = c.repeat;
        program.settings.SoundPath = c.folder;
        soundTimes.started.clear();
        LogRecorder frames("ssnuvok.frames");
        ssnuvok::frmRunAvi form(program);
        // By the third start two passes have ended, so a sound after a pass would have had two
        // chances to show up.
        runUntil(form, [&] { return passStarts(frames).size() >= 3; });
        EXPECT_TRUE(soundTimes.started.empty()) << c.repeat << " " << c.folder;
    }
}

TEST_F(RunAvi, TheStartSoundPlaysOnceWhileTheVideoPlays) {
    // Replaces the 10 ms file by 2400 samples at 8000 a second, which is 300 ms. Some seven
    // pictures fall due in that time, so the four asked for below leave a margin.
    temp.write("sounds/y.wav", fixtures::writeWav(8000, 1, std::vector<std::int16_t>(2400, 0)));
    program.settings.UseSound = "True";
    program.settings.SoundRepeat = "False";
    LogRecorder frames("ssnuvok.frames");
    LogRecorder sounds("ssnuvok.sound");
    ssnuvok::frmRunAvi form(program);
    std::size_t framesDuringSound = 0;
    // Each call overwrites the count, so what remains is the number of pictures shown by the last
    // call during the wait.
    const int hook = platform::addSoundWaitHook([&] { framesDuringSound = frames.lines().size(); });
    runUntil(form, [&] { return passStarts(frames).size() >= 3; });
    // The hook refers to locals of this test and must be gone before they are.
    platform::removeSoundWaitHook(hook);
    // Three passes have started and there is still only one sound, so the end of a pass does not
    // repeat it.
    EXPECT_EQ(soundFiles(sounds), std::vector<std::string>{"y.wav"});
    EXPECT_GE(framesDuringSound, 4u) << "the video plays on during the 300 ms of the sound";
}

TEST_F(RunAvi, AMoveOverTheVideoIsNotReportedOneOverTheBlackIsAndAKeyEndsAtOnce) {
    platform::test::TestClock clock;
    // Time moves on by 0.05 s with each round of events, so a pause in the code passes without
    // real waiting.
    clock.advanceOnEachDoEvents(0.05);
    program.settings.ScaleAvi = "-1";
    program.settings.ScaleAviAmt = "200"; // 128 x 96 at 256, 192
    {
        ssnuvok::frmRunAvi form(program);
        bool openAfterVideo = false;
        post([&] {
            // The video covers x from 256 to 383 and y from 192 to 287, and all three moves fall
            // inside it.
            platform::test::moveMouse(form, 270, 200);
            platform::test::moveMouse(form, 300, 250);
            platform::test::moveMouse(form, 380, 280);
            // The flag set by the load is still there, so none of the three moves was taken as the
            // one to ignore.
            openAfterVideo = form.IsLoaded() && program.IgnoreNextActivity;
            platform::test::moveMouse(form, 20, 30); // absorbed: the first
            // The move before has used up the one that is ignored, so this one ends the run.
            platform::test::moveMouse(form, 40, 70);
        });
        form.ShowModal();
        EXPECT_TRUE(openAfterVideo) << "moves over the video are the control's own";
        EXPECT_TRUE(program.EndRequested);
    }
    {
        // The first run left this true; without the reset the check below would pass even if the
        // key did nothing.
        program.EndRequested = false;
        ssnuvok::frmRunAvi form(program);
        const float before = clock.TimeOfDay();
        post([&] { platform::test::pressKey(form, platform::key::Space); });
        form.ShowModal();
        EXPECT_TRUE(program.EndRequested);
        // Half a second is ten steps of the clock, so a pause of that length before closing would
        // be noticed.
        EXPECT_LT(clock.TimeOfDay() - before, 0.5f) << "no pause for a key";
    }
}

TEST_F(RunAvi, AProtectedRunHoldsInputAndAnUnprotectedOneDoesNot) {
    program.windows.frmRunAvi = ssnuvok::ShowRunAvi;
    for (const char* protect : {"0", "-1"}) {
        program.settings.PwdEnabled = protect;
        bool held = false;
        int prompts = 0;
        // Opens the same window as usual, but with a callback that looks at the input hold while
        // the window is up.
        program.windows.frmRunAvi = [&](ssnuvok::Program& p) {
            ssnuvok::frmRunAvi form(p);
            post([&] {
                held = platform::test::inputHold().held;
                platform::test::pressKey(form, 'A');
            });
            form.ShowModal();
        };
        // Takes the place of the real prompt: it counts the call and answers "True" at once, so no
        // dialog has to be worked.
        program.windows.frmGetPwd = [&](ssnuvok::Program& p) {
            ++prompts;
            p.PasswordResult = "True";
        };
        ssnuvok::RunSaver(program);
        EXPECT_EQ(held, std::string(protect) == "-1") << protect;
        EXPECT_EQ(prompts, std::string(protect) == "-1" ? 1 : 0) << protect;
    }
    // The last round was the protected one, so this shows that its hold was released when the run
    // ended.
    EXPECT_FALSE(platform::test::inputHold().held);
}

} // namespace

/*
 * Checks the slide-show window: which picture stands at each tick of its timer, the overlay text
 * and sound that go with it, what a bad setting or file does, and how input ends the show. The
 * fixture writes pictures, sounds and a complete set of settings, of which a test changes a few.
 * Tests of the slides load the window and advance a test clock by the slide interval, so a long
 * show needs no real waiting. Tests of input post their steps before ShowModal blocks. Results are
 * read from the controls, the recorded message boxes and the logs.
 */
#include "players/frm_show.h"
#include "program/program.h"
#include "startup/main_routine.h"
#include "store/settings.h"

#include "fixtures/bmp_writer.h"
#include "fixtures/wav_writer.h"
#include "fixtures/wmf_writer.h"
#include "platform/forms/test_face.h"
#include "platform/media/sound.h"
#include "platform/system/runtime.h"
#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::test::LogRecorder;
using platform::test::MessageBoxRecorder;
using platform::test::post;
using platform::test::TestClock;

// Compared character for character, so the two spaces after the first sentence count. A load that
// fails on a setting shows this one text whichever value was at fault.
const char* const LoadingFailure =
    "Error loading picture.  Check that the picture/directory specified in the setup screen "
    "still exists or, if text overlay is enabled, that a font & color has been chosen for the "
    "overlay text.";

std::string bmp(int width, int height, std::uint32_t colour) {
    return fixtures::writeBmp(fixtures::BmpKind::Rgb24, width, height,
                              [colour](int, int) { return colour; });
}

std::string wmf() {
    // 1440 units to the inch make the frame 1 inch by 960 / 1440 = 2/3 inch, which at 96 pixels an
    // inch is 96 x 64.
    fixtures::WmfWriter w({{0, 0, 1440, 960, 1440}}); // 96 x 64 pixels
    w.setMapMode(8).setWindowOrg(0, 0).setWindowExt(1440, 960);
    w.selectObject(w.createBrush(0, 0x00FF00));
    w.ellipse(0, 0, 1440, 960);
    return w.finish();
}

// The names after the last backslash of the "path" values of a log.
std::vector<std::string> soundsPlayed(const LogRecorder& log) {
    std::vector<std::string> names;
    for (const std::string& line : log.lines()) {
        // The marker is eight characters long, so at + 8 is the first character of the path. A
        // repeated sound stays repeated in the result, as the tests count plays.
        const auto at = line.find("\"path\":\"");
        if (at != std::string::npos) {
            const auto end = line.find('"', at + 8);
            const std::string path = line.substr(at + 8, end - at - 8);
            names.push_back(path.substr(path.find_last_of('\\') + 1));
        }
    }
    return names;
}

std::string shownName(const platform::PictureBox& box) {
    const std::string& p = box.Picture();
    return p.empty() ? "" : p.substr(p.find_last_of('\\') + 1);
}

class SlideShow : public ::testing::Test {
protected:
    SlideShow() {
        platform::setSoundOutputFactory([] { return platform::makeSilentSoundOutput(); });
        // Sizes and kinds differ, so a run in turn has to change both the box and the way of
        // drawing. The chosen picture, c.bmp, is also the last by name.
        temp.write("pics/a.bmp", bmp(40, 30, 0xFF0000));
        temp.write("pics/b.wmf", wmf());
        temp.write("pics/c.bmp", bmp(20, 50, 0x0000FF));
        temp.write("pics/notes.txt", "");
        temp.write("empty/readme.txt", "");
        // 50 ms: long enough for the wait hooks to see each sound also on a busy machine.
        const std::string tick = fixtures::writeWav(8000, 1, std::vector<std::int16_t>(400, 500));
        temp.write("sounds/x.wav", tick);
        temp.write("sounds/y.wav", tick);
        Settings& s = program.settings;
        s.Animtype = "Bitmap";
        s.GFileDir = "C:\\PICS";
        s.GFile = "c.bmp ";
        s.ShowAll = "True";
        s.Playspeed = "20"; // a slide a second
        s.UseOverlay = "False";
        s.MultiOverlay = "False";
        s.OverlayText = "Hello";
        s.OverlayFont = "Arial";
        s.OverlayColor = "65535"; // yellow
        s.OverlayTextSize = "20";
        s.CenterText = "True";
        s.UseSound = "False";
        s.SoundRepeat = "False";
        s.PlayAllSounds = "False";
        s.SoundPath = "C:\\SOUNDS";
        s.SoundName = "y.wav";
        s.PwdEnabled = "0";
    }
    ~SlideShow() override { platform::setSoundOutputFactory({}); }

    using Settings = ssnuvok::Settings;

    testing_support::TempMachine temp;
    ssnuvok::Program program{temp.machine()};
};

TEST_F(SlideShow, TheSpeedSetsTheSlideTimer) {
    // The interval is 20000 ms divided by the speed: 20000 / 20 = 1000, and of 20000 / 60 = 333.3
    // only the whole 333 is kept.
    for (const auto& [speed, interval] :
         std::vector<std::pair<const char*, int>>{{"1", 20000}, {"20", 1000}, {"60", 333}}) {
        program.settings.Playspeed = speed;
        ssnuvok::frmShow form(program);
        form.Load();
        EXPECT_EQ(form.Timer2.Interval(), interval) << speed;
        EXPECT_TRUE(form.Timer2.Enabled()) << speed;
    }
}

TEST_F(SlideShow, EveryPictureInTurnTheLastOnceMoreThenTheFirst) {
    TestClock clock;
    ssnuvok::frmShow form(program);
    form.Load();
    EXPECT_EQ(shownName(form.Picture1), "") << "nothing before the first tick";
    EXPECT_FALSE(form.Picture1.Visible());
    std::vector<std::string> shown;
    // Three pictures give a cycle of four ticks: the last stands for two of them before the first
    // returns, so the sixth tick is on b.wmf.
    for (int tick = 0; tick < 6; ++tick) {
        clock.advance(1.0);
        shown.push_back(shownName(form.Picture1));
    }
    EXPECT_EQ(shown,
              (std::vector<std::string>{"a.bmp", "b.wmf", "c.bmp", "c.bmp", "a.bmp", "b.wmf"}));
    EXPECT_EQ(program.CurrentPictureFile, "b.wmf");
    EXPECT_EQ(program.PictureIndex, 2);
    // Each in the middle of the 640 x 480 screen at its own size.
    EXPECT_EQ(form.Picture1.Width(), 96 * 15);
    EXPECT_EQ(form.Picture1.Height(), 64 * 15);
    EXPECT_EQ(form.Picture1.Left(), 9600 / 2 - 96 * 15 / 2);
    EXPECT_EQ(form.Picture1.Top(), 7200 / 2 - 64 * 15 / 2);
}

TEST_F(SlideShow, WithoutShowAllTheChosenPictureStandsFromTheStart) {
    TestClock clock;
    for (const char* showAll : {"False", ""}) {
        program.settings.ShowAll = showAll;
        ssnuvok::frmShow form(program);
        form.Load();
        // The folder appears as it was written to the disk, pics, although the setting spells it
        // PICS, and the blank after the file name is gone.
        EXPECT_EQ(form.Picture1.Picture(), "C:\\pics\\c.bmp") << showAll;
        EXPECT_TRUE(form.Picture1.Visible()) << showAll;
        EXPECT_EQ(form.Picture1.Width(), 20 * 15) << showAll;
        clock.advance(1.0);
        clock.advance(1.0);
        EXPECT_EQ(form.Picture1.Picture(), "C:\\pics\\c.bmp") << showAll;
    }
}

TEST_F(SlideShow, AFolderOfALongPathPlaysAfterASaveAndALoad) {
    // 140 characters, as a folder under Z: easily has; the settings file keeps it whole.
    const std::string parts[] = {std::string(60, 'p'), std::string(71, 'q')};
    temp.write("pics/" + parts[0] + "/" + parts[1] + "/deep.bmp", bmp(30, 20, 0x00FF00));
    const std::string folder = "C:\\PICS\\" + parts[0] + "\\" + parts[1];
    // The 8 characters of C:\PICS\, then 60, a backslash and 71 make 140. The check keeps the test
    // from passing on a shorter path if the parts are ever changed.
    ASSERT_EQ(folder.size(), 140u);
    program.settings.GFileDir = folder;
    program.settings.GFile = "deep.bmp";
    program.settings.ShowAll = "False";
    ssnuvok::SaveSettings(program.settings, program.overlays, temp.machine(), "C:");
    ssnuvok::Program run{temp.machine()};
    ssnuvok::LoadSettings(run.settings, run.overlays, temp.machine(), "C:");
    MessageBoxRecorder boxes;
    ssnuvok::frmShow form(run);
    form.Load();
    // The streamed part is evaluated only if the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
    EXPECT_EQ(shownName(form.Picture1), "deep.bmp");
}

TEST_F(SlideShow, OverlaysOneForAllOrOnePerPicture) {
    TestClock clock;
    program.settings.UseOverlay = "True";
    {
        ssnuvok::frmShow form(program);
        form.Load();
        clock.advance(1.0);
        EXPECT_TRUE(form.Label1.Visible());
        EXPECT_EQ(form.Label1.Caption(), "Hello");
        EXPECT_EQ(form.Label1.FontName(), "Arial");
        EXPECT_EQ(form.Label1.FontSize(), 20.0f);
    }
    program.settings.MultiOverlay = "True";
    // Rows 0 to 3 hold text, font, colour and size. The column is the place of the picture in the
    // folder, so column 2 belongs to c.bmp, third by name.
    program.overlays(0, 2) = "Third";
    program.overlays(1, 2) = "Times New Roman";
    program.overlays(2, 2) = "255";
    program.overlays(3, 2) = "30";
    ssnuvok::frmShow form(program);
    form.Load();
    clock.advance(1.0);
    EXPECT_FALSE(form.Label1.Visible()) << "column 0 is empty: no overlay on the first picture";
    clock.advance(1.0);
    clock.advance(1.0);
    EXPECT_EQ(shownName(form.Picture1), "c.bmp");
    EXPECT_TRUE(form.Label1.Visible());
    EXPECT_EQ(form.Label1.Caption(), "Third");
    EXPECT_EQ(form.Label1.FontName(), "Times New Roman");
    EXPECT_EQ(form.Label1.FontSize(), 30.0f);

    // One picture only: the per-picture overlays stay off.
    program.settings.ShowAll = "False";
    ssnuvok::frmShow single(program);
    single.Load();
    clock.advance(1.0);
    EXPECT_TRUE(single.Picture1.Visible());
    EXPECT_FALSE(single.Label1.Visible());
}

TEST_F(SlideShow, ASingleOverlayThatCannotBeAppliedStopsTheLoad) {
    struct Case {
        std::string Settings::*key;
        const char* value;
    };
    for (const Case& c : std::vector<Case>{{&Settings::OverlayFont, ""},
                                           {&Settings::OverlayTextSize, ""},
                                           {&Settings::OverlayTextSize, "big"},
                                           {&Settings::OverlayColor, ""},
                                           {&Settings::OverlayColor, "yellow"},
                                           {&Settings::Playspeed, "0"}}) {
        ssnuvok::Program run{temp.machine()};
        run.settings = program.settings;
        run.settings.UseOverlay = "True";
        // Single-picture mode makes Load itself apply the picture and its overlay, so a bad value
        // surfaces here and not at a later tick.
        run.settings.ShowAll = "False";
        // Written last, over a complete set of good values, so each case has exactly one thing
        // wrong. For a Playspeed of 0 that is the division of 20000 by zero.
        run.settings.*c.key = c.value;
        run.PictureIndex = 7;
        MessageBoxRecorder boxes;
        ssnuvok::frmShow form(run);
        form.Load();
        ASSERT_EQ(boxes.boxes().size(), 1u) << c.value;
        EXPECT_EQ(boxes.boxes()[0].text, LoadingFailure);
        EXPECT_EQ(boxes.boxes()[0].icon, platform::MsgBoxIcon::None);
        EXPECT_EQ(boxes.boxes()[0].title, platform::ProgramTitle);
        EXPECT_EQ(run.PictureIndex, 7) << "the steps after the failed one are not done";
        EXPECT_EQ(form.Timer2.Interval(), 2000) << "the timer keeps its first interval";
        EXPECT_EQ(form.Picture1.Picture(), "");
        EXPECT_TRUE(form.IsLoaded()) << "the window stays";
    }
}

TEST_F(SlideShow, ANegativeSpeedIsAnIntervalTheTimerCannotTake) {
    TestClock clock;
    program.settings.Playspeed = "-5"; // a slide every -4000 ms
    MessageBoxRecorder boxes;
    ssnuvok::frmShow form(program);
    form.Load();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{LoadingFailure});
    EXPECT_EQ(form.Timer2.Interval(), 2000) << "the timer keeps its first interval";
    // The timer still runs at its 2000 ms after the failed load, so one step of two seconds is
    // exactly one tick.
    clock.advance(2.0);
    EXPECT_EQ(shownName(form.Picture1), "a.bmp") << "and the show goes on at it";
}

// This process's memory in kB: what it holds now, and the most it has held since the count was
// started again (0 where the system cannot tell).
long memoryKb(const char* field) {
    // Lines there read like VmRSS: 1234 kB. atol skips the blanks after the label and stops before
    // the unit; a file that cannot be opened leaves 0.
    std::FILE* status = std::fopen("/proc/self/status", "r");
    long kb = 0;
    char line[256];
    while (status && std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, std::strlen(field)) == 0) {
            kb = std::atol(line + std::strlen(field));
        }
    }
    if (status) {
        std::fclose(status);
    }
    return kb;
}
bool restartPeakCount() {
    // On Linux, writing 5 to clear_refs resets the peak that VmHWM reports. The write is buffered,
    // so its success is known only once fclose has returned 0; fclose stands before done so that
    // the file is closed in either case.
    std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    const bool done = refs && std::fputs("5", refs) >= 0;
    return refs && std::fclose(refs) == 0 && done;
}

TEST_F(SlideShow, APictureTooLargeToHoldIsOutOfMemoryBeforeItIsRead) {
    // 16000 x 16000 at 8 bits: a file of 256 MB whose pixels are never written (it is sparse).
    std::string huge =
        fixtures::writeBmp(fixtures::BmpKind::Palette8, 1, 1, [](int, int) { return 0xFF0000u; });
    // Bytes 18 to 25 of a BMP hold width and height, four bytes each with the lowest first: 80 3E
    // is 0x3E80 = 16000. The length 8 has to be given because the text contains zero bytes.
    huge.replace(18, 8, std::string("\x80\x3E\0\0\x80\x3E\0\0", 8));
    temp.write("huge/huge.bmp", huge);
    // Brings the file to the length its header promises, so what stops it is the size of the
    // picture and not missing data. Rows of 16000 bytes need no padding, being a multiple of four.
    std::filesystem::resize_file(temp.onC("huge/huge.bmp"), huge.size() + 16000ull * 16000);
    program.settings.GFileDir = "C:\\HUGE";
    TestClock clock;
    MessageBoxRecorder boxes;
    ssnuvok::frmShow form(program);
    form.Load();
    // The peak is restarted after the load, right before the tick, so memory this process used
    // earlier does not count. Where that is not possible the figure would mean nothing and the
    // check is left out.
    const bool counting = restartPeakCount();
    const long before = memoryKb("VmRSS:");
    clock.advance(1.0);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Out of memory."});
    if (counting) {
        EXPECT_LT(memoryKb("VmHWM:") - before, 100 * 1024) << "kB more at the peak";
    }
    EXPECT_TRUE(form.IsLoaded()) << "the show goes on";
}

TEST_F(SlideShow, PerPictureValuesThatCannotBeAppliedArePassedOverOtherFailuresReported) {
    TestClock clock;
    program.settings.UseOverlay = "True";
    program.settings.MultiOverlay = "True";
    program.overlays(0, 0) = "first";
    program.overlays(1, 0) = "Arial";
    // One bad value among good ones: the label stays hidden, the picture still shows and no
    // message appears, which the single box counted at the end confirms.
    program.overlays(2, 0) = "not a colour";
    program.overlays(3, 0) = "12";
    MessageBoxRecorder boxes;
    ssnuvok::frmShow form(program);
    form.Load();
    clock.advance(1.0);
    EXPECT_EQ(shownName(form.Picture1), "a.bmp");
    EXPECT_FALSE(form.Label1.Visible());
    // Spoiled after the load and before its turn at the second tick. The failure costs one
    // message, and the third tick moves on to c.bmp.
    temp.write("pics/b.wmf", "gone bad");
    clock.advance(1.0);
    clock.advance(1.0);
    EXPECT_EQ(shownName(form.Picture1), "c.bmp") << "the show goes on";
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_EQ(boxes.texts()[0].substr(0, 42), "Then selected file has been moved, is corr");
}

TEST_F(SlideShow, CentredTextSitsInTheMiddleOtherwiseItFillsThePicture) {
    TestClock clock;
    temp.write("big/wide.bmp", bmp(400, 200, 0x000080));
    program.settings.GFileDir = "C:\\BIG";
    program.settings.UseOverlay = "True";
    for (const char* centre : {"True", "False"}) {
        program.settings.CenterText = centre;
        ssnuvok::frmShow form(program);
        form.Load();
        clock.advance(1.0);
        const platform::Label& l = form.Label1;
        const platform::PictureBox& p = form.Picture1;
        ASSERT_TRUE(l.Visible()) << centre;
        if (std::string(centre) == "True") {
            EXPECT_LT(l.Width(), p.Width() / 2) << "sized to its text";
            // Fifteen twips, one pixel, are left for rounding.
            EXPECT_NEAR(l.Top(), (p.Height() - l.Height()) / 2, 15);
            EXPECT_NEAR(l.Left(), (p.Width() - l.Width()) / 2, 15);
        } else {
            EXPECT_EQ(l.Left(), 0);
            EXPECT_EQ(l.Top(), 0);
            EXPECT_EQ(l.Width(), p.ScaleWidth());
            EXPECT_EQ(l.Height(), p.ScaleHeight());
        }
    }
}

TEST_F(SlideShow, PicturesBeyondTheTableGoWithoutAnOverlay) {
    TestClock clock;
    const std::string tiny = bmp(2, 2, 0xFFFFFF);
    for (int i = 0; i < 252; ++i) {
        char name[32];
        // The leading zeros make the order by name the order by number, so tick n shows picture n
        // - 1.
        std::snprintf(name, sizeof name, "many/p%03d.bmp", i);
        temp.write(name, tiny);
    }
    program.settings.GFileDir = "C:\\MANY";
    program.settings.UseOverlay = "True";
    program.settings.MultiOverlay = "True";
    for (int c = 0; c < ssnuvok::OverlayTable::Columns; ++c) {
        program.overlays(0, c) = "text";
        program.overlays(1, c) = "Arial";
        program.overlays(2, c) = "255";
        program.overlays(3, c) = "10";
    }
    MessageBoxRecorder boxes;
    ssnuvok::frmShow form(program);
    form.Load();
    // 251 ticks end on place 250, which still has a label; the 252nd reaches place 251, beyond the
    // last column. As every column was filled above, only the end of the table can explain the
    // hidden label.
    for (int tick = 0; tick < 251; ++tick) {
        clock.advance(1.0);
    }
    EXPECT_EQ(shownName(form.Picture1), "p250.bmp");
    EXPECT_TRUE(form.Label1.Visible());
    clock.advance(1.0);
    EXPECT_EQ(shownName(form.Picture1), "p251.bmp");
    EXPECT_FALSE(form.Label1.Visible());
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(SlideShow, TheSoundPlaysAtEachSlideBeforeTheNewPicture) {
    TestClock clock;
    program.settings.UseSound = "True";
    program.settings.SoundRepeat = "True";
    program.settings.PlayAllSounds = "True";
    LogRecorder sounds("ssnuvok.sound");
    ssnuvok::frmShow form(program);
    std::vector<std::string> duringSound;
    const int hook = platform::addSoundWaitHook([&] {
        // The hook may run many times while one sound plays. With no sound logged yet one entry is
        // let in, with one logged a second, so the list grows with the sounds and not with the
        // calls.
        if (duringSound.size() < soundsPlayed(sounds).size() + 1) {
            duringSound.push_back(shownName(form.Picture1));
        }
    });
    form.Load();
    EXPECT_TRUE(sounds.lines().empty()) << "none at the start";
    for (int tick = 0; tick < 3; ++tick) {
        clock.advance(1.0);
    }
    platform::removeSoundWaitHook(hook);
    EXPECT_EQ(soundsPlayed(sounds), (std::vector<std::string>{"x.wav", "y.wav", "x.wav"}));
    ASSERT_GE(duringSound.size(), 2u);
    EXPECT_EQ(duringSound[0], "") << "the first picture comes after the first sound";
    EXPECT_EQ(duringSound[1], "a.bmp");
}

TEST_F(SlideShow, TheStartSoundOnceOrNoSoundAtAll) {
    TestClock clock;
    program.settings.UseSound = "True";
    // Repeat set to False gives one sound, at the load, and the ticks add none. An empty value
    // gives no sound at all here, unlike in the animation window, where the start sound still
    // plays.
    for (const auto& [repeat, expected] :
         std::vector<std::pair<const char*, std::vector<std::string>>>{{"False", {"y.wav"}},
                                                                       {"", {}}}) {
        program.settings.SoundRepeat = repeat;
        LogRecorder sounds("ssnuvok.sound");
        ssnuvok::frmShow form(program);
        form.Load();
        clock.advance(1.0);
        clock.advance(1.0);
        EXPECT_EQ(soundsPlayed(sounds), expected) << '"' << repeat << '"';
    }
}

TEST_F(SlideShow, AFolderWithoutPicturesShowsNothing) {
    TestClock clock;
    program.settings.GFileDir = "C:\\EMPTY";
    MessageBoxRecorder boxes;
    LogRecorder media("ssnuvok.media");
    ssnuvok::frmShow form(program);
    form.Load();
    for (int tick = 0; tick < 4; ++tick) {
        clock.advance(1.0);
    }
    EXPECT_EQ(form.Picture1.Picture(), "");
    // No file was even opened, as opening one would leave a line in the media log.
    EXPECT_TRUE(media.lines().empty());
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(program.PictureIndex, 0);
}

TEST_F(SlideShow, ActivityFromTheWindowAndThePictureEndsTheShow) {
    TestClock clock;
    clock.advanceOnEachDoEvents(0.05);
    program.settings.ShowAll = "False";
    program.settings.UseOverlay = "True";
    program.settings.CenterText = "False"; // the text covers the picture
    const auto run = [&](const std::function<void(ssnuvok::frmShow&)>& act) {
        // Cleared for each call: the program object is shared, and a flag left from the call
        // before would make the checks below pass by themselves.
        program.EndRequested = false;
        ssnuvok::frmShow form(program);
        bool openAfterFirst = false;
        post([&] {
            act(form);
            openAfterFirst = form.IsLoaded();
        });
        form.ShowModal();
        return std::make_pair(openAfterFirst, program.EndRequested);
    };
    // A move over the picture (under its text) costs a pause; the next one ends the show.
    bool firstKeptOpen = false;
    run([&](ssnuvok::frmShow& form) {
        platform::test::moveMouse(form.Label1, 3, 3);
        // The flag set at the load is used up by the first move, so the second, though it lands on
        // another control, is the one that ends the show.
        firstKeptOpen = form.IsLoaded() && !program.IgnoreNextActivity;
        platform::test::moveMouse(form.Picture1, 8, 9);
    });
    EXPECT_TRUE(firstKeptOpen);
    EXPECT_TRUE(program.EndRequested);
    run([](ssnuvok::frmShow& form) {
        platform::test::moveMouse(form, 3, 4);
        platform::test::moveMouse(form, 6, 8);
    });
    EXPECT_TRUE(program.EndRequested) << "moves over the window";
    run([](ssnuvok::frmShow& form) { platform::test::pressKey(form.Picture1, 'A'); });
    EXPECT_TRUE(program.EndRequested) << "a key on the picture";
    run([](ssnuvok::frmShow& form) { platform::test::pressKey(form, platform::key::Space); });
    EXPECT_TRUE(program.EndRequested) << "a key on the window";
}

// A key while a large metafile draws ends the show at once; the picture never shows after it.
TEST_F(SlideShow, AKeyWhileALargePictureDrawsEndsTheShow) {
    fixtures::WmfWriter w({{0, 0, 1440, 960, 1440}});
    w.setMapMode(8).setWindowOrg(0, 0).setWindowExt(1440, 960);
    w.selectObject(w.createBrush(0, 0x00FF00));
    for (int i = 0; i < 300000; ++i) {
        // The offsets run up to 999 and 699, so the far edges reach at most 1439 and 959, still
        // inside the 1440 x 960 window. It is the number of ellipses that makes the drawing long.
        w.ellipse(i % 1000, i % 700, 440 + i % 1000, 260 + i % 700);
    }
    temp.write("pics/large.wmf", w.finish());
    program.settings.ShowAll = "False";
    program.settings.GFile = "large.wmf ";
    program.settings.UseOverlay = "True";
    LogRecorder media("ssnuvok.media");
    bool drawingWhenPressed = false;
    {
        ssnuvok::frmShow form(program);
        post([&] {
            // A last line with "open" means the file was opened and not yet shown, so the key
            // arrives in the middle of the drawing.
            drawingWhenPressed = !media.lines().empty() &&
                                 media.lines().back().find("\"open\"") != std::string::npos;
            platform::test::pressKey(form, 'A');
        });
        form.ShowModal();
        EXPECT_FALSE(form.IsLoaded());
    }
    EXPECT_TRUE(program.EndRequested);
    EXPECT_TRUE(drawingWhenPressed) << "the picture was drawn before the key came";
    // Gives work left over from the closed window the chance to report; a picture finished late
    // would add a "shown" line to the log.
    for (int i = 0; i < 20; ++i) {
        platform::DoEventsWaiting(5);
    }
    for (const std::string& line : media.lines()) {
        EXPECT_EQ(line.find("\"shown\""), std::string::npos) << line;
    }
}

TEST_F(SlideShow, AProtectedRunHoldsInputFromTheShowToThePrompt) {
    program.settings.PwdEnabled = "-1";
    program.windows.frmShow = ssnuvok::ShowShow;
    std::vector<std::string> holders;
    int shows = 0;
    program.windows.frmShow = [&](ssnuvok::Program& p) {
        ++shows;
        ssnuvok::frmShow form(p);
        post([&] {
            holders.push_back(platform::test::inputHold().window);
            platform::test::pressKey(form, 'A');
        });
        form.ShowModal();
    };
    int prompts = 0;
    program.windows.frmGetPwd = [&](ssnuvok::Program& p) {
        holders.push_back(platform::test::inputHold().held ? "held" : "free");
        // Answers for the prompt without opening a window: the first answer is wrong and brings
        // the show back, the second is right and ends the run.
        p.PasswordResult = ++prompts == 1 ? "False" : "True";
    };
    ssnuvok::RunSaver(program);
    EXPECT_EQ(shows, 2);
    EXPECT_EQ(holders, (std::vector<std::string>{"frmShow", "held", "frmShow", "held"}));
    EXPECT_FALSE(platform::test::inputHold().held);
}

} // namespace

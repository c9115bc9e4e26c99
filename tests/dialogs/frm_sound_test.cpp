/*
 * Tests the sound dialog against a temporary Windows folder tree, a sound device that takes real
 * time, and a label standing in for the setup dialog's status box. The fixture builds these,
 * `store` fills the settings record, and `open` makes and shows the dialog on it. The tests then
 * click rows and buttons and compare the controls, the record, the message boxes and the log with
 * what is expected. The settings have to be stored before `open`, because the dialog's first state
 * comes from them. The table-driven tests close each dialog before opening the next, while the
 * fixture, its settings and its recorded message boxes last for the whole test.
 */
#include "dialogs/frm_sound.h"

#include "platform/forms/test_face.h"
#include "platform/media/sound.h"
#include "platform/system/runtime.h"
#include "program/program.h"
#include "program/shared_routines.h"
#include "tests/support/temp_machine.h"
#include "fixtures/wav_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace test = platform::test;
namespace fs = std::filesystem;
using ssnuvok::frmSound;
using ssnuvok::Settings;
using Strings = std::vector<std::string>;
using State = std::map<std::string, std::string>;
using Clock = std::chrono::steady_clock;

// A WAV file of silence that lasts `ms`.
std::string wavOf(int ms) {
    // At 8000 samples a second a millisecond is 8 samples, so 250 ms gives 2000 zeros and 20 ms
    // gives 160.
    return fixtures::writeWav(8000, 1, std::vector<std::int16_t>(std::size_t(8 * ms), 0));
}

// An output device that takes as long as the sound lasts and tells whether one is playing.
std::atomic<bool> playing{false};
// `open` notes the start, `write` only counts frames, and `drain` waits until the counted frames
// would have been heard. `playing` is therefore true from `open` until `drain` has finished
// waiting, and a device that is opened but not drained leaves it set.
class TimedOutput : public platform::SoundOutput {
public:
    // The frame count is not reset here, so one object can time only one sound. The factory in the
    // fixture makes a new object on each call.
    bool open(int sampleRate, int) override {
        rate_ = sampleRate;
        start_ = Clock::now();
        playing = true;
        return true;
    }
    void write(const std::int16_t*, std::size_t frameCount) override { frames_ += frameCount; }
    void drain() override {
        // The wait is measured from `start_`, so time already spent writing counts towards the
        // sound. Multiplying before dividing keeps the fraction of a second: 2000 frames at 8000 a
        // second give 250000 microseconds, where dividing first would give 0.
        std::this_thread::sleep_until(start_ +
                                      std::chrono::microseconds(frames_ * 1000000 / rate_));
        playing = false;
    }
    bool audible() const override { return true; }

private:
    // Starting at 1 rather than 0 keeps the division in `drain` defined even if `open` has not
    // run.
    int rate_ = 1;
    std::uint64_t frames_ = 0;
    Clock::time_point start_;
};

// The setup dialog's status box, which the dialog's hover help goes into.
struct StatusBox : platform::Form {
    StatusBox() : Form("frmSetup") {}
    platform::Label Label4{*this, {90, 6210, 4380, 825}};
};

// Joins the visible rows with commas and no spaces, as in "chimes.wav,tada.wav". An empty list
// gives an empty string.
std::string rows(platform::Control& list) {
    std::string out;
    for (const std::string& row : test::shownRows(list)) {
        out += (out.empty() ? "" : ",") + row;
    }
    return out;
}

struct Sound : ::testing::Test {
    Sound() {
        temp.write("windows/tada.wav", wavOf(250));
        temp.write("windows/chimes.wav", wavOf(20));
        // A file that is not a sound: the expected list for this folder is "chimes.wav,tada.wav",
        // so the test fails if the dialog's file list lets it through.
        temp.write("windows/readme.txt", "");
        temp.write("top.wav", wavOf(20));
        // Seven files make the caption "7 files selected." and give rows 0 to 6, so row 2 is
        // s3.wav.
        for (int i = 1; i <= 7; ++i) {
            temp.write("sounds/s" + std::to_string(i) + ".wav", wavOf(10));
        }
        // The link a: exists but its target does not, which makes a drive that can be picked in
        // the list but not read.
        fs::create_directory_symlink("/nonexistent-ssnuvok-disk", temp.prefix() / "dosdevices/a:");
        // The factory is set for the whole process and not for this fixture, so the destructor has
        // to clear it or later tests would get the timed device too.
        platform::setSoundOutputFactory([] { return std::make_unique<TimedOutput>(); });
        program.Label4 = &status.Label4;
    }
    ~Sound() override { platform::setSoundOutputFactory({}); }

    // Makes the dialog and shows it, as the setup dialog's "Select" does, without its loop.
    frmSound& open() {
        // The new dialog is built before the old one is destroyed, and a reference returned by an
        // earlier call is dead afterwards. Callers that loop close the old dialog first and take
        // the new reference.
        dialog = std::make_unique<frmSound>(program);
        dialog->Show();
        return *dialog;
    }

    void store(const char* path, const char* name, const char* all, const char* repeat) {
        Settings& s = program.settings;
        s.SoundPath = path;
        s.SoundName = name;
        s.PlayAllSounds = all;
        s.SoundRepeat = repeat;
    }

    // The four fields the dialog writes.
    std::string stored() const {
        const Settings& s = program.settings;
        // The settings are compared as text, so the letter case of a path counts: "C:\SOUNDS" and
        // "C:\sounds" differ here.
        return s.SoundPath + "|" + s.SoundName + "|" + s.PlayAllSounds + "|" + s.SoundRepeat;
    }

    static State stateOf(frmSound& f) {
        // `Check3D1` carries its tick and its enabled state in one value, such as "1 disabled" for
        // a tick that shows greyed, because the two change independently.
        return {{"Drive1", f.Drive1.Drive()},
                {"Dir1", f.Dir1.Path()},
                {"File1", rows(f.File1)},
                {"Label2", f.Label2.Caption()},
                {"Check3D1", std::to_string(f.Check3D1.Value()) +
                                 (f.Check3D1.Enabled() ? " enabled" : " disabled")},
                {"Check3D2", std::to_string(f.Check3D2.Value())}};
    }

    static void openFolder(frmSound& form, const std::string& name) {
        const Strings shown = test::shownRows(form.Dir1);
        const auto it = std::find(shown.begin(), shown.end(), name);
        // The assertion leaves only this helper, so the calling step goes on after a failure. It
        // also keeps the end iterator from being turned into a row number below.
        ASSERT_NE(it, shown.end()) << name;
        test::doubleClickRow(form.Dir1, int(it - shown.begin()));
    }

    // The order of these members matters, since they are destroyed from the last to the first: the
    // dialog goes before the program it was made with, the program before the label it points to,
    // and the temporary folder last.
    testing_support::TempMachine temp;
    test::MessageBoxRecorder boxes;
    StatusBox status;
    ssnuvok::Program program{temp.machine()};
    std::unique_ptr<frmSound> dialog;
};

TEST_F(Sound, OpensCentredOnTheStoredSound) {
    const std::string NotReady = ssnuvok::ErrorText(68);
    const std::string Gone = ssnuvok::ErrorText(76);
    const struct {
        const char* name;
        const char* path;
        const char* file;
        const char* all;
        const char* repeat;
        // Only the controls named here are compared, so a case lists just what it is about.
        State expected;
        Strings messages;
    } cases[] = {
        {"one file",
         "C:\\WINDOWS",
         "TADA.WAV",
         "False",
         "True",
         {{"Drive1", "c: [drive_c]"},
          {"Dir1", "C:\\windows"},
          {"File1", "chimes.wav,tada.wav"},
          {"Label2", "Sound: TADA.WAV"},
          {"Check3D1", "0 enabled"},
          {"Check3D2", "1"}},
         {}},
        // Without "Repeat" the tick shows, greyed.
        {"every file, once",
         "C:\\SOUNDS",
         "s1.wav",
         "True",
         "False",
         {{"Dir1", "C:\\sounds"},
          {"Label2", "7 files selected."},
          {"Check3D1", "1 disabled"},
          {"Check3D2", "0"}},
         {}},
        {"the root", "C:\\", "top.wav", "False", "", {{"Dir1", "C:\\"}, {"File1", "top.wav"}}, {}},
        {"never chosen",
         "",
         "",
         "",
         "",
         {{"Dir1", "C:\\"}, {"Label2", "Sound: "}, {"Check3D1", "0 disabled"}},
         {}},
        {"a folder that is gone", "C:\\GONE", "x.wav", "", "", {{"Dir1", "C:\\"}}, {Gone}},
        // The drive change and the folder each report it.
        {"a drive without a disk",
         "A:\\SOUNDS",
         "x.wav",
         "",
         "True",
         {{"Dir1", "C:\\"}, {"Check3D2", "1"}, {"Check3D1", "0 enabled"}},
         {NotReady, NotReady}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.path, c.file, c.all, c.repeat);
        const std::string before = stored();
        // The recorder keeps the boxes of all earlier cases, so this count marks where the
        // messages of the present case begin.
        const std::size_t shownBefore = boxes.boxes().size();
        frmSound& form = open();
        EXPECT_EQ(form.Caption(), "Sound File");
        EXPECT_EQ(form.Width(), 4995);
        EXPECT_EQ(form.Height(), 3885);
        // The tolerance of 15 twips is one pixel at 96 dots per inch, which leaves room for
        // rounding to whole pixels.
        EXPECT_NEAR(form.Left(), (platform::ScreenWidthTwips() - 4995) / 2, 15);
        EXPECT_NEAR(form.Top(), (platform::ScreenHeightTwips() - 3885) / 2, 15);
        EXPECT_EQ(test::windowFrame(form), test::WindowFrame{});
        EXPECT_TRUE(form.cmdOK.HasFocus());
        const State state = stateOf(form);
        for (const auto& [key, value] : c.expected) {
            EXPECT_EQ(state.at(key), value) << key;
        }
        Strings messages;
        for (std::size_t i = shownBefore; i < boxes.boxes().size(); ++i) {
            messages.push_back(boxes.boxes()[i].text);
            EXPECT_EQ(boxes.boxes()[i].icon, platform::MsgBoxIcon::Exclamation);
        }
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(stored(), before) << "loading stores nothing";
        form.Unload();
    }
}

// The table stores folders in capitals while the disk has them in small letters, so the case shows
// whether a path was written again: after a file click "C:\SOUNDS" becomes "C:\sounds", and after
// a click on a check box it stays as it was.
TEST_F(Sound, EachChoiceGoesIntoTheRecordAsItIsMade) {
    using Steps = std::function<void(Sound&, frmSound&)>;
    const struct {
        const char* name;
        const char* path;
        const char* all;
        const char* repeat;
        Steps steps;
        const char* stored; // SoundPath|SoundName|PlayAllSounds|SoundRepeat
        const char* label2;
        const char* check3d1;
    } cases[] = {
        {"a file", "C:\\SOUNDS", "False", "True",
         [](Sound&, frmSound& f) { test::clickRow(f.File1, 2); }, "C:\\sounds|s3.wav|False|True",
         "Sound: s3.wav", "0 enabled"},
        {"every file, then a file", "C:\\SOUNDS", "False", "True",
         [](Sound&, frmSound& f) {
             // Once all files are ticked, a click on a file still changes the stored name to
             // s3.wav, but the label goes on showing the number of files.
             test::click(f.Check3D1);
             EXPECT_EQ(f.Label2.Caption(), "7 files selected.");
             test::clickRow(f.File1, 2);
         },
         "C:\\sounds|s3.wav|True|True", "7 files selected.", "1 enabled"},
        {"every file, then not", "C:\\SOUNDS", "True", "True",
         [](Sound&, frmSound& f) { test::click(f.Check3D1); }, "C:\\SOUNDS|TADA.WAV|False|True",
         "Sound: TADA.WAV", "0 enabled"},
        // Browsing stores nothing: only a file click stores folder and file, together.
        {"another folder, no file", "C:\\WINDOWS", "False", "True",
         [](Sound& t, frmSound& f) {
             // The two folders lie side by side, so the way from one to the other leads through
             // the root row first.
             t.openFolder(f, "c:\\");
             t.openFolder(f, "sounds");
             EXPECT_EQ(rows(f.File1), "s1.wav,s2.wav,s3.wav,s4.wav,s5.wav,s6.wav,s7.wav");
         },
         "C:\\WINDOWS|TADA.WAV|False|True", "Sound: TADA.WAV", "0 enabled"},
        {"another folder, a file", "C:\\WINDOWS", "False", "True",
         [](Sound& t, frmSound& f) {
             t.openFolder(f, "c:\\");
             t.openFolder(f, "sounds");
             test::clickRow(f.File1, 0);
         },
         "C:\\sounds|s1.wav|False|True", "Sound: s1.wav", "0 enabled"},
        // "Repeat" enables "Play all" and leaves its tick and its setting alone.
        {"repeat on", "C:\\SOUNDS", "True", "False",
         [](Sound&, frmSound& f) { test::click(f.Check3D2); }, "C:\\SOUNDS|TADA.WAV|True|True",
         "7 files selected.", "1 enabled"},
        {"repeat on and off", "C:\\SOUNDS", "True", "False",
         [](Sound&, frmSound& f) {
             test::click(f.Check3D2);
             test::click(f.Check3D2);
         },
         "C:\\SOUNDS|TADA.WAV|True|False", "7 files selected.", "1 disabled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The name is TADA.WAV even for the sounds folder, which has no such file. If it is still
        // there after the steps, no click has replaced it.
        store(c.path, "TADA.WAV", c.all, c.repeat);
        frmSound& form = open();
        c.steps(*this, form);
        EXPECT_EQ(stored(), c.stored);
        EXPECT_EQ(form.Label2.Caption(), c.label2);
        EXPECT_EQ(stateOf(form).at("Check3D1"), c.check3d1);
        test::click(form.cmdOK);
        EXPECT_FALSE(form.IsLoaded()) << "OK closes";
        EXPECT_EQ(stored(), c.stored) << "and changes nothing";
    }
    EXPECT_EQ(boxes.texts(), Strings{});
}

TEST_F(Sound, ADriveWithoutADiskIsReportedAndTheListsStay) {
    store("C:\\SOUNDS", "s1.wav", "False", "True");
    frmSound& form = open();
    // Picking the drive fails with one message, and the folder list, the file list and the record
    // all have to keep what they had.
    test::pickEntry(form.Drive1, 0); // a:
    EXPECT_EQ(boxes.texts(), Strings{ssnuvok::ErrorText(68)});
    EXPECT_EQ(form.Dir1.Path(), "C:\\sounds");
    EXPECT_EQ(rows(form.File1), "s1.wav,s2.wav,s3.wav,s4.wav,s5.wav,s6.wav,s7.wav");
    EXPECT_EQ(stored(), "C:\\SOUNDS|s1.wav|False|True");
    form.Unload();
}

TEST_F(Sound, TestPlaysTheChosenFileToItsEndBeforeAnythingElseRuns) {
    const struct {
        const char* name;
        const char* path;
        const char* file;
        const char* all;
        // The log writes each backslash twice and the C++ literal doubles it again, so four here
        // mean one in the path. With no file chosen, the empty folder and the empty name leave
        // just the separator.
        const char* played; // the path logged
        const char* result;
        // Only a lower limit is checked, so a slow machine cannot fail the test. The cases that
        // end in "default" have no duration to wait for.
        int atLeastMs;
    } cases[] = {
        {"a folder", "C:\\WINDOWS", "TADA.WAV", "False", "C:\\\\WINDOWS\\\\TADA.WAV", "played",
         250},
        {"the root, no doubled backslash", "C:\\", "TOP.WAV", "False", "C:\\\\TOP.WAV", "played",
         20},
        {"every file ticked: still the chosen one", "C:\\WINDOWS", "tada.wav", "True",
         "C:\\\\WINDOWS\\\\tada.wav", "played", 250},
        {"a file that is gone", "C:\\WINDOWS", "GONE.WAV", "False", "C:\\\\WINDOWS\\\\GONE.WAV",
         "default", 0},
        {"no file chosen", "", "", "False", "\\\\", "default", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.path, c.file, c.all, "True");
        frmSound& form = open();
        // A new recorder for each case, made after the dialog is open, lets the test expect
        // exactly one line from the click.
        test::LogRecorder sounds("ssnuvok.sound");
        bool playingWhenPostedRan = true;
        // Queued before the click, this runs as soon as anything handles events. If the click did
        // so during the sound, it would copy true. The variable also starts as true, so the test
        // fails if the queued call never runs.
        test::post([&] { playingWhenPostedRan = playing; });
        const auto start = Clock::now();
        test::click(form.Command3D1);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        EXPECT_FALSE(playing) << "the click returns when the sound has ended";
        EXPECT_GE(ms, c.atLeastMs);
        ASSERT_EQ(sounds.lines().size(), 1u);
        EXPECT_NE(sounds.lines()[0].find(std::string("\"path\":\"") + c.played + "\""),
                  std::string::npos)
            << sounds.lines()[0];
        EXPECT_NE(sounds.lines()[0].find(std::string("\"result\":\"") + c.result + "\""),
                  std::string::npos)
            << sounds.lines()[0];
        // Runs the queued call now, while the local variable that it refers to still exists.
        platform::DoEvents();
        EXPECT_FALSE(playingWhenPostedRan) << "nothing of the program ran during the sound";
        form.Unload();
    }
    EXPECT_EQ(boxes.texts(), Strings{});
}

TEST_F(Sound, TheHelpOfTheControlUnderTheMouseGoesToTheSetupDialog) {
    store("C:\\WINDOWS", "TADA.WAV", "False", "True");
    frmSound& form = open();
    const std::pair<platform::Control*, const char*> cases[] = {
        {&form.Label2, "Currently selected sound file, or number of sounds selected if \"play all "
                       ".wav's\" is checked below."},
        {&form.Check3D1, "If \"Repeat\" is checked, enables playback of all sounds in directory."},
        {&form.Check3D2, "Check to have sound(s) play each time the animation loops, or for every "
                         "slide in slideshow.  Otherwise sound plays only once at startup."},
        {&form.Command3D1, "Play the selected sound file."},
        {&form.cmdOK, "Save settings and return to setup screen."},
        {&form.Dir1, "Selects the path to sound files.  "},
        {&form.File1, "List of available .WAV files in the current directory."},
        // The drive list has none: the text before it stays.
        {&form.Drive1, "List of available .WAV files in the current directory."},
        {&form.Panel3D1, "List of available .WAV files in the current directory."},
        {&form.Panel3D2, ""},
    };
    // The order of the table matters, because a control without help leaves the text of the one
    // before it. The drive list and `Panel3D1` are expected to show the file list's help only
    // because they follow it, and `Panel3D2` then clears the box.
    for (const auto& [control, text] : cases) {
        test::moveMouse(*control, 3, 3);
        EXPECT_EQ(status.Label4.Caption(), text);
    }
    program.Label4 = nullptr;
    // Nothing is compared after this move: the test passes if the dialog gets through it with a
    // null label and can still be unloaded.
    test::moveMouse(form.cmdOK, 3, 3); // no setup dialog open: nowhere to write
    form.Unload();
}

} // namespace

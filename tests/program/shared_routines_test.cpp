/*
 * Exercises the small routines the program shares: error texts and their message box, centring a
 * form, turning a stored speed into delays, playing a sound and joining paths. Most tests walk a
 * table of inputs and expected results. Where a routine needs a program, a fresh one is made for
 * each row, so no row sees another's values. Boxes and log lines go to recorders and sound to a
 * silent output, so that the tests can read what happened.
 */
#include "program/program.h"
#include "program/shared_routines.h"

#include "platform/forms/form.h"
#include "platform/forms/test_face.h"
#include "platform/media/sound.h"
#include "platform/system/failure.h"
#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using ssnuvok::ErrorText;

// A code without a text of its own gets the "Unknown error" text, in which a number that is not
// negative has a blank in the place of the sign: 62 gives "( 62)" and -1 gives "(-1)". 70 and
// 30000 lie close to listed codes and are still unknown.
TEST(ErrorText, EachCodeHasItsText) {
    const struct {
        int code;
        std::string text;
    } cases[] = {
        {30266, "Error load media device driver."},
        {30263, "The device is not open or is not known."},
        {30257, "Invalid device id."},
        {30304, "Invalid filename."},
        {30274, "Action not available for this device."},
        {53, "Then selected file has been moved, or no longer exists.  Please select a new "
             "animation in the screensaver setup."},
        {68, "Could not access the selected drive."},
        {7, "Out of memory."},
        {76, "Selected directory no longer exists."},
        {321, "Then selected file has been moved, is corrupted, or no longer exists.  Please "
              "select a new animation in the screensaver setup.\r\r                   NOW  "
              "BLANKING  SCREEN"},
        {380, "A parameter has not been initialized.  This usually happens the first time you "
              "run the program or choose a specific option, and values have not been set for "
              "your system.  Please set all options on this screen."},
        {62, "Unknown error ( 62)."},
        {0, "Unknown error ( 0)."},
        {-1, "Unknown error (-1)."},
        {30000, "Unknown error ( 30000)."},
        {70, "Unknown error ( 70)."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorText(c.code), c.text) << "code " << c.code;
    }
    const std::string blanking = ErrorText(321);
    EXPECT_EQ(blanking.find('\n'), std::string::npos);
    EXPECT_NE(blanking.find("setup.\r\r" + std::string(19, ' ') + "NOW"), std::string::npos);
}

TEST(ErrorText, ShowsAnExclamationBoxWithTheProgramsTitle) {
    platform::test::MessageBoxRecorder boxes;
    platform::test::LogRecorder log("ssnuvok.msgbox");
    ssnuvok::ShowErrorText(53);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].title, "SCRNSAVE:NUVOK");
    EXPECT_EQ(boxes.boxes()[0].icon, platform::MsgBoxIcon::Exclamation);
    EXPECT_EQ(boxes.boxes()[0].text, ErrorText(53));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "{\"title\":\"SCRNSAVE:NUVOK\",\"icon\":\"exclamation\",\"text\":\"" +
                                  ErrorText(53) + "\"}");
}

TEST(ErrorText, TheLogKeepsCarriageReturnsExact) {
    platform::test::MessageBoxRecorder boxes;
    platform::test::LogRecorder log("ssnuvok.msgbox");
    ssnuvok::ShowErrorText(321);
    ASSERT_EQ(log.lines().size(), 1u);
    // The log line is JSON, so a carriage return stands there as a backslash and an r, hence the
    // doubled backslashes.
    EXPECT_NE(log.lines()[0].find("setup.\\r\\r                   NOW  BLANKING  SCREEN\"}"),
              std::string::npos);
}

class Window : public platform::Form {
public:
    Window() : Form("frmTest") {}
};

// The test screen is 640 x 480 pixels: 9600 x 7200 twips.
TEST(CenterForm, PlacesTheWindowInTheMiddleButNeverOffTheEdge) {
    // Sizes are in twips, 15 to the pixel, and the position is cut to whole pixels: (9600 - 4575)
    // / 2 is 2512, which makes pixel 167 and a Left of 2505. For a width of 12000 the middle would
    // be at -1200, so the edge at 0 holds.
    const struct {
        int width, height;
        platform::WindowState state;
        int left, top; // pixels
    } cases[] = {
        {4575, 3000, platform::WindowState::Normal, 2512 / 15, 2100 / 15},
        {9600, 7200, platform::WindowState::Normal, 0, 0},
        {12000, 9000, platform::WindowState::Normal, 0, 0}, // larger than the screen
        {12000, 3000, platform::WindowState::Normal, 0, 2100 / 15},
        {4575, 3000, platform::WindowState::Maximized, 30, 45}, // stays where it was
        {4575, 3000, platform::WindowState::Minimized, 30, 45},
    };
    for (const auto& c : cases) {
        Window form;
        form.Move({450, 675, c.width, c.height});
        form.setWindowState(c.state);
        ssnuvok::CenterForm(form);
        EXPECT_EQ(form.Left(), c.left * 15) << c.width << " x " << c.height;
        EXPECT_EQ(form.Top(), c.top * 15) << c.width << " x " << c.height;
    }
}

// The speed is rounded to a whole number, an exact half to the even one; then 1000 and 20000 are
// divided by it and cut. So 7 gives 142 and 2857, and 3.5 counts as 4 and gives 250 and 5000. The
// slide delay is not 20 times the cut frame delay: for 30 that would be 660, not 666.
TEST(ComputeIntervals, TurnsTheSpeedIntoDelays) {
    const struct {
        std::string speed;
        int frame, slide;
    } cases[] = {
        {"30", 33, 666},   {"1", 1000, 20000},  {"7", 142, 2857},   {"60", 16, 333},
        {" 30 ", 33, 666}, {"2.5", 500, 10000}, {"3.5", 250, 5000}, // halves to the even one
        {"29.6", 33, 666}, {"&H1E", 33, 666},   {"1000", 1, 20},
    };
    testing_support::TempMachine temp;
    for (const auto& c : cases) {
        ssnuvok::Program program(temp.machine());
        program.settings.Playspeed = c.speed;
        ssnuvok::ComputeIntervals(program);
        EXPECT_EQ(program.FrameDelay, c.frame) << '"' << c.speed << '"';
        EXPECT_EQ(program.SlideDelay, c.slide) << '"' << c.speed << '"';
    }
}

// Text that is no number fails with 13. 0.4 rounds to 0 and fails with 11, as 0 does. 40000 is too
// large, while 1000 still works in the test above.
TEST(ComputeIntervals, FailsOnASpeedThatIsNoUsableNumber) {
    const struct {
        std::string speed;
        int code;
    } cases[] = {
        {"", 13},  {" ", 13}, {"abc", 13}, {"30x", 13},
        {".", 13}, {"0", 11}, {"0.4", 11}, {"40000", 6},
    };
    testing_support::TempMachine temp;
    for (const auto& c : cases) {
        ssnuvok::Program program(temp.machine());
        // No whole speed gives 77 (12 gives 83, 13 gives 76), so an overwritten delay would show.
        program.FrameDelay = 77;
        program.settings.Playspeed = c.speed;
        try {
            ssnuvok::ComputeIntervals(program);
            ADD_FAILURE() << '"' << c.speed << "\" did not fail";
        } catch (const platform::Failure& failure) {
            EXPECT_EQ(failure.code(), c.code) << '"' << c.speed << '"';
        }
        EXPECT_EQ(program.FrameDelay, 77) << "a failed computation leaves the delays";
    }
}

// A WAV file of `ms` milliseconds of 8-bit silence at 8000 Hz.
std::string shortWave(int ms) {
    const std::uint32_t samples = 8 * ms;
    std::string w;
    auto u32 = [&w](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            w += char((v >> (8 * i)) & 0xff);
    };
    auto u16 = [&w](std::uint16_t v) {
        w += char(v & 0xff);
        w += char(v >> 8);
    };
    w += "RIFF";
    // Counts all that follows the first eight bytes: 4 for WAVE, 24 for the format chunk, 8 for
    // the data chunk's header, then the samples. For 20 ms that is 36 + 160 = 196.
    u32(36 + samples);
    w += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(8000);
    u16(1);
    u16(8);
    w += "data";
    u32(samples);
    // 8-bit samples are unsigned, so silence is the midpoint 0x80, not 0.
    w += std::string(samples, char(0x80));
    return w;
}

TEST(PlayCurrentSound, JoinsFolderAndFileWithOneBackslash) {
    testing_support::TempMachine temp;
    temp.write("WAVES/DING.WAV", shortWave(20));
    platform::setSoundOutputFactory([] { return platform::makeSilentSoundOutput(); });
    platform::test::LogRecorder log("ssnuvok.sound");
    for (const std::string folder : {"C:\\WAVES", "C:\\WAVES\\"}) {
        ssnuvok::Program program(temp.machine());
        program.settings.SoundPath = folder;
        program.CurrentSoundFile = "DING.WAV";
        ssnuvok::PlayCurrentSound(program);
    }
    // Reset before the ASSERT below, which on failure leaves the test at once and would keep this
    // factory set for later tests.
    platform::setSoundOutputFactory(nullptr);
    ASSERT_EQ(log.lines().size(), 2u);
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.rfind(R"({"path":"C:\\WAVES\\DING.WAV","result":"silent")", 0), 0u) << line;
    }
}

TEST(JoinPath, PutsOneBackslashBetweenFolderAndName) {
    // An empty folder does not end in a backslash, so it gets one too and the name lands in the
    // root.
    const struct {
        const char* folder;
        const char* name;
        const char* joined;
    } cases[] = {
        {"C:\\ANIM", "A.FLI", "C:\\ANIM\\A.FLI"},
        {"C:\\ANIM\\", "A.FLI", "C:\\ANIM\\A.FLI"},
        {"C:\\", "A.FLI", "C:\\A.FLI"},
        {"C:\\PICS", "SUN.BMP ", "C:\\PICS\\SUN.BMP "}, // the machine drops the blank on opening
        {"", "A.FLI", "\\A.FLI"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ssnuvok::JoinPath(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
    }
}

} // namespace

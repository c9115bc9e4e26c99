/*
 * Plays small generated animation files in a control on a form and checks what reaches the screen,
 * the frame log and the handlers. The fixture supplies the form, the control, a temporary C:
 * drive, a recorder for the frame log and a count of ended playbacks. A playback test writes a
 * file, sets the properties, opens the file and shows the form, then waits on the log, a pixel or
 * the count, since playback goes on while the test waits.
 */
#include "platform/forms/form.h"
#include "platform/forms/test_face.h"
#include "platform/media/animation.h"
#include "platform/media/sound.h"
#include "platform/system/failure.h"
#include "fixtures/flic_writer.h"
#include "tests/support/temp_machine.h"
#include "fixtures/wav_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using platform::test::LogRecorder;
using platform::test::pixelAt;
using platform::test::waitUntil;

// Frames of one colour each, each colour its own palette entry, so that a pixel tells which
// frame is on the screen and how bright it is.
std::string solidFlic(const std::vector<fixtures::Rgb>& colours, int width = 32, int height = 20,
                      fixtures::FlicKind kind = fixtures::FlicKind::Flc) {
    std::vector<fixtures::FlicFrame> frames;
    for (std::size_t n = 0; n < colours.size(); ++n) {
        fixtures::FlicFrame f;
        f.width = width;
        f.height = height;
        // Frame n is filled with palette index n + 1, so index 0 is in no picture; an index is one
        // byte, which allows at most 255 colours.
        f.pixels.assign(std::size_t(width * height), std::uint8_t(n + 1));
        f.palette[n + 1] = colours[n];
        frames.push_back(f);
    }
    return fixtures::writeFlic(frames, {kind, 40});
}

// The frame numbers in the ssnuvok.frames lines.
std::vector<int> framesShown(const LogRecorder& log) {
    std::vector<int> shown;
    for (const std::string& line : log.lines()) {
        const auto at = line.find("\"frame\":");
        // The key is 8 characters long with its quotes and colon, so at + 8 is where the number
        // begins, and stoi stops at the first character that is no digit.
        shown.push_back(std::stoi(line.substr(at + 8)));
    }
    return shown;
}

class AnimationControl : public ::testing::Test {
protected:
    AnimationControl() {
        // The form is placed in units of 15 to a pixel, which makes it 640 x 480 pixels; the
        // control's own rectangle below is in pixels.
        form.Move({0, 0, 640 * 15, 480 * 15});
        animation.onPlaybackEnded = [this](int) { ++ended; };
    }

    // temp and form stand above animation because it is built from both; members are destroyed in
    // reverse order, so both also outlive it.
    testing_support::TempMachine temp;
    platform::Form form{"frmTest", platform::ScaleMode::Pixel};
    platform::Animation animation{form, {0, 0, 32, 20}, temp.machine()};
    LogRecorder frames{"ssnuvok.frames"};
    int ended = 0;
};

TEST_F(AnimationControl, PlaysItsPassesThenRaisesPlaybackEndedOnce) {
    temp.write("a.flc", solidFlic({{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}));
    animation.setFrameDelayMs(30); // time enough that no frame is passed over on a busy machine
    animation.setLoopCount(2);
    // The space at the end is dropped from the name: the log line checked below has the path
    // without it, its backslash doubled as in JSON.
    animation.setAnimFile("C:\\a.flc ");
    EXPECT_EQ(animation.FrameCount(), 3);
    EXPECT_EQ(animation.FrameWidth(), 32);
    EXPECT_EQ(animation.FrameHeight(), 20);
    form.Show();
    ASSERT_TRUE(waitUntil([&] { return ended > 0; }));
    EXPECT_EQ(framesShown(frames), (std::vector<int>{0, 1, 2, 0, 1, 2}));
    EXPECT_NE(frames.lines()[0].find(R"("file":"C:\\a.flc"})"), std::string::npos)
        << frames.lines()[0];
    EXPECT_EQ(pixelAt(form, 5, 5), 0x0000FFu) << "the last frame stays";
    // The condition is never met, so this waits out its whole limit; a second end or a further
    // frame would show in the two counts below.
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(frames.lines().size(), 6u);

    // Play starts the file again from its first frame.
    animation.setPlay(true);
    ASSERT_TRUE(waitUntil([&] { return ended > 1; }));
    // The loop count holds for the new start as well: two more passes of three frames bring the
    // log from 6 lines to 12.
    EXPECT_EQ(frames.lines().size(), 12u);
}

TEST_F(AnimationControl, ARingFrameThatDoesNotDecodeEndsNoLoopingFile) {
    temp.write("a.fli", fixtures::breakRingFrame(solidFlic({{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
                                                           32, 20, fixtures::FlicKind::Fli)));
    animation.setFrameDelayMs(30);
    animation.setAnimFile("C:\\a.fli");
    form.Show();
    // Passes that begin at the first frame, each after the one before; a busy machine may pass
    // over a late frame, but not end the file.
    const auto passesBegun = [&] {
        const std::vector<int> shown = framesShown(frames);
        return std::count(shown.begin(), shown.end(), 0);
    };
    // An early end also stops the wait, so that the check of ended below reports it and the test
    // need not run out of time.
    ASSERT_TRUE(waitUntil([&] { return passesBegun() >= 3 || ended > 0; }));
    EXPECT_EQ(ended, 0);
    const std::vector<int> shown = framesShown(frames);
    for (std::size_t i = 1; i < shown.size(); ++i) {
        // Within a pass the numbers rise, and a fall must be to 0: 0, 2, 0, 1 is accepted, but 0,
        // 2, 1 and 1, 1 are not.
        EXPECT_TRUE(shown[i] > shown[i - 1] || shown[i] == 0)
            << "frame " << shown[i] << " after " << shown[i - 1];
    }
}

TEST_F(AnimationControl, TimeRunsOnlyWhileTheControlCanBeSeen) {
    temp.write("a.flc", solidFlic({{255, 0, 0}, {0, 255, 0}}));
    animation.setFrameDelayMs(5);
    animation.setAnimFile("C:\\a.flc");
    // At 5 ms a frame, this wait is long enough for several frames to be logged if playback had
    // begun.
    waitUntil([] { return false; }, 40);
    EXPECT_TRUE(frames.lines().empty()) << "nothing plays in a window that is not shown";
    form.Show();
    ASSERT_TRUE(waitUntil([&] { return frames.lines().size() >= 3; }));
    EXPECT_EQ(framesShown(frames)[0], 0) << "the first frame comes first";
    animation.setVisible(false);
    const std::size_t hidden = frames.lines().size();
    waitUntil([] { return false; }, 40);
    EXPECT_EQ(frames.lines().size(), hidden);
}

TEST_F(AnimationControl, FramesKeepComingWhileASoundPlays) {
    temp.write("a.flc", solidFlic({{255, 0, 0}, {0, 255, 0}}));
    // 1600 samples at 8000 a second last 200 ms. Two frames of 60 ms are over after 120 ms, so the
    // single pass runs out while the call that plays the sound has not yet returned.
    temp.write("long.wav", fixtures::writeWav(8000, 1, std::vector<std::int16_t>(1600, 0)));
    platform::setSoundOutputFactory([] { return platform::makeSilentSoundOutput(); });
    animation.setFrameDelayMs(60);
    animation.setLoopCount(1); // ends during the sound
    animation.setAnimFile("C:\\a.flc");
    form.Show();
    ASSERT_TRUE(waitUntil([&] { return !frames.lines().empty(); }));
    platform::sndPlaySound(temp.machine(), "C:\\long.wav", 0); // 200 ms
    // The factory is set for no particular machine, so the silent one is taken out again before
    // the ASSERT below can leave the test early.
    platform::setSoundOutputFactory({});
    EXPECT_EQ(frames.lines().size(), 2u);
    EXPECT_EQ(ended, 0) << "no handler runs while the sound plays";
    ASSERT_TRUE(waitUntil([&] { return ended == 1; }));
}

TEST_F(AnimationControl, FadesScaleThePaletteFromAndToBlack) {
    temp.write("white.flc", solidFlic({{255, 255, 255}, {255, 255, 255}}));
    // Both frames are white, so a change in the pixel comes from the fades alone. 300 ms of
    // playing is longer than the two fades of 100 ms together, which leaves a stretch at full
    // brightness for the wait to catch.
    animation.setFrameDelayMs(150);
    animation.setLoopCount(1);
    animation.setFadeIn(1);
    animation.setFadeOut(1);
    animation.setFadeInTime(100);
    animation.setFadeOutTime(100);
    std::vector<std::uint32_t> seen;
    // This replaces the fixture's handler, so it has to count ended itself; reading the pixel
    // inside it catches the screen at the moment of the end.
    animation.onPlaybackEnded = [&](int) {
        ++ended;
        seen.push_back(pixelAt(form, 5, 5));
    };
    animation.setAnimFile("C:\\white.flc");
    form.Show();
    seen.push_back(pixelAt(form, 5, 5));
    ASSERT_TRUE(waitUntil([&] { return pixelAt(form, 5, 5) == 0xFFFFFFu; }))
        << "full brightness after the fade in";
    ASSERT_TRUE(waitUntil([&] { return ended > 0; }));
    EXPECT_LT(seen.front() & 0xFF, 0x30u) << "the first frame comes up from black";
    EXPECT_EQ(seen.back(), 0u) << "black when playback ends";
}

TEST_F(AnimationControl, FullScreenModeFillsTheWindowAtFourToThree) {
    // A 320 x 200 picture: red on the left half, blue on the right, a white first row.
    fixtures::FlicFrame f;
    f.width = 320;
    f.height = 200;
    f.pixels.assign(320 * 200, 1);
    for (int y = 0; y < 200; ++y) {
        for (int x = 160; x < 320; ++x) {
            f.pixels[std::size_t(y * 320 + x)] = 2;
        }
    }
    // Filled after the halves, because it writes over the first row of both.
    std::fill_n(f.pixels.begin(), 320, std::uint8_t(3));
    f.palette[1] = {255, 0, 0};
    f.palette[2] = {0, 0, 255};
    f.palette[3] = {255, 255, 255};
    temp.write("full.fli", fixtures::writeFlic({f}, {fixtures::FlicKind::Fli, 5}));
    temp.write("small.flc", solidFlic({{0, 255, 0}}));

    form.Move({0, 0, 800 * 15, 480 * 15}); // wider than 4:3: a bar of 80 pixels each side
    animation.setFullScreenMode(true);
    animation.setAnimFile("C:\\full.fli");
    animation.Move({240, 140, 320, 200});
    form.Show();
    ASSERT_TRUE(waitUntil([&] { return !frames.lines().empty(); }));
    EXPECT_EQ(animation.Left(), 240) << "the control keeps its own place";
    EXPECT_EQ(pixelAt(form, 40, 240), 0x000000u) << "left bar";
    EXPECT_EQ(pixelAt(form, 760, 240), 0x000000u) << "right bar";
    // The picture is 640 wide from x = 80, two pixels to each of its columns, so its halves meet
    // at 80 + 320 = 400.
    EXPECT_EQ(pixelAt(form, 80, 240), 0xFF0000u);
    EXPECT_EQ(pixelAt(form, 399, 240), 0xFF0000u);
    EXPECT_EQ(pixelAt(form, 400, 240), 0x0000FFu);
    EXPECT_EQ(pixelAt(form, 719, 479), 0x0000FFu);
    EXPECT_EQ(pixelAt(form, 300, 0), 0xFFFFFFu);
    // Row y shows picture row y * 200 / 480: row 2 gives 0.83, still the white row 0, and row 3
    // gives 1.25, the red row 1.
    EXPECT_EQ(pixelAt(form, 300, 2), 0xFFFFFFu) << "one row of 200 is 2.4 rows of 480";
    EXPECT_EQ(pixelAt(form, 300, 3), 0xFF0000u);
    // The pointer over the picture is the control's, in its own coordinates.
    std::vector<std::pair<float, float>> moves;
    animation.onMouseMove = [&](int, int, float x, float y) { moves.emplace_back(x, y); };
    platform::test::moveMouse(form, 100, 30);
    ASSERT_EQ(moves.size(), 1u);
    // Counted from the control's place at 240,140 and not from the stretched picture: 100 - 240 =
    // -140 and 30 - 140 = -110.
    EXPECT_EQ(moves[0], std::make_pair(-140.0f, -110.0f));

    // Any other size plays at its own size, where the control is.
    animation.setAnimFile("C:\\small.flc");
    animation.Move({10, 10, 32, 20});
    ASSERT_TRUE(waitUntil([&] { return pixelAt(form, 20, 20) == 0x00FF00u; }));
    // This point was red in the stretched picture, so any other colour shows that the picture no
    // longer covers it.
    EXPECT_NE(pixelAt(form, 300, 240), 0xFF0000u);
}

TEST_F(AnimationControl, PropertiesTakeSettingTextsAndRefuseWhatIsNoNumber) {
    animation.setLoopCount(" 12 ");
    EXPECT_EQ(animation.LoopCount(), 12);
    animation.setFadeInTime("500");
    EXPECT_EQ(animation.FadeInTime(), 500);
    // -1 and 99999 are numbers, but they are refused like the texts that are not, and with the
    // same code.
    for (const char* text : {"", "   ", "abc", "12abc", "-1", "99999"}) {
        try {
            animation.setFadeOutTime(text);
            ADD_FAILURE() << '"' << text << "\" was taken";
        } catch (const platform::Failure& failure) {
            EXPECT_EQ(failure.code(), platform::code::InvalidPropertyValue) << text;
        }
    }
}

TEST_F(AnimationControl, AFileThatCannotBeOpenedLeavesNoneOpen) {
    temp.write("a.flc", solidFlic({{255, 0, 0}}));
    temp.write("bad.flc", "no animation");
    animation.setAnimFile("C:\\a.flc");
    // A missing file gives 53 and a file with other contents 321; either way the file that was
    // open before is closed too.
    for (const auto& [path, code] :
         std::vector<std::pair<std::string, int>>{{"C:\\gone.flc", 53}, {"C:\\bad.flc", 321}}) {
        try {
            animation.setAnimFile(path);
            ADD_FAILURE() << path;
        } catch (const platform::Failure& failure) {
            EXPECT_EQ(failure.code(), code);
        }
        EXPECT_EQ(animation.FrameCount(), 0) << path;
        EXPECT_EQ(animation.AnimFile(), "");
        // Opened again for the next path, so that each failing call has an open file to lose.
        animation.setAnimFile("C:\\a.flc");
    }
}

} // namespace

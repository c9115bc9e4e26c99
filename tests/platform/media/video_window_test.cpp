/*
 * Plays AVI files in a video control on a form and checks the mode names, positions, pixels and
 * lines of the frame log. The fixture puts a counting sound output in place, notes the mode at
 * each change and records the log; the tests wait on these records while the player runs in real
 * time. A test that plays a file writes it to the temporary machine, names it to the control and
 * shows the form beforehand. A further pass from the start needs the position set back, and the
 * mode list cleared wherever stopped() is waited for.
 */
#include "fixtures/avi_writer.h"
#include "fixtures/wav_writer.h"
#include "platform/forms/form.h"
#include "platform/forms/test_face.h"
#include "platform/media/sound.h"
#include "platform/media/video_window.h"
#include "platform/system/failure.h"
#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::test::LogRecorder;
using platform::test::pixelAt;
using platform::test::waitUntil;
using Clock = std::chrono::steady_clock;

// Pictures of one colour each, from a list of colours (0xRRGGBB).
fixtures::AviVideo solidVideo(const std::vector<std::uint32_t>& colours, int rate = 25) {
    fixtures::AviVideo v;
    v.width = 64;
    v.height = 48;
    v.rate = rate;
    v.codec = fixtures::AviCodec::RlePalette;
    for (const std::uint32_t c : colours) {
        v.pictures.emplace_back(std::size_t(64 * 48), c);
    }
    return v;
}

// Reads the number behind the key in each log line; the 8 is the length of "frame": with its
// quotes and colon. Every line must carry the key, as the result of find is used directly.
std::vector<int> framesShown(const LogRecorder& log) {
    std::vector<int> shown;
    for (const std::string& line : log.lines()) {
        shown.push_back(std::stoi(line.substr(line.find("\"frame\":") + 8)));
    }
    return shown;
}

// A line without the key gives NAN, so callers sort such lines out with isfinite. The 3 added to
// the key's length stands for the two quotes and the colon.
double field(const std::string& line, const char* key) {
    const auto at = line.find(std::string("\"") + key + "\":");
    return at == std::string::npos ? NAN : std::stod(line.substr(at + std::strlen(key) + 3));
}

// The sounds' output as a test hears it: silent and timed, counting what each stream gets.
struct Received {
    // Atomic, so the counts hold whichever thread writes the sound while the test reads them.
    std::atomic<int> streams{0};
    std::atomic<long long> frames{0};
};

// Passes the sound on to the silent output, which keeps the timing, and counts on the way. It
// answers audible() with true itself instead of asking the inner output. The Received it counts
// into is held by reference and must outlive it.
class CountingOutput : public platform::SoundOutput {
public:
    explicit CountingOutput(Received& heard)
        : heard_(heard), inner_(platform::makeSilentSoundOutput()) {}
    bool open(int rate, int channels) override {
        // Counted before the inner output has answered, so an open that fails counts too.
        ++heard_.streams;
        return inner_->open(rate, channels);
    }
    void write(const std::int16_t* samples, std::size_t frames) override {
        heard_.frames += (long long)frames;
        inner_->write(samples, frames);
    }
    void drain() override { inner_->drain(); }
    bool audible() const override { return true; }
    void flush() override { inner_->flush(); }
    std::optional<Heard> heard() override { return inner_->heard(); }

private:
    Received& heard_;
    std::unique_ptr<platform::SoundOutput> inner_;
};

class VideoControl : public ::testing::Test {
protected:
    VideoControl() {
        form.Move({0, 0, 640 * 15, 480 * 15});
        form.setBackColor(platform::Color::rgb(0, 0, 0));
        platform::setSoundOutputFactory([this] { return std::make_unique<CountingOutput>(heard); });
        // Notes the mode's name as the control gives it at that moment, not the number passed to
        // the handler.
        video.onModeChanged = [this](int) { modes.push_back(video.Mode()); };
    }
    // The factory holds this fixture's address, so it is taken out before the members go.
    ~VideoControl() override { platform::setSoundOutputFactory({}); }

    void write(const char* name, const fixtures::AviVideo& v) {
        fixtures::writeAvi(temp.onC(name), v);
    }
    // Looks at the latest change alone: after one finished pass it stays true until the next
    // change, so a test that plays again clears modes first or counts the changes instead.
    bool stopped() const { return !modes.empty() && modes.back() == "stopped"; }

    // Members go in reverse order: the video control before the form it sits on, the counts its
    // sound outputs write to and the machine it reads from.
    testing_support::TempMachine temp;
    Received heard;
    platform::Form form{"frmTest", platform::ScaleMode::Pixel};
    platform::VideoWindow video{form, {0, 0, 10, 10}, temp.machine()};
    LogRecorder frames{"ssnuvok.frames"};
    std::vector<std::string> modes;
};

TEST_F(VideoControl, OpensStoppedAtItsSizeAndPlaysToTheEnd) {
    write("five.avi", solidVideo({0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFFFFFF}));
    EXPECT_EQ(video.Mode(), "not ready");
    // The blank at the end is dropped from the name, and the file is opened within this call:
    // mode, size and end position are there without any wait.
    video.setFileName("C:\\five.avi ");
    EXPECT_EQ(video.FileName(), "C:\\five.avi");
    EXPECT_EQ(video.Mode(), "stopped");
    EXPECT_EQ(video.Width(), 64);
    EXPECT_EQ(video.Height(), 48);
    EXPECT_EQ(video.Position(), 0);
    EXPECT_EQ(video.EndPosition(), 5);
    form.Show();
    // The condition cannot come true, so this lets the whole time limit pass and gives a player
    // that started by itself the chance to show up in the log.
    waitUntil([] { return false; }, 60);
    EXPECT_TRUE(frames.lines().empty()) << "nothing plays before it is told to";
    EXPECT_EQ(pixelAt(form, 30, 20), 0x000000u) << "black until it plays";
    EXPECT_TRUE(modes.empty()) << "opening is no change of mode";

    video.setCommand("Play");
    // There is no wait before this check: the handler has run by the time setCommand returns.
    EXPECT_EQ(modes, std::vector<std::string>{"playing"});
    ASSERT_TRUE(waitUntil([&] { return stopped(); }));
    EXPECT_EQ(framesShown(frames), (std::vector<int>{0, 1, 2, 3, 4}));
    // The log writes the backslash doubled, as JSON does, and the raw string holds both.
    EXPECT_NE(frames.lines()[0].find(R"("file":"C:\\five.avi")"), std::string::npos);
    // The position after a full pass is one beyond the last picture's number: 5 after pictures 0
    // to 4.
    EXPECT_EQ(video.Position(), 5);
    EXPECT_EQ(video.EndPosition(), 5);
    EXPECT_EQ(pixelAt(form, 30, 20), 0xFFFFFFu) << "the last picture stays";

    // Played from the end, it stops again at once.
    video.setCommand("play");
    ASSERT_TRUE(waitUntil([&] { return modes.size() == 4; }));
    EXPECT_EQ(modes, (std::vector<std::string>{"playing", "stopped", "playing", "stopped"}));
    // Still the five lines of the first pass: a pass that starts at the end shows no picture.
    EXPECT_EQ(frames.lines().size(), 5u);

    // From the start again.
    video.setPosition(0);
    EXPECT_EQ(video.Mode(), "stopped");
    video.setCommand("Play");
    // Four changes from the two passes before and two from this one. Setting the position must add
    // none, or the count would be reached too early.
    ASSERT_TRUE(waitUntil([&] { return modes.size() == 6; }));
    EXPECT_EQ(framesShown(frames).size(), 10u);
    EXPECT_EQ(framesShown(frames)[5], 0);
}

TEST_F(VideoControl, StopAndPauseStayWhereTheyAre) {
    // Forty pictures at 25 a second last 1.6 seconds, so Stop and Pause come well before the end.
    std::vector<std::uint32_t> colours(40, 0x808080);
    colours[0] = 0xFF0000;
    write("long.avi", solidVideo(colours));
    video.setFileName("C:\\long.avi");
    form.Show();
    video.setCommand("Play");
    ASSERT_TRUE(waitUntil([&] { return frames.lines().size() >= 3; }));
    video.setCommand("Stop");
    EXPECT_EQ(modes, (std::vector<std::string>{"playing", "stopped"}));
    const int at = video.Position();
    // Three log lines mean that pictures 0, 1 and 2 have been shown, so the position is at least
    // 2.
    EXPECT_GE(at, 2);
    const std::size_t shown = frames.lines().size();
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(frames.lines().size(), shown);
    EXPECT_EQ(video.Position(), at);

    video.setCommand("Play");
    ASSERT_TRUE(waitUntil([&] { return frames.lines().size() > shown; }));
    EXPECT_EQ(framesShown(frames)[shown], at + 1) << "on from where it stood";
    video.setCommand("Pause");
    EXPECT_EQ(video.Mode(), "paused");

    // The file is open and paused here, so the refusal is due to the command itself; the control
    // without a file below fails with a different code. Reaching ADD_FAILURE means that nothing
    // was thrown.
    for (const char* command : {"Record", "Eject", ""}) {
        try {
            video.setCommand(command);
            ADD_FAILURE() << command << " was taken";
        } catch (const platform::Failure& failure) {
            EXPECT_EQ(failure.code(), platform::code::MediaFunctionNotSupported) << command;
        }
    }
    platform::VideoWindow empty{form, {0, 0, 10, 10}, temp.machine()};
    try {
        empty.setCommand("Play");
        ADD_FAILURE() << "a control without a file played";
    } catch (const platform::Failure& failure) {
        EXPECT_EQ(failure.code(), platform::code::MediaDeviceNotOpen);
    }
}

TEST_F(VideoControl, ZoomSizesTheControlAndThePictureFillsIt) {
    write("quad.avi", [] {
        fixtures::AviVideo v = solidVideo({0});
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                v.pictures[0][std::size_t(y * 64 + x)] = x < 32 ? 0xFF0000 : 0x0000FF;
            }
        }
        return v;
    }());
    // Set before there is a file, the zoom is applied on opening: 64 x 48 at 200 percent gives 128
    // x 96. Set on an open file, as text this time, it resizes at once to 96 x 72.
    video.setZoom(200);
    video.setFileName("C:\\quad.avi");
    EXPECT_EQ(video.Width(), 128);
    EXPECT_EQ(video.Height(), 96);
    video.setZoom("150");
    EXPECT_EQ(video.Width(), 96);
    EXPECT_EQ(video.Height(), 72);
    // Overrides the zoomed size: the control now covers x 100 to 300 and y 50 to 150, and the
    // picture is stretched to fit. Its colour border, at 32 of 64, lands at x = 200, between the
    // points tested at 195 and 205.
    video.Move({100, 50, 200, 100});
    form.Show();
    video.setCommand("Play");
    ASSERT_TRUE(waitUntil([&] { return stopped(); }));
    // Smooth scaling may round a component by one.
    const auto near = [](std::uint32_t a, std::uint32_t b) {
        for (int shift : {0, 8, 16}) {
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) {
                return false;
            }
        }
        return true;
    };
    EXPECT_PRED2(near, pixelAt(form, 102, 60), 0xFF0000u);
    EXPECT_PRED2(near, pixelAt(form, 195, 60), 0xFF0000u);
    EXPECT_PRED2(near, pixelAt(form, 205, 140), 0x0000FFu);
    EXPECT_PRED2(near, pixelAt(form, 298, 148), 0x0000FFu);
    EXPECT_EQ(pixelAt(form, 99, 60), 0x000000u) << "nothing is drawn beside the control";
    EXPECT_EQ(pixelAt(form, 302, 60), 0x000000u);

    // Empty and malformed texts, zero, negative numbers and too large a number are refused alike.
    // The check after both loops shows that a refused value leaves the zoom at 150.
    for (const char* text : {"", "  ", "big", "12x", "0", "-5", "99999"}) {
        try {
            video.setZoom(text);
            ADD_FAILURE() << '"' << text << "\" was taken";
        } catch (const platform::Failure& failure) {
            EXPECT_EQ(failure.code(), platform::code::InvalidPropertyValue) << text;
        }
    }
    for (const char* text : {"", "fast", "0", "-1000"}) {
        try {
            video.setSpeed(text);
            ADD_FAILURE() << '"' << text << "\" was taken as a speed";
        } catch (const platform::Failure& failure) {
            EXPECT_EQ(failure.code(), platform::code::InvalidPropertyValue) << text;
        }
    }
    EXPECT_EQ(video.Zoom(), 150);
}

TEST_F(VideoControl, SpeedSetsThePaceOfThePictures) {
    write("ten.avi", solidVideo(std::vector<std::uint32_t>(10, 0x336699), 20));
    video.setFileName("C:\\ten.avi");
    form.Show();
    struct Case {
        int speed;
        double atLeastMs; // pictures never come early
    };
    // Ten pictures at 20 a second stand 50 ms apart, so 25 ms at speed 2000 and 100 ms at speed
    // 500. The last comes after nine gaps: 225 ms and 900 ms.
    for (const Case c : {Case{2000, 225}, Case{500, 900}}) {
        modes.clear();
        video.setPosition(0);
        video.setSpeed(c.speed);
        EXPECT_EQ(video.Speed(), c.speed);
        const auto start = Clock::now();
        video.setCommand("Play");
        ASSERT_TRUE(waitUntil([&] { return stopped(); }));
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        EXPECT_GE(ms, c.atLeastMs) << "speed " << c.speed;
        // The upper bound is loose for the sake of a busy machine: 1400 ms and 4100 ms.
        EXPECT_LT(ms, c.atLeastMs * 4 + 500) << "speed " << c.speed;
    }
}

TEST_F(VideoControl, AFileThatBreaksOffEndsAtItsLastWholePicture) {
    // Pictures of noise, which no codec makes small: half the file lies well past its header.
    fixtures::AviVideo v = solidVideo(std::vector<std::uint32_t>(20, 0));
    std::uint32_t seed = 1;
    for (auto& picture : v.pictures) {
        for (std::uint32_t& p : picture) {
            // Unsigned arithmetic wraps at 32 bits, and the fixed seed makes the same noise on
            // each run. The shift leaves 24 bits, a full 0xRRGGBB value.
            seed = seed * 1664525u + 1013904223u;
            p = seed >> 8;
        }
    }
    v.codec = fixtures::AviCodec::MsVideo1;
    write("cut.avi", v);
    std::filesystem::resize_file(temp.onC("cut.avi"),
                                 std::filesystem::file_size(temp.onC("cut.avi")) / 2);
    video.setFileName("C:\\cut.avi");
    EXPECT_EQ(video.EndPosition(), 20) << "as the header says";
    form.Show();
    video.setCommand("Play");
    ASSERT_TRUE(waitUntil([&] { return stopped(); }));
    // The pass has found out how many pictures are really there: the end moves from 20 down to
    // that number, and each of them was shown once.
    EXPECT_EQ(video.Position(), video.EndPosition());
    EXPECT_LT(video.EndPosition(), 20);
    EXPECT_EQ(int(frames.lines().size()), video.EndPosition());
}

TEST_F(VideoControl, TheSoundTrackPlaysAlongAndThePicturesFollowIt) {
    fixtures::AviVideo v = solidVideo(std::vector<std::uint32_t>(50, 0x0000FF));
    v.soundRate = 8000;
    v.sound.assign(16000, 1000); // as long as the pictures: two seconds
    write("sound.avi", v);
    video.setFileName("C:\\sound.avi");
    form.Show();
    struct Case {
        int speed;
        long long frames; // heard, of 16000
    };
    // Speed 2000 squeezes 16000 frames into 8000. At 250 the pass would take eight seconds, so
    // that case waits for four pictures and stops.
    for (const Case c : {Case{1000, 16000}, Case{2000, 8000}, Case{250, 0}}) {
        modes.clear();
        heard.frames = 0;
        video.setPosition(0);
        video.setSpeed(c.speed);
        const std::size_t before = frames.lines().size();
        video.setCommand("Play");
        if (c.frames > 0) {
            ASSERT_TRUE(waitUntil([&] { return stopped(); }, 10000));
            // All of it, squeezed at twice the speed: the pictures wait for a sound that comes
            // late rather than cut it.
            EXPECT_NEAR(heard.frames, c.frames, 400) << "speed " << c.speed;
        } else {
            ASSERT_TRUE(waitUntil([&] { return frames.lines().size() >= before + 4; }));
            video.setCommand("Stop");
            EXPECT_EQ(heard.frames, 0) << "no sound below half speed";
        }
        // While the sound is heard, the pictures come with the sound of their time: how far
        // apart, in seconds as they pass.
        std::vector<double> apart;
        for (std::size_t i = before; i < frames.lines().size(); ++i) {
            const double audio = field(frames.lines()[i], "audio");
            if (std::isfinite(audio)) {
                // The gap is in film time; dividing by the speed turns it into seconds that pass.
                // At speed 2000, 0.04 seconds of film are 0.02 seconds of waiting.
                apart.push_back(std::abs(field(frames.lines()[i], "frame") / 25.0 - audio) *
                                1000.0 / c.speed);
            }
        }
        if (c.frames > 0) {
            ASSERT_GT(apart.size(), 5u) << "speed " << c.speed;
            std::sort(apart.begin(), apart.end());
            // The median is compared, so a few late pictures do not fail the test.
            EXPECT_LT(apart[apart.size() / 2], 0.025) << "speed " << c.speed;
        } else {
            EXPECT_TRUE(apart.empty()) << "speed " << c.speed;
        }
    }
    EXPECT_EQ(heard.streams.load(), 1) << "one stream for the track, kept open";
}

TEST_F(VideoControl, PicturesKeepComingWhileASoundPlaysAndTheEndWaitsForIt) {
    // Eight pictures last 320 ms and the sound 500 ms, so the pictures run out while sndPlaySound
    // is still holding the caller. The change to stopped is reported after it has returned.
    write("eight.avi", solidVideo(std::vector<std::uint32_t>(8, 0xFF00FF)));
    temp.write("long.wav", fixtures::writeWav(8000, 1, std::vector<std::int16_t>(4000, 0)));
    video.setFileName("C:\\eight.avi");
    form.Show();
    video.setCommand("Play");
    ASSERT_TRUE(waitUntil([&] { return !frames.lines().empty(); }));
    platform::sndPlaySound(temp.machine(), "C:\\long.wav", 0); // half a second
    EXPECT_EQ(frames.lines().size(), 8u) << "every picture came during the sound";
    EXPECT_EQ(modes, std::vector<std::string>{"playing"}) << "no handler runs during a sound";
    ASSERT_TRUE(waitUntil([&] { return stopped(); }));
}

TEST_F(VideoControl, WhatCannotBeOpenedFailsAndClosesTheFileBefore) {
    write("good.avi", solidVideo({0xFF0000}));
    temp.write("bad.avi", "RIFF....AVI nothing more");
    video.setFileName("C:\\good.avi");
    // The first failure already closes good.avi, so the second path is tried on a control with no
    // file open. Each code tells its cause: 321 for content that is no AVI, 53 for a file that is
    // not there.
    for (const auto& [path, code] :
         std::vector<std::pair<const char*, int>>{{"C:\\bad.avi", 321}, {"C:\\none.avi", 53}}) {
        try {
            video.setFileName(path);
            ADD_FAILURE() << path << " was opened";
        } catch (const platform::Failure& failure) {
            EXPECT_EQ(failure.code(), code) << path;
        }
        EXPECT_EQ(video.Mode(), "not ready") << path;
        EXPECT_EQ(video.FileName(), "") << path;
    }
}

TEST_F(VideoControl, AFileThatGoesWhilePlayingEndsItsPassAndThenFailsWithItsCode) {
    write("gone.avi", solidVideo({0xFF0000, 0x00FF00, 0x0000FF}));
    video.setFileName("C:\\gone.avi");
    form.Show();
    video.setCommand("Play");
    ASSERT_TRUE(waitUntil([&] { return stopped(); }));
    // The medium is taken out: the next pass cannot open the file again.
    std::filesystem::remove(temp.onC("gone.avi"));
    modes.clear();
    // Neither this call nor the Play after it throws, though the file is gone. The pass ends in
    // stopped, and the commands given after it fail.
    video.setPosition(0);
    video.setCommand("Play");
    ASSERT_TRUE(waitUntil([&] { return stopped(); }));
    for (const auto& step : std::vector<std::function<void()>>{[&] { video.setPosition(0); },
                                                               [&] { video.setCommand("Play"); }}) {
        try {
            step();
            ADD_FAILURE() << "a file that has gone played on";
        } catch (const platform::Failure& failure) {
            EXPECT_EQ(failure.code(), 53);
        }
    }
    // Unlike a failed opening, which leaves "not ready", a file lost this way leaves the control
    // stopped.
    EXPECT_EQ(video.Mode(), "stopped");
}

} // namespace

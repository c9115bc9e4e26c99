/*
 * Checks when FrameClock draws pictures, on a test clock that moves only when told to, so that
 * times can be compared to a microsecond. The clock asks CountedPictures for a starting point and
 * the next number, takes pictures from it and has them shown; each showing is recorded with its
 * start and end. Drawing itself advances the test clock, which is how slow drawing is simulated. A
 * test sets the drawing time, starts play, shows the view, advances the time and then reads the
 * record.
 */
#include "platform/media/frame_clock.h"

#include "platform/forms/test_face.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace {

using platform::FrameClock;
using TimePoint = FrameClock::TimePoint;

double now() {
    return FrameClock::seconds(FrameClock::now());
}

// Pictures 0, 1, 2 ... that take a while to draw, on the test clock: what was shown, from when
// to when.
struct Shown {
    long long number;
    double from;
    double to;
};

class CountedPictures : public FrameClock::Pictures {
public:
    explicit CountedPictures(platform::test::TestClock& time) : time_(time) {}

    // Without waitAtStart the schedule is anchored so that the next picture is due now. An empty
    // result means not yet, and the clock asks again later.
    std::optional<TimePoint> start(const FrameClock::Due& next) override {
        ++starts;
        if (waitAtStart) {
            return waitAtStart(next);
        }
        return clock->anchorFor(double(next.number), FrameClock::now());
    }
    std::optional<FrameClock::Due> next() override {
        // The second value marks the end: with a count of 6, pictures 0 to 5 are followed by
        // number 6, which is due like a picture but cannot be taken.
        return FrameClock::Due{next_, next_ >= count};
    }
    bool take() override {
        if (next_ >= count) {
            return false;
        }
        // The number moves on here and not in show(), so a picture that is taken but not shown
        // leaves a gap in the record.
        inHand_ = next_++;
        return true;
    }
    void show() override {
        const double from = now();
        time_.advance(drawSeconds);
        shown.push_back({inHand_, from, now()});
    }
    void ended(long long number) override { endedAt = number; }

    FrameClock* clock = nullptr;
    // At 40 ms a picture this lasts 40,000 s, so a test that sets no count does not reach the end.
    long long count = 1'000'000;
    double drawSeconds = 0;
    std::function<std::optional<TimePoint>(const FrameClock::Due&)> waitAtStart;
    std::vector<Shown> shown;
    int starts = 0;
    std::optional<long long> endedAt;

private:
    platform::test::TestClock& time_;
    long long next_ = 0;
    long long inHand_ = -1;
};

class FrameClockRules : public ::testing::Test {
protected:
    FrameClockRules() {
        time.driveFrameClocks();
        pictures.clock = &clock;
        clock.setPeriod(0.040);
    }
    double due(long long number) const { return FrameClock::seconds(clock.due(double(number))); }
    std::vector<long long> numbers() const {
        std::vector<long long> out;
        for (const Shown& s : pictures.shown) {
            out.push_back(s.number);
        }
        return out;
    }

    // The order matters: the pictures need the time, and the clock needs the view and the
    // pictures. Since the clock is made last, the constructor's body hands its address to the
    // pictures.
    platform::test::TestClock time;
    QWidget view;
    CountedPictures pictures{time};
    FrameClock clock{view, pictures};
};

TEST_F(FrameClockRules, PicturesReachTheScreenWhenDueAndTheEndComesAtItsTime) {
    pictures.count = 6;
    pictures.drawSeconds = 0.005;
    // The first picture waits for something (a sound to be heard) and starts 20 ms later.
    const double startAt = now() + 0.020;
    pictures.waitAtStart = [&](const FrameClock::Due& next) -> std::optional<TimePoint> {
        if (now() < 0.010) {
            return std::nullopt;
        }
        return clock.anchorFor(double(next.number), TimePoint(FrameClock::span(startAt)));
    };
    clock.setPlaying(true);
    view.show();
    time.advance(1.0);
    ASSERT_EQ(numbers(), (std::vector<long long>{0, 1, 2, 3, 4, 5}));
    EXPECT_GT(pictures.starts, 1) << "asked again while it waited";
    EXPECT_NEAR(pictures.shown[0].from, startAt, 1e-6);
    // Drawing starts ahead by what the last pictures took, so that each is there when due.
    for (std::size_t n = 1; n < pictures.shown.size(); ++n) {
        // Picture 1 is due 40 ms after the start and takes 5 ms, so its drawing begins at 35 ms.
        // The first one has no earlier drawing to go by and begins at the start time itself.
        EXPECT_NEAR(pictures.shown[n].to, startAt + 0.040 * double(n), 1e-6) << n;
    }
    ASSERT_TRUE(pictures.endedAt.has_value());
    EXPECT_EQ(*pictures.endedAt, 6);
    EXPECT_FALSE(clock.running()) << "the clock stands after the end";
}

TEST_F(FrameClockRules, ASlowDrawMakesPicturesLateAndThoseOvertakenArePassedOver) {
    pictures.drawSeconds = 0.1013; // two and a half pictures' time
    clock.setPlaying(true);
    view.show();
    time.advance(2.0);
    ASSERT_GT(pictures.shown.size(), 15u);
    // Picture 0 is drawn from 0 to 101.3 ms. By then 1 (40 ms) and 2 (80 ms) are due and 3 (120
    // ms) is not, so 2 is drawn and 1 is passed over.
    for (std::size_t i = 1; i < pictures.shown.size(); ++i) {
        const Shown& s = pictures.shown[i];
        const Shown& before = pictures.shown[i - 1];
        SCOPED_TRACE(s.number);
        EXPECT_GT(s.to, due(s.number)) << "late";
        EXPECT_LT(s.from, before.to + 0.015) << "drawn as soon as the one before was";
        // The picture due at that moment (drawing starts up to 10 ms ahead), none that is
        // overtaken already.
        EXPECT_GE(s.from, due(s.number) - 0.015);
        EXPECT_LT(s.from, due(s.number + 1));
        EXPECT_GT(s.number, before.number + 1) << "the ones between are passed over";
    }
}

TEST_F(FrameClockRules, FarBehindTheScheduleStartsAnewFromThePictureDueNext) {
    clock.setPlaying(true);
    view.show();
    time.advance(0.130); // pictures 0 to 3
    ASSERT_EQ(numbers(), (std::vector<long long>{0, 1, 2, 3}));
    // Picture 4 falls due within the next 40 ms, and drawing it takes the clock 5 s further. That
    // is 125 periods, yet picture 5 must follow and not one far ahead.
    pictures.drawSeconds = 5.0; // as if the machine was suspended while it drew
    time.advance(0.040);
    pictures.drawSeconds = 0;
    const double back = now();
    time.advance(0.100);
    ASSERT_EQ(numbers(), (std::vector<long long>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_NEAR(pictures.shown[5].from, back, 1e-6) << "the next at once";
    EXPECT_NEAR(pictures.shown[6].from, back + 0.040, 1e-6) << "then on the new schedule";
    EXPECT_NEAR(pictures.shown[7].from, back + 0.080, 1e-6);
}

TEST_F(FrameClockRules, TimeStandsWhileTheViewIsHiddenOrThePicturesHalt) {
    view.show();
    time.advance(0.5);
    EXPECT_TRUE(pictures.shown.empty()) << "nothing before play";
    clock.setPlaying(true);
    time.advance(0.090); // 0, 1, 2
    view.hide();
    EXPECT_FALSE(clock.running());
    time.advance(1.0);
    ASSERT_EQ(numbers(), (std::vector<long long>{0, 1, 2}));
    const double shownAgain = now();
    // The second spent hidden counts for nothing: picture 3 is due at once and 4 comes 40 ms
    // later.
    view.show();
    time.advance(0.050);
    ASSERT_EQ(numbers(), (std::vector<long long>{0, 1, 2, 3, 4})) << "on from where it stood";
    EXPECT_NEAR(pictures.shown[3].from, shownAgain, 1e-6);
    EXPECT_NEAR(pictures.shown[4].from, shownAgain + 0.040, 1e-6);

    clock.setPlaying(false);
    time.advance(1.0);
    EXPECT_EQ(pictures.shown.size(), 5u);
}

} // namespace

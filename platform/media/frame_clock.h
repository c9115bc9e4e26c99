#pragma once

// Platform code only: the pace of a media control's pictures, shared by the animation control
// and the video window control.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <optional>
#include <vector>

class QWidget;

namespace platform {

// Shows a control's pictures on a steady schedule: picture n is due at anchor + n * period.
// A timer wakes a little before a picture is due, the picture is made ready, and the last
// stretch is slept exactly: a timer of the event loop may be a millisecond late, a sleep is not.
// Drawing starts ahead by what the last pictures took to draw, so that each is on the screen
// when it is due. A picture whose follower is due already when it is taken is passed over; one
// that comes late (a slow draw) is shown late and the next keep their time; further behind than
// a second (the machine was suspended, say), the schedule starts anew instead of rushing through
// what it missed. Time runs only while the control plays and its window can be seen, and while a
// synchronous sound holds the event loop the pictures keep coming through the sound's wait.
//
// The clock runs on the steady clock, or on the test clock's virtual time where a test asks for
// it (test::TestClock::driveFrameClocks).
class FrameClock : public QObject {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    // A picture on the schedule, or the end of the pictures at that place.
    struct Due {
        long long number = 0;
        bool end = false;
    };

    // The control's side: its pictures, in the order they come.
    class Pictures {
    public:
        virtual ~Pictures() = default;
        // Time starts, with `next` the picture due next: when picture 0 is due (anchorFor()), or
        // none to be asked again a moment later while the pictures wait for something (the
        // sound of a video to be heard). It may take and show a picture meanwhile.
        virtual std::optional<TimePoint> start(const Due& next) = 0;
        // The picture due next, or the end; none while it is not made yet (call ready() when it
        // is). A control that finds its end only on taking may say end = false.
        virtual std::optional<Due> next() = 0;
        // Takes the picture due next (or the end) in hand, in place of the one held before,
        // which is passed over if it was not shown. False when the pictures end there.
        virtual bool take() = 0;
        // Readies the picture in hand for the screen, ahead of its time.
        virtual void prepare() {}
        // Puts the picture in hand on the screen; called when it is due.
        virtual void show() = 0;
        // After a picture is on the screen and the next wake is set: a moment to ready what comes
        // next, which does not count as drawing.
        virtual void afterShow() {}
        // The pictures have ended at `number`; called when the end is due, with the clock
        // stopped already. A handler may start it again from here.
        virtual void ended(long long number) = 0;
        // Time stands: the control was hidden or stopped.
        virtual void halted() {}
        // Called at every step before the picture due next is timed; may move the schedule.
        virtual void follow(TimePoint /*now*/) {}
        // Between two pictures: when the control wants to do something in between (a fade
        // step), and doing it.
        virtual std::optional<TimePoint> betweenAt(TimePoint /*now*/) { return std::nullopt; }
        virtual void between(TimePoint /*now*/) {}
    };

    // Paces `pictures`, which are shown in `view`; both outlive the clock.
    FrameClock(QWidget& view, Pictures& pictures);
    ~FrameClock() override;
    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;

    // Whether the pictures are to play; time runs while they do and the view can be seen.
    void setPlaying(bool playing);
    bool playing() const { return playing_; }
    bool running() const { return running_; }
    // The schedule begins anew: start() is asked again, now when the clock runs.
    void restart();
    // The picture that next() did not have yet has come.
    void ready();
    // Whether the clock is stepping from a synchronous sound's wait, when no handler may run.
    bool inSoundWait() const { return inSoundWait_; }

    // Seconds from one picture to the next. Where the schedule runs, picture `keeping` keeps its
    // time and the new period counts from there.
    void setPeriod(double seconds);
    void setPeriod(double seconds, double keeping);
    double period() const { return period_; }
    bool anchored() const { return anchored_; }
    TimePoint anchor() const { return anchor_; }
    void setAnchor(TimePoint anchor) { anchor_ = anchor; }
    // The anchor that makes picture `number` due at `at`.
    TimePoint anchorFor(double number, TimePoint at) const;
    TimePoint due(double number) const;
    // Which picture's time `at` is, in pictures from the anchor.
    double position(TimePoint at) const;

    // The clock's time, and seconds of it as the logs write them.
    static TimePoint now();
    static double seconds(TimePoint at);
    static Clock::duration span(double seconds);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void update();
    void step();
    void wakeAt(TimePoint at);
    void cancelWake();
    void scheduleNext();
    TimePoint drawAt(long long number) const;
    double drawLead() const;
    static void sleepUntil(TimePoint at);

    QPointer<QWidget> view_;
    Pictures& pictures_;
    QTimer timer_;
    bool onTestClock_ = false; // the wake waits on the test clock's virtual time
    int soundHook_ = 0;

    bool playing_ = false;
    bool running_ = false;
    bool anchored_ = false;
    bool waitingForPictures_ = false;
    bool wakePending_ = false;
    bool inSoundWait_ = false;
    TimePoint wakeTime_{};
    TimePoint anchor_{};
    double period_ = 0.1;
    std::vector<double> drawCosts_; // seconds the last pictures took to draw
};

} // namespace platform

#include "platform/media/frame_clock.h"

#include "platform/media/sound.h"
#include "platform/system/runtime_internal.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <thread>

namespace platform {
namespace {

// The timer wakes this much before a picture is due; the rest is slept. A timer of the event loop
// comes a millisecond late as a rule, and on a busy machine one in a hundred comes 4 to 5 ms late.
constexpr double wakeEarly = 0.008;
// Drawing starts ahead of the due time by the middle of what the last pictures took, at most
// this much.
constexpr std::size_t drawCostsKept = 16;
constexpr double mostDrawLead = 0.010;
// Further behind than this, the schedule starts anew.
constexpr double giveUpCatchingUp = 1.0;
// How soon start() is asked again while the pictures wait.
constexpr double startRetry = 0.005;

} // namespace

FrameClock::FrameClock(QWidget& view, Pictures& pictures) : view_(&view), pictures_(pictures) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        cancelWake();
        step();
    });
    view.installEventFilter(this);
    // While a sound plays the event loop stands still; pictures keep coming through this hook.
    soundHook_ = addSoundWaitHook([this] {
        if (running_ && (waitingForPictures_ || (wakePending_ && now() >= wakeTime_))) {
            cancelWake();
            inSoundWait_ = true;
            step();
            inSoundWait_ = false;
        }
    });
}

FrameClock::~FrameClock() {
    removeSoundWaitHook(soundHook_);
    cancelWake();
    if (view_) {
        view_->removeEventFilter(this);
    }
}

bool FrameClock::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        update();
    }
    return false;
}

void FrameClock::setPlaying(bool playing) {
    playing_ = playing;
    update();
}

void FrameClock::update() {
    const bool visible = view_ && view_->isVisible();
    if (playing_ && visible && !running_) {
        running_ = true;
        anchored_ = false;
        step();
    } else if (running_ && !(playing_ && visible)) {
        running_ = false;
        anchored_ = false;
        waitingForPictures_ = false;
        cancelWake();
        pictures_.halted();
    }
}

void FrameClock::restart() {
    cancelWake();
    anchored_ = false;
    waitingForPictures_ = false;
    if (running_) {
        step();
    }
}

void FrameClock::ready() {
    if (running_ && waitingForPictures_) {
        step();
    }
}

void FrameClock::setPeriod(double seconds) {
    period_ = seconds;
}

void FrameClock::setPeriod(double seconds, double keeping) {
    const TimePoint kept = due(keeping);
    period_ = seconds;
    if (anchored_) {
        anchor_ = anchorFor(keeping, kept);
        if (running_) {
            cancelWake();
            step();
        }
    }
}

FrameClock::TimePoint FrameClock::anchorFor(double number, TimePoint at) const {
    return at - span(number * period_);
}

FrameClock::TimePoint FrameClock::due(double number) const {
    return anchor_ + span(number * period_);
}

double FrameClock::position(TimePoint at) const {
    return std::chrono::duration<double>(at - anchor_).count() / period_;
}

FrameClock::TimePoint FrameClock::now() {
    if (const detail::SteadyScheduler* s = detail::frameScheduler()) {
        return TimePoint(span(s->steadyNow()));
    }
    return Clock::now();
}

double FrameClock::seconds(TimePoint at) {
    return std::chrono::duration<double>(at.time_since_epoch()).count();
}

FrameClock::Clock::duration FrameClock::span(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

void FrameClock::sleepUntil(TimePoint at) {
    if (detail::SteadyScheduler* s = detail::frameScheduler()) {
        s->steadySleepUntil(seconds(at));
        return;
    }
    std::this_thread::sleep_until(at);
}

FrameClock::TimePoint FrameClock::drawAt(long long number) const {
    return due(double(number)) - span(drawLead());
}

double FrameClock::drawLead() const {
    if (drawCosts_.empty()) {
        return 0;
    }
    std::vector<double> sorted = drawCosts_;
    const auto middle = sorted.begin() + std::ptrdiff_t(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    return std::min(*middle, mostDrawLead);
}

void FrameClock::wakeAt(TimePoint at) {
    cancelWake();
    wakePending_ = true;
    wakeTime_ = at;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(at - now()).count();
    const int interval = int(std::clamp<long long>(ms, 0, 1 << 30));
    if (detail::SteadyScheduler* s = detail::frameScheduler()) {
        onTestClock_ = true;
        s->start(this, interval, [this] {
            cancelWake();
            step();
        });
    } else {
        timer_.start(interval);
    }
}

void FrameClock::cancelWake() {
    wakePending_ = false;
    timer_.stop();
    if (onTestClock_) {
        onTestClock_ = false;
        if (detail::SteadyScheduler* s = detail::frameScheduler()) {
            s->stop(this);
        }
    }
}

// Shows the picture whose time has come, or waits for it.
void FrameClock::step() {
    waitingForPictures_ = false;
    if (!running_) {
        return;
    }
    std::optional<Due> next = pictures_.next();
    if (!next) {
        waitingForPictures_ = true;
        return;
    }
    TimePoint now = FrameClock::now();
    if (!anchored_) {
        const std::optional<TimePoint> zero = pictures_.start(*next);
        if (!zero) {
            wakeAt(now + span(startRetry));
            return;
        }
        anchor_ = *zero;
        anchored_ = true;
        // Starting may have shown a picture already.
        next = pictures_.next();
        if (!next) {
            waitingForPictures_ = true;
            return;
        }
    }
    pictures_.follow(now);
    TimePoint at = next->end ? due(double(next->number)) : drawAt(next->number);
    if (now + span(wakeEarly) < at) {
        pictures_.between(now);
        TimePoint wake = at - span(wakeEarly);
        if (const std::optional<TimePoint> between = pictures_.betweenAt(now)) {
            wake = std::min(wake, *between);
        }
        wakeAt(wake);
        return;
    }
    if (now - at > span(giveUpCatchingUp)) {
        anchor_ += now - at;
    }
    // Pictures whose follower is due already are passed over for the latest one that is due.
    Due held = *next;
    held.end = !pictures_.take() || held.end;
    while (!held.end) {
        const std::optional<Due> after = pictures_.next();
        if (!after || due(double(after->number)) > now) {
            break;
        }
        held = *after;
        held.end = !pictures_.take() || held.end;
    }
    if (held.end) {
        sleepUntil(due(double(held.number)));
        playing_ = running_ = anchored_ = false;
        pictures_.ended(held.number);
        return; // the handler may have started the clock again
    }
    pictures_.prepare();
    sleepUntil(drawAt(held.number));
    const TimePoint started = FrameClock::now();
    pictures_.show();
    if (drawCosts_.size() == drawCostsKept) {
        drawCosts_.erase(drawCosts_.begin());
    }
    drawCosts_.push_back(std::chrono::duration<double>(FrameClock::now() - started).count());
    scheduleNext();
    pictures_.afterShow();
}

// The next wake: a little before the next picture is drawn, or the next step in between.
void FrameClock::scheduleNext() {
    if (!running_) {
        return;
    }
    const std::optional<Due> next = pictures_.next();
    if (!next) {
        waitingForPictures_ = true;
        return;
    }
    const TimePoint now = FrameClock::now();
    TimePoint wake =
        (next->end ? due(double(next->number)) : drawAt(next->number)) - span(wakeEarly);
    if (const std::optional<TimePoint> between = pictures_.betweenAt(now)) {
        wake = std::min(wake, *between);
    }
    wakeAt(wake);
}

} // namespace platform

/*
 * Ticks from one of two sources, the test clock's scheduler if there is one, else a QTimer, and
 * dispatches onTimer from either. A change of interval or enabled state goes through restart(),
 * which stops the old count before it decides whether to begin another. The timer is listed in its
 * form from construction to destruction, so the form must outlive it.
 */
#include "platform/forms/timer.h"

#include "platform/forms/form.h"
#include "platform/system/failure.h"
#include "platform/system/runtime_internal.h"

#include <QTimer>

#include <algorithm>

namespace platform {

struct Timer::Impl {
    QTimer qtimer;
    bool scheduled = false; // on the test clock's virtual time
};

Timer::Timer(Form& owner) : owner_(owner), impl_(std::make_unique<Impl>()) {
    impl_->qtimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&impl_->qtimer, &QTimer::timeout, [this] {
        if (onTimer) {
            detail::dispatch(onTimer);
        }
    });
    owner_.timers_.push_back(this);
}

Timer::~Timer() {
    std::erase(owner_.timers_, this);
    // The scheduled callback captures this, so it is withdrawn here; the QTimer ends with impl_.
    if (impl_->scheduled) {
        if (auto* scheduler = detail::timerScheduler()) {
            scheduler->stop(this);
        }
    }
}

void Timer::setInterval(int milliseconds) {
    if (milliseconds < 0) {
        throw Failure(code::InvalidPropertyValue);
    }
    interval_ = milliseconds;
    restart();
}

void Timer::setEnabled(bool enabled) {
    enabled_ = enabled;
    restart();
}

void Timer::restart() {
    impl_->qtimer.stop();
    auto* scheduler = detail::timerScheduler();
    if (impl_->scheduled && scheduler) {
        scheduler->stop(this);
    }
    impl_->scheduled = false;
    // Zero must not reach the QTimer, which would then fire at every pass of the event loop.
    if (!enabled_ || interval_ <= 0 || !owner_.IsLoaded()) {
        return;
    }
    if (scheduler) {
        impl_->scheduled = true;
        scheduler->start(this, interval_, [this] {
            if (onTimer) {
                detail::dispatch(onTimer);
            }
        });
    } else {
        impl_->qtimer.start(interval_);
    }
}

} // namespace platform

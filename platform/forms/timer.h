#pragma once

#include <functional>
#include <memory>

namespace platform {

class Form;

// The timer control. It ticks every Interval milliseconds while it is enabled, its interval is
// above zero and its form is loaded. A timer that falls behind delivers one tick, not a pile.
// Setting Interval or Enabled starts the count again.
class Timer {
public:
    explicit Timer(Form& owner);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    int Interval() const { return interval_; }
    // A negative interval is a value the timer cannot take: it fails with 380 and the timer
    // keeps the interval it had.
    void setInterval(int milliseconds);
    bool Enabled() const { return enabled_; }
    void setEnabled(bool enabled);

    std::function<void()> onTimer;

    struct Impl;

private:
    friend class Form;
    void restart();

    Form& owner_;
    int interval_ = 0;
    bool enabled_ = true;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform

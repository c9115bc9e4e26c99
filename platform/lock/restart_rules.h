#pragma once

// When the guard of a protected run starts its run again, and how. Pure rules, no process.

#include <chrono>
#include <string>

namespace platform::lock {

enum class RunMode { Play, Blank };
const char* modeName(RunMode mode);

class RestartRules {
public:
    using Clock = std::chrono::steady_clock;
    // A run that ends this soon after its start ended quickly: twice in a row, and what it plays
    // is taken to be what kills it.
    static constexpr std::chrono::seconds Quick{5};
    static constexpr int QuickEndsBeforeBlank = 2;
    // A run in the blank mode that ends quickly is started again only after this pause, so that
    // a run that cannot start does not keep the processor busy.
    static constexpr std::chrono::milliseconds BlankPause{1000};

    RunMode mode() const { return mode_; }

    void started(Clock::time_point when) { startedAt_ = when; }

    // The run ended without the right password. Returns when to start the next one, in mode().
    Clock::time_point ended(Clock::time_point when);

    int quickEnds() const { return quickEnds_; }

private:
    RunMode mode_ = RunMode::Play;
    Clock::time_point startedAt_{};
    int quickEnds_ = 0;
};

// The words of the log for how a process ended: "signal SIGSEGV", "exit code 1".
std::string endReason(int waitStatus, bool unlocked);

} // namespace platform::lock

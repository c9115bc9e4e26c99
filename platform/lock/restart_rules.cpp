#include "platform/lock/restart_rules.h"

#include <sys/wait.h>

#include <csignal>
#include <cstring>

namespace platform::lock {

const char* modeName(RunMode mode) {
    return mode == RunMode::Blank ? "blank" : "run";
}

RestartRules::Clock::time_point RestartRules::ended(Clock::time_point when) {
    const bool quick = when - startedAt_ < Quick;
    quickEnds_ = quick ? quickEnds_ + 1 : 0;
    if (mode_ == RunMode::Blank) {
        // Once what plays has kept the run from starting, nothing plays again until the password:
        // the blank run reads no media.
        return quick ? when + BlankPause : when;
    }
    if (quickEnds_ >= QuickEndsBeforeBlank) {
        mode_ = RunMode::Blank;
    }
    return when;
}

std::string endReason(int status, bool unlocked) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = sigabbrev_np(signal);
        return std::string("signal ") + (name ? "SIG" + std::string(name) : std::to_string(signal));
    }
    if (WIFEXITED(status)) {
        const int code = WEXITSTATUS(status);
        if (code == 0 && !unlocked) {
            return "exit code 0 without the password";
        }
        return "exit code " + std::to_string(code);
    }
    return "ended";
}

} // namespace platform::lock

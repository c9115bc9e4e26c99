#include "platform/lock/guard.h"

#include "platform/lock/guard_link.h"
#include "platform/lock/restart_rules.h"
#include "platform/lock/standard_descriptors.h"
#include "platform/lock/x11_lock.h"

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace platform::lock {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often refused grabs are asked for again, and held ones taken anew to be sure of them.
constexpr milliseconds RetryGrab{100};
constexpr milliseconds RecheckGrab{250};
// How long a run that was told to end, or that reported the password, has before it is killed.
constexpr milliseconds EndGrace{2000};
// How long a pointer position of the run's window is trusted.
constexpr milliseconds OriginFresh{50};
// How long a lost display connection is sought again before the display counts as gone.
constexpr milliseconds ReconnectFor{3000};

constexpr std::uint16_t PointerEvents =
    XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;

// ssnuvok.input, as the program writes it: on when QT_LOGGING_RULES turns it on (the last rule
// that names it wins), one line a record on standard error.
bool logOn() {
    static const bool on = [] {
        const char* rules = std::getenv("QT_LOGGING_RULES");
        if (!rules) {
            return false;
        }
        bool result = false;
        std::string_view rest(rules);
        while (!rest.empty()) {
            const auto end = rest.find_first_of(";\n");
            std::string_view rule = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            const auto equals = rule.find('=');
            if (equals == std::string_view::npos) {
                continue;
            }
            auto trim = [](std::string_view t) {
                while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) {
                    t.remove_prefix(1);
                }
                while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) {
                    t.remove_suffix(1);
                }
                return t;
            };
            std::string_view pattern = trim(rule.substr(0, equals));
            const std::string_view value = trim(rule.substr(equals + 1));
            for (const std::string_view level : {".info", ".debug", ".warning", ".critical"}) {
                if (pattern.ends_with(level)) {
                    pattern.remove_suffix(level.size());
                }
            }
            const std::string_view name = "ssnuvok.input";
            bool matches = pattern == name || pattern == "*";
            if (!matches && pattern.size() > 1 && pattern.back() == '*') {
                matches = name.starts_with(pattern.substr(0, pattern.size() - 1));
            }
            if (!matches && pattern.size() > 1 && pattern.front() == '*') {
                matches = name.ends_with(pattern.substr(1));
            }
            if (matches) {
                result = value == "true";
            }
        }
        return result;
    }();
    return on;
}

void logLine(const std::string& json) {
    if (!logOn()) {
        return;
    }
    const std::string line = "ssnuvok.input: " + json + "\n";
    // One write, so that the line does not mix with the run's, which shares the stream.
    [[maybe_unused]] const ssize_t written = ::write(2, line.data(), line.size());
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
        }
        out += ch;
    }
    return out + '"';
}

struct Free {
    void operator()(void* p) const { std::free(p); }
};

class Guard {
public:
    Guard(std::string program, std::vector<std::string> args)
        : program_(std::move(program)), args_(std::move(args)) {}

    int run() {
        if (!connect()) {
            std::fputs("ssnuvok: the display cannot be opened\n", stderr);
            return 1;
        }
        sigset_t set;
        sigemptyset(&set);
        for (const int s : {SIGTERM, SIGINT, SIGCHLD}) {
            sigaddset(&set, s);
        }
        signals_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
        startRun();
        for (;;) {
            if (const std::optional<int> status = step()) {
                return *status;
            }
        }
    }

private:
    // The display, the covers, the saver off and the grabs. False when there is no display.
    bool connect() {
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_)) {
            xcb_disconnect(c_);
            c_ = nullptr;
            return false;
        }
        covers_ = std::make_unique<x11::Covers>(c_, [this](xcb_window_t w) { return own(w); });
        covers_->onRepair = [](const char* what, xcb_window_t window) {
            char id[16];
            std::snprintf(id, sizeof id, "0x%x", unsigned(window));
            logLine(std::string("{\"event\":\"") + what + "\",\"window\":\"" + id +
                    "\",\"by\":\"guard\"}");
        };
        if (saverOff_) {
            saverOff_->moveTo(c_);
        } else {
            saverOff_ = std::make_unique<x11::ServerSaverOff>(c_);
        }
        if (!announced_) {
            announced_ = true;
            logLine("{\"event\":\"guard\",\"pid\":" + std::to_string(::getpid()) + "}");
        }
        held_ = false;
        grab();
        return true;
    }

    // The display connection was lost (a client killed it): the covers and the grabs went with
    // it, and are made anew on a new connection at once. A display that has gone for good (its
    // server ended) has nothing left to lock: false.
    bool reconnect() {
        logLine("{\"event\":\"guard lost the display\"}");
        covers_.reset();
        xcb_disconnect(c_);
        c_ = nullptr;
        const auto giveUp = Clock::now() + ReconnectFor;
        while (!connect()) {
            if (Clock::now() >= giveUp) {
                return false;
            }
            ::usleep(20000);
        }
        origin_.reset();
        logLine("{\"event\":\"guard reconnected\"}");
        return true;
    }

    bool own(xcb_window_t window) const { return x11::madeBy(c_, window) || ofRun(window); }

    bool ofRun(xcb_window_t window) const {
        return runMask_ != 0 && (window & ~runMask_) == runBase_;
    }

    void grab() {
        const x11::GrabResult result = x11::grabAllInput(c_, covers_->first(), PointerEvents);
        xcb_flush(c_);
        const bool taken = result.taken();
        if (taken != held_ || (!taken && refusal_ != std::pair{result.keyboard, result.pointer})) {
            if (taken) {
                logLine("{\"event\":\"guard held\"}");
                refusal_.reset();
            } else {
                refusal_ = std::pair{result.keyboard, result.pointer};
                logLine("{\"event\":\"guard not held\",\"keyboard\":" +
                        quoted(x11::grabStatusName(result.keyboard)) +
                        ",\"pointer\":" + quoted(x11::grabStatusName(result.pointer)) + "}");
            }
            if (taken != held_ && channel_ >= 0) {
                send(channel_, Message{taken ? Message::Kind::Held : Message::Kind::NotHeld});
            }
            held_ = taken;
        }
        nextGrab_ = Clock::now() + (taken ? RecheckGrab : RetryGrab);
    }

    void startRun() {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
            // A run without the channel could never be given input: none is started.
            const int error = errno;
            rules_.started(Clock::now());
            notStarted(error);
            return;
        }
        const RunMode mode = rules_.mode();
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string_view entry(*e);
            if (!entry.starts_with(std::string(GuardVariable) + "=") &&
                !entry.starts_with(std::string(GuardModeVariable) + "=")) {
                env.emplace_back(entry);
            }
        }
        // The run finds the channel under the number it has here: descriptors that the guard was
        // given (the claim of the instance) go on into the run under theirs.
        env.push_back(std::string(GuardVariable) + "=" + std::to_string(pair[1]));
        if (mode == RunMode::Blank) {
            env.push_back(std::string(GuardModeVariable) + "=" + BlankMode);
        }
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        std::vector<char*> argv;
        for (std::string& a : args_) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // A dup2 onto its own number takes close-on-exec off, in the run only.
        posix_spawn_file_actions_adddup2(&actions, pair[1], pair[1]);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int s : {SIGPIPE, SIGHUP, SIGTERM, SIGINT, SIGCHLD}) {
            sigaddset(&defaults, s);
        }
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t pid = -1;
        const int error =
            posix_spawn(&pid, program_.c_str(), &actions, &attributes, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(pair[1]);
        if (channel_ >= 0) {
            ::close(channel_);
        }
        channel_ = pair[0];
        runBase_ = runMask_ = 0;
        target_ = 0;
        origin_.reset();
        unlocked_ = false;
        const auto now = Clock::now();
        rules_.started(now);
        if (error != 0) {
            notStarted(error);
            return;
        }
        child_ = pid;
        nextStart_.reset();
        logLine("{\"event\":\"child started\",\"pid\":" + std::to_string(pid) +
                ",\"mode\":" + quoted(modeName(mode)) + "}");
        if (channel_ >= 0) {
            send(channel_, Message{held_ ? Message::Kind::Held : Message::Kind::NotHeld});
        }
    }

    void notStarted(int error) {
        child_ = -1;
        logLine("{\"event\":\"child not started\",\"reason\":" + quoted(std::strerror(error)) +
                "}");
        scheduleRestart(Clock::now(), "not started");
    }

    void scheduleRestart(Clock::time_point now, const std::string& reason) {
        const Clock::time_point at = rules_.ended(now);
        nextStart_ = at;
        const auto after = std::chrono::duration_cast<milliseconds>(at - now).count();
        logLine("{\"event\":\"restart\",\"mode\":" + quoted(modeName(rules_.mode())) +
                ",\"after\":" + quoted(reason) + ",\"in_ms\":" + std::to_string(after) + "}");
    }

    // One turn of the loop: waits for the display, the channel, a signal or the next timer.
    // Returns the exit status once the lock ends.
    std::optional<int> step() {
        const auto now = Clock::now();
        Clock::time_point next = nextGrab_;
        if (nextStart_) {
            next = std::min(next, *nextStart_);
        }
        if (killAt_) {
            next = std::min(next, *killAt_);
        }
        const int timeout = int(std::max<long long>(
            0, std::chrono::duration_cast<milliseconds>(next - now).count() + 1));
        pollfd fds[3] = {
            {xcb_get_file_descriptor(c_), POLLIN, 0}, {channel_, POLLIN, 0}, {signals_, POLLIN, 0}};
        ::poll(fds, 3, covers_->due() ? 0 : timeout);

        // The channel first: a run's "hello" comes before the windows it names.
        readChannel();
        while (xcb_generic_event_t* raw = xcb_poll_for_event(c_)) {
            const std::unique_ptr<xcb_generic_event_t, Free> event(raw);
            if (!covers_->handle(event.get())) {
                forward(event.get());
            }
        }
        flushMotion();
        if (xcb_connection_has_error(c_) && !reconnect()) {
            return gone();
        }
        if (covers_->due() && !xcb_connection_has_error(c_)) {
            covers_->keep();
            xcb_flush(c_);
        }
        if (Clock::now() >= nextGrab_) {
            grab();
        }
        if (std::optional<int> status = onSignals()) {
            return status;
        }
        if (killAt_ && Clock::now() >= *killAt_ && child_ > 0) {
            ::kill(child_, SIGKILL);
            killAt_.reset();
        }
        if (nextStart_ && Clock::now() >= *nextStart_ && !ending_) {
            startRun();
        }
        return std::nullopt;
    }

    void readChannel() {
        while (channel_ >= 0) {
            const Received r = receive(channel_);
            if (r.message) {
                onMessage(*r.message);
                continue;
            }
            if (r.closed) {
                ::close(channel_);
                channel_ = -1;
            }
            break;
        }
    }

    void onMessage(const Message& m) {
        switch (m.kind) {
        case Message::Kind::Hello:
            if (runMask_ == 0 && m.second != 0) {
                runBase_ = m.first;
                runMask_ = m.second;
                // A window the run showed before its hello was read has been covered: it comes
                // back above the covers at once.
                covers_->keep();
                xcb_flush(c_);
            }
            break;
        case Message::Kind::Input:
            target_ = ofRun(m.first) ? m.first : 0;
            origin_.reset();
            break;
        case Message::Kind::Unlocked:
            if (!unlocked_) {
                unlocked_ = true;
                logLine("{\"event\":\"unlocked\"}");
                killAt_ = Clock::now() + EndGrace;
            }
            break;
        case Message::Kind::Held:
        case Message::Kind::NotHeld:
            break;
        }
    }

    // Where a window of the run stands on its screen, asked of the server now and then.
    std::optional<std::pair<int, int>> originOf(xcb_window_t window, xcb_window_t root) {
        const auto now = Clock::now();
        if (!origin_ || origin_->window != window || origin_->root != root ||
            now - origin_->at > OriginFresh) {
            const std::unique_ptr<xcb_translate_coordinates_reply_t, Free> r(
                xcb_translate_coordinates_reply(
                    c_, xcb_translate_coordinates(c_, window, root, 0, 0), nullptr));
            if (!r || !r->same_screen) {
                origin_.reset();
                return std::nullopt;
            }
            origin_ = Origin{window, root, r->dst_x, r->dst_y, now};
        }
        return std::pair{origin_->x, origin_->y};
    }

    // The run's window that an event is for: keys go where the run has put the keyboard's focus,
    // the pointer to the run's window under it; else the window the run named.
    xcb_window_t destination(int type, xcb_window_t root) {
        xcb_window_t window = XCB_NONE;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            const std::unique_ptr<xcb_get_input_focus_reply_t, Free> r(
                xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
            window = r ? r->focus : XCB_NONE;
        } else {
            const std::unique_ptr<xcb_query_pointer_reply_t, Free> r(
                xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root), nullptr));
            window = r && r->same_screen ? r->child : XCB_NONE;
        }
        if (ofRun(window)) {
            return window;
        }
        // The run is between two windows, or has not put the focus on its new one yet: the window
        // it named, while it shows, else its window on top.
        return viewable(target_) ? target_ : topmostOfRun(root);
    }

    bool viewable(xcb_window_t window) {
        if (window == XCB_NONE) {
            return false;
        }
        const std::unique_ptr<xcb_get_window_attributes_reply_t, Free> a(
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr));
        return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    xcb_window_t topmostOfRun(xcb_window_t root) {
        const std::unique_ptr<xcb_query_tree_reply_t, Free> tree(
            xcb_query_tree_reply(c_, xcb_query_tree(c_, root), nullptr));
        if (!tree) {
            return XCB_NONE;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
            if (ofRun(children[i]) && viewable(children[i])) {
                return children[i];
            }
        }
        return XCB_NONE;
    }

    // Keys and the pointer, taken from everyone by the grabs, go to the run and to nobody else.
    // Of a burst of movements only the last is passed on.
    void forward(const xcb_generic_event_t* event) {
        const int type = event->response_type & 0x7f;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE && type != XCB_BUTTON_PRESS &&
            type != XCB_BUTTON_RELEASE && type != XCB_MOTION_NOTIFY) {
            return;
        }
        // Key, button and motion events share their layout.
        xcb_key_press_event_t copy;
        std::memcpy(&copy, event, sizeof copy);
        if (type == XCB_MOTION_NOTIFY) {
            motion_ = copy;
            return;
        }
        flushMotion();
        pass(copy);
    }

    void flushMotion() {
        if (motion_) {
            const xcb_key_press_event_t motion = *motion_;
            motion_.reset();
            pass(motion);
        }
    }

    void pass(xcb_key_press_event_t copy) {
        if (runMask_ == 0) {
            return;
        }
        const int type = copy.response_type & 0x7f;
        const xcb_window_t window = destination(type, copy.root);
        if (window == XCB_NONE || !ofRun(window)) {
            return;
        }
        const auto origin = originOf(window, copy.root);
        if (!origin) {
            return;
        }
        copy.event = window;
        copy.child = XCB_NONE;
        copy.same_screen = 1;
        copy.event_x = std::int16_t(copy.root_x - origin->first);
        copy.event_y = std::int16_t(copy.root_y - origin->second);
        xcb_send_event(c_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&copy));
        xcb_flush(c_);
    }

    std::optional<int> onSignals() {
        signalfd_siginfo info;
        while (::read(signals_, &info, sizeof info) == ssize_t(sizeof info)) {
            if (info.ssi_signo == SIGCHLD) {
                reap();
            } else if (info.ssi_signo == SIGTERM || info.ssi_signo == SIGINT) {
                return end(int(info.ssi_signo));
            }
        }
        if (ending_ && child_ <= 0) {
            return finish();
        }
        return std::nullopt;
    }

    void reap() {
        int status = 0;
        while (child_ > 0) {
            const pid_t pid = ::waitpid(child_, &status, WNOHANG);
            if (pid == 0 || (pid < 0 && errno != EINTR)) {
                if (pid < 0) {
                    child_ = -1;
                }
                return;
            }
            if (pid < 0) {
                continue;
            }
            const pid_t ended = child_;
            child_ = -1;
            killAt_.reset();
            // What the run said before it ended counts: its "unlocked" may still wait unread.
            readChannel();
            logLine("{\"event\":\"child ended\",\"pid\":" + std::to_string(ended) +
                    ",\"reason\":" + quoted(endReason(status, unlocked_)) + "}");
            if (unlocked_) {
                ending_ = true;
                endReason_ = "password";
                return;
            }
            if (ending_) {
                return;
            }
            target_ = 0;
            // The grabs were never the run's: they are still the guard's. Make sure of them and
            // of the covers at once (a lost connection is made anew by the loop first).
            if (!xcb_connection_has_error(c_)) {
                grab();
                covers_->keep();
                xcb_flush(c_);
            }
            scheduleRestart(Clock::now(), endReason(status, false));
        }
    }

    // A termination signal: the run is ended, and then the lock.
    std::optional<int> end(int signal) {
        if (!ending_) {
            ending_ = true;
            signal_ = signal;
            endReason_ = "SIG" + std::string(sigabbrev_np(signal));
            nextStart_.reset();
            if (child_ > 0) {
                ::kill(child_, SIGTERM);
                killAt_ = Clock::now() + EndGrace;
            }
        }
        if (child_ <= 0) {
            return finish();
        }
        return std::nullopt;
    }

    // The display's server has ended: the run is ended (it cannot go on without it either) and
    // so is the guard.
    int gone() {
        logLine("{\"event\":\"guard end\",\"reason\":\"the display has gone\"}");
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        return 1;
    }

    int finish() {
        logLine("{\"event\":\"guard end\",\"reason\":" + quoted(endReason_) + "}");
        x11::releaseInput(c_);
        covers_.reset();
        saverOff_.reset(); // waits until the server has the saver back
        xcb_disconnect(c_);
        c_ = nullptr;
        if (signal_ != 0) {
            ::signal(signal_, SIG_DFL);
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, signal_);
            ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
            ::raise(signal_);
        }
        return 0;
    }

    std::string program_;
    std::vector<std::string> args_;
    xcb_connection_t* c_ = nullptr;
    std::unique_ptr<x11::Covers> covers_;
    std::unique_ptr<x11::ServerSaverOff> saverOff_;
    bool announced_ = false;
    bool held_ = false;
    std::optional<std::pair<int, int>> refusal_;
    Clock::time_point nextGrab_{};

    int signals_ = -1;
    int channel_ = -1;
    pid_t child_ = -1;
    RestartRules rules_;
    std::optional<Clock::time_point> nextStart_;
    std::optional<Clock::time_point> killAt_;
    std::uint32_t runBase_ = 0;
    std::uint32_t runMask_ = 0;
    xcb_window_t target_ = 0;
    struct Origin {
        xcb_window_t window;
        xcb_window_t root;
        int x;
        int y;
        Clock::time_point at;
    };
    std::optional<Origin> origin_;
    std::optional<xcb_key_press_event_t> motion_;
    bool unlocked_ = false;
    bool ending_ = false;
    int signal_ = 0;
    std::string endReason_;
};

} // namespace

int RunGuard(int argc, char** argv) {
    openStandardDescriptors();
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGHUP, &ignore, nullptr);
    // The signals that matter come through a descriptor, between two turns of the loop.
    sigset_t set;
    sigemptyset(&set);
    for (const int s : {SIGTERM, SIGINT, SIGCHLD}) {
        sigaddset(&set, s);
    }
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
    if (argc < 3) {
        std::fputs("ssnuvok-guard: started by ssnuvok only\n", stderr);
        return 2;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    Guard guard(argv[1], std::move(args));
    return guard.run();
}

} // namespace platform::lock

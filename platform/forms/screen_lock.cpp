#include "platform/forms/screen_lock.h"

#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/x11_connection.h"

#include "platform/forms/display_host.h"
#include "platform/forms/input_hold.h"
#include "platform/lock/x11_lock.h"
#include "platform/system/log.h"
#include "platform/system/runtime_internal.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <cstdio>
#include <memory>
#include <string_view>

namespace platform::detail {
namespace {

// How often the covers are looked at when nothing reports a change; a change that another client
// makes is reported at once and put right with the next pass of the event loop.
constexpr int KeepMs = 250;
constexpr int KeepAtMostEveryMs = 100;

std::string hex(xcb_window_t window) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", window);
    return text;
}

// The program's window with this id, if Qt knows it.
QWindow* qtWindow(xcb_window_t id) {
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (window->handle() && xcb_window_t(window->winId()) == id) {
            return window;
        }
    }
    return nullptr;
}

class Lock : public QAbstractNativeEventFilter {
public:
    explicit Lock(xcb_connection_t* c)
        : c_(c), covers_(c, [c](xcb_window_t window) {
              // The run's windows: those the program shows while the lock holds.
              if (!x11::madeBy(c, window)) {
                  return false;
              }
              const QWindow* qt = qtWindow(window);
              return qt && (qt->flags() & Qt::X11BypassWindowManagerHint);
          }) {
        covers_.onOwnUnmapped = [this](xcb_window_t window) { ownUnmapped(window); };
        covers_.onOwnReparented = [this](xcb_window_t window, xcb_window_t root) {
            ownReparented(window, root);
        };
        covers_.onRepair = [](const char* what, xcb_window_t window) {
            log::write(log::Category::Input, std::string("{\"event\":\"") + what +
                                                 "\",\"window\":\"" + hex(window) + "\"}");
            // A cover that held the grab between two windows lost it with its mapping.
            if (std::string_view(what) == "mapped again" || std::string_view(what) == "put back") {
                holderUnmapped(window);
            }
        };
        QCoreApplication::instance()->installNativeEventFilter(this);
        QObject::connect(&timer_, &QTimer::timeout, [this] { keep(); });
        timer_.start(KeepMs);
        since_.start();
    }

    ~Lock() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    int screens() const { return covers_.count(); }
    xcb_window_t gap() const { return covers_.first(); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") {
            return false;
        }
        const bool lockOnly = covers_.handle(static_cast<xcb_generic_event_t*>(message));
        if (covers_.due() && !queued_) {
            // Once for a burst of changes, as soon as the event loop comes round.
            queued_ = true;
            QTimer::singleShot(0, &timer_, [this] {
                queued_ = false;
                keep();
            });
        }
        return lockOnly;
    }

    void keep() {
        covers_.keep();
        keepHold();
        since_.restart();
    }

    // From a sound's wait, which runs no timer.
    void keepNow() {
        if (since_.elapsed() >= KeepAtMostEveryMs) {
            keep();
        }
    }

private:
    // Another client unmapped a window of the run that the program still shows: it comes back
    // at once, and so does a grab that it held.
    void ownUnmapped(xcb_window_t window) {
        QWindow* qt = qtWindow(window);
        if (!qt || !qt->isVisible()) {
            return; // the program hid it itself
        }
        xcb_map_window(c_, window);
        xcb_flush(c_);
        log::write(log::Category::Input,
                   "{\"event\":\"mapped again\",\"window\":\"" + hex(window) + "\"}");
        holderUnmapped(window);
    }

    // Another client moved a window of the run into one of its own: back onto the root where the
    // program placed it, and its grab with it, which the server dropped if it stopped showing.
    void ownReparented(xcb_window_t window, xcb_window_t root) {
        QWindow* qt = qtWindow(window);
        if (!qt) {
            return;
        }
        const QRect place = qt->geometry();
        const qreal ratio = qt->devicePixelRatio();
        xcb_reparent_window(c_, window, root, std::int16_t(qRound(place.x() * ratio)),
                            std::int16_t(qRound(place.y() * ratio)));
        if (qt->isVisible()) {
            xcb_map_window(c_, window);
        }
        xcb_flush(c_);
        log::write(log::Category::Input,
                   R"({"event":"put back","window":")" + hex(window) + R"("})");
        covers_.keep();
        holderUnmapped(window);
    }

    xcb_connection_t* c_;
    x11::Covers covers_;
    QTimer timer_;
    QElapsedTimer since_;
    bool queued_ = false;
};

struct State {
    bool holds = false;
    std::unique_ptr<Lock> lock;
};

State& state() {
    static State* instance = new State;
    return *instance;
}

} // namespace

void lockBegin() {
    State& s = state();
    if (s.holds || hosted()) {
        return;
    }
    s.holds = true;
    setLockHolds(true);
    // No core file of a run that may hold a typed password, from here to the process's end: what
    // was typed may linger in freed memory after the run.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    if (xcb_connection_t* c = connection()) {
        s.lock = std::make_unique<Lock>(c);
    }
    log::write(log::Category::Input, "{\"event\":\"lock\",\"screens\":" +
                                         std::to_string(s.lock ? s.lock->screens() : 0) + "}");
}

void lockEnd() {
    State& s = state();
    if (!s.holds) {
        return;
    }
    s.holds = false;
    setLockHolds(false);
    s.lock.reset();
    log::write(log::Category::Input, "{\"event\":\"unlock\"}");
}

void lockWindow(QWidget* window) {
    if (state().holds && !(window->windowFlags() & Qt::X11BypassWindowManagerHint)) {
        window->setWindowFlag(Qt::X11BypassWindowManagerHint, true);
    }
}

std::uint32_t lockGapWindow() {
    const State& s = state();
    return s.lock ? s.lock->gap() : 0;
}

void keepLock() {
    endIfTerminated();
    if (State& s = state(); s.lock) {
        s.lock->keepNow();
    }
}

} // namespace platform::detail

namespace platform {

ScreenLock::ScreenLock(bool on) : on_(on && !detail::hosted()) {
    if (on_) {
        detail::lockBegin();
        hold_ = std::make_unique<InputHoldSpan>(true);
    }
}

ScreenLock::~ScreenLock() {
    hold_.reset();
    if (on_) {
        detail::lockEnd();
    }
}

namespace {

// A run ended by SIGTERM, SIGINT or SIGHUP (a user's kill, a session that closes) puts the server's
// saver back first: the signal only notes itself, and the program's thread puts it back and then
// ends as the signal would have ended it, from the event loop or from a sound's wait.
int terminationPipe[2] = {-1, -1};
volatile sig_atomic_t terminatedBy = 0;
constexpr int terminations[] = {SIGTERM, SIGINT, SIGHUP};

void noteTermination(int signal) {
    const int saved = errno; // the thread it interrupted may be about to read it
    terminatedBy = signal;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(terminationPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

struct ServerSaverOff::Impl {
    explicit Impl(xcb_connection_t* c) : off(std::make_unique<x11::ServerSaverOff>(c)) {
        if (::pipe2(terminationPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
            notifier = std::make_unique<QSocketNotifier>(terminationPipe[0], QSocketNotifier::Read);
            QObject::connect(notifier.get(), &QSocketNotifier::activated,
                             [] { endIfTerminated(); });
            struct sigaction action {};
            action.sa_handler = noteTermination;
            sigemptyset(&action.sa_mask);
            for (int i = 0; i < 3; ++i) {
                sigaction(terminations[i], &action, &before[i]);
            }
            watching = true;
        }
        current() = this;
    }
    ~Impl() {
        current() = nullptr;
        if (watching) {
            for (int i = 0; i < 3; ++i) {
                sigaction(terminations[i], &before[i], nullptr);
            }
            notifier.reset();
            ::close(terminationPipe[0]);
            ::close(terminationPipe[1]);
        }
    }

    static Impl*& current() {
        static Impl* impl = nullptr;
        return impl;
    }

    static void endIfTerminated() {
        const int signal = terminatedBy;
        if (signal == 0) {
            return;
        }
        if (Impl* impl = current()) {
            impl->off.reset();
        }
        ::signal(signal, SIG_DFL);
        ::raise(signal);
    }

    std::unique_ptr<x11::ServerSaverOff> off;
    std::unique_ptr<QSocketNotifier> notifier;
    struct sigaction before[3]{};
    bool watching = false;
};

ServerSaverOff::ServerSaverOff(bool on) {
    xcb_connection_t* c = detail::connection();
    if (on && c && !detail::hosted()) {
        impl_ = std::make_unique<Impl>(c);
    }
}

ServerSaverOff::~ServerSaverOff() = default;

void detail::endIfTerminated() {
    ServerSaverOff::Impl::endIfTerminated();
}

} // namespace platform

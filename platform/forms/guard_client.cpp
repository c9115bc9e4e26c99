/*
 * Connects a protected run to its guard over an inherited descriptor, and can also replace the
 * program with that guard. The first call of link() takes the settings from the environment, and
 * the other functions share the one state it returns. guardStart() greets the guard and hooks the
 * descriptor into Qt's event loop; readGuard() then tracks whether the guard has its grabs and
 * reports changes to the handler from onGuardChange(). A failed send or a closed channel ends in
 * lost(), after which guarded() is false and the hold takes its own grabs.
 */
#include "platform/forms/guard_client.h"

#include "platform/forms/application.h"
#include "platform/forms/input_hold.h"
#include "platform/forms/screen_lock.h"
#include "platform/forms/x11_connection.h"
#include "platform/lock/guard_link.h"

#include "platform/system/log.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QSocketNotifier>
#include <QWidget>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace platform {
namespace {

struct Link {
    int fd = -1;
    bool blank = false;
    bool held = false;
    bool hello = false;
    // The window last named to the guard, 0 for none.
    std::uint32_t input = 0;
    QSocketNotifier* notifier = nullptr;
    std::function<void()> changed;
};

Link& link() {
    static Link* instance = [] {
        auto* l = new Link;
        if (const char* value = std::getenv(lock::GuardVariable)) {
            int fd = -1;
            const char* end = value + std::strlen(value);
            // The whole text must be a number: "7x" stops at the x and is refused. The fcntl call
            // fails on a descriptor that is not open, and otherwise keeps it from programs started
            // later.
            if (std::from_chars(value, end, fd).ptr == end && fd > 2 &&
                ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0) {
                l->fd = fd;
            }
        }
        if (const char* mode = std::getenv(lock::GuardModeVariable)) {
            l->blank = l->fd >= 0 && std::strcmp(mode, lock::BlankMode) == 0;
        }
        ::unsetenv(lock::GuardVariable);
        ::unsetenv(lock::GuardModeVariable);
        return l;
    }();
    return *instance;
}

void logInput(const std::string& json) {
    log::write(log::Category::Input, json);
}

void changed() {
    if (link().changed) {
        link().changed();
    }
}

// The guard has gone (it was killed): the run holds its lock on its own from now on.
void lost() {
    Link& l = link();
    if (l.fd < 0) {
        return;
    }
    // The notifier goes before the close, so Qt never watches a closed descriptor.
    delete l.notifier;
    l.notifier = nullptr;
    ::close(l.fd);
    // Cleared before changed(), because the handler asks guarded() and guardHolds() again.
    l.fd = -1;
    l.held = false;
    logInput("{\"event\":\"guard gone\"}");
    changed();
}

void readGuard() {
    Link& l = link();
    // Drains what is waiting. The descriptor is tested each time because changed() can lead to a
    // failed send, and so to lost().
    while (l.fd >= 0) {
        const lock::Received r = lock::receive(l.fd);
        if (r.closed) {
            lost();
            return;
        }
        if (!r.message) {
            return;
        }
        const bool held = r.message->kind == lock::Message::Kind::Held;
        if (held || r.message->kind == lock::Message::Kind::NotHeld) {
            if (held != l.held) {
                l.held = held;
                changed();
            }
        }
    }
}

void sendOrLose(const lock::Message& message) {
    if (link().fd >= 0 && !lock::send(link().fd, message)) {
        lost();
    }
}

} // namespace

bool UnderGuard() {
    // The blank flag outlives the channel, so a blank run still counts after its guard has gone.
    return link().fd >= 0 || link().blank;
}

bool GuardAsksBlank() {
    return link().blank;
}

void HandToGuard(char** argv, InstanceClaim& claim) {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        return;
    }
    const fs::path here = self.parent_path();
    for (const fs::path& guard :
         {here / "ssnuvok-guard", (here / SSNUVOK_GUARD_FROM_PROGRAM).lexically_normal()}) {
        if (::access(guard.c_str(), X_OK) != 0) {
            continue;
        }
        // "prog /s" run from /opt/prog becomes "ssnuvok-guard /opt/prog prog /s".
        std::vector<std::string> args{guard.filename().string(), self.string()};
        for (char** a = argv; *a; ++a) {
            args.emplace_back(*a);
        }
        // Pointers are taken only once args is complete, since its growth could move the strings.
        std::vector<char*> pointers;
        for (std::string& a : args) {
            pointers.push_back(a.data());
        }
        pointers.push_back(nullptr);
        // A successful execv does not return, so the claim must be marked before it; the mark is
        // undone when it fails.
        claim.keepAcrossExec(true);
        ::execv(guard.c_str(), pointers.data());
        claim.keepAcrossExec(false);
    }
    logInput("{\"event\":\"no guard\",\"reason\":\"ssnuvok-guard cannot be started\"}");
}

void UnlockGuard() {
    sendOrLose(lock::Message{lock::Message::Kind::Unlocked});
}

void BlackUntilInput() {
    class Black : public QWidget {
    public:
        QEventLoop loop;

    protected:
        void keyPressEvent(QKeyEvent*) override { loop.quit(); }
        void mousePressEvent(QMouseEvent*) override { loop.quit(); }
        void mouseMoveEvent(QMouseEvent* event) override {
            const QPoint at = event->globalPosition().toPoint();
            // The first move only sets the reference point. Distance counts from there, so slow
            // drift adds up: (1,1) away is 2 and stays, (2,1) is 3 and ends it.
            if (!seen_) {
                seen_ = true;
                first_ = at;
            } else if ((at - first_).manhattanLength() > 2) {
                loop.quit();
            }
        }

    private:
        bool seen_ = false;
        QPoint first_;
    };
    Black w;
    w.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    QPalette palette = w.palette();
    palette.setColor(QPalette::Window, Qt::black);
    w.setPalette(palette);
    w.setAutoFillBackground(true);
    // Without tracking, Qt reports moves only while a button is down.
    w.setMouseTracking(true);
    w.setCursor(Qt::BlankCursor);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        w.setGeometry(screen->geometry());
    }
    detail::lockWindow(&w);
    w.show();
    w.raise();
    w.activateWindow();
    detail::holderShown(&w, "blank");
    logInput("{\"event\":\"blank\"}");
    w.loop.exec();
    // The hold must drop this window before it is hidden and destroyed on return.
    detail::holderHiding(&w);
    w.hide();
}

} // namespace platform

namespace platform::detail {

void guardStart() {
    Link& l = link();
    xcb_connection_t* c = connection();
    if (l.fd < 0 || l.hello || !c) {
        return;
    }
    l.hello = true;
    const xcb_setup_t* setup = xcb_get_setup(c);
    sendOrLose(lock::Message{lock::Message::Kind::Hello, setup->resource_id_base,
                             setup->resource_id_mask});
    // A failed greeting has already run lost(), leaving nothing to watch.
    if (l.fd >= 0) {
        l.notifier = new QSocketNotifier(l.fd, QSocketNotifier::Read, qApp);
        QObject::connect(l.notifier, &QSocketNotifier::activated, [] { readGuard(); });
        readGuard();
    }
}

bool guarded() {
    return link().fd >= 0;
}

bool guardHolds() {
    return link().fd >= 0 && link().held;
}

void guardInput(std::uint32_t window) {
    // The hold repeats this call at every recheck; only a change of window is sent.
    if (link().input != window) {
        link().input = window;
        sendOrLose(lock::Message{lock::Message::Kind::Input, window});
    }
}

void onGuardChange(std::function<void()> changedHandler) {
    link().changed = std::move(changedHandler);
}

} // namespace platform::detail

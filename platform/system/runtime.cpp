/*
 * Provides event pumping, the clock, message boxes, the screen, the pointer and signal handling on
 * top of Qt and POSIX. Handlers run through dispatch, which keeps a failure in one shared slot
 * instead of letting it unwind through Qt, and asks the innermost registered loop to end. Whoever
 * ran the events then takes the failure out with rethrowPending. Test seams and the host's
 * settings, where set, are consulted before the real clock, box or screen.
 */
#include "platform/system/runtime.h"

#include "platform/lock/standard_descriptors.h"
#include "platform/system/failure.h"
#include "platform/system/log.h"
#include "platform/system/runtime_internal.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace detail {
namespace {

// Holds one failure at a time: a later one caught before the rethrow replaces it.
std::exception_ptr pending;
// Counts the runDirect calls in progress; a count rather than a flag, since a change may set off
// another.
int directDepth = 0;

struct Loop {
    int id;
    std::function<void()> quit;
};
std::vector<Loop> loops;
int nextLoopId = 1;

} // namespace

void dispatch(const std::function<void()>& handler) {
    try {
        handler();
        return;
    } catch (const Failure&) {
        pending = std::current_exception();
    } catch (const std::bad_alloc&) {
        // Running out of memory is kept as a Failure with code 7, so it is raised again as the
        // same type as other failures. Exceptions of other types are not caught here.
        pending = std::make_exception_ptr(Failure(code::OutOfMemory));
    }
    // Within runDirect the failure comes out of that call, so the surrounding loop must go on.
    // With no loop registered, the failure just waits for the next rethrowPending.
    if (directDepth == 0 && !loops.empty()) {
        loops.back().quit();
    }
}

bool failurePending() {
    return static_cast<bool>(pending);
}

void rethrowPending() {
    if (pending) {
        std::exception_ptr failure = pending;
        // Emptied before the throw, so that an outer rethrowPending does not raise the same
        // failure again.
        pending = nullptr;
        std::rethrow_exception(failure);
    }
}

void runDirect(const std::function<void()>& change) {
    ++directDepth;
    change();
    --directDepth;
    rethrowPending();
}

int pushLoop(std::function<void()> quit) {
    const int id = nextLoopId++;
    loops.push_back({id, std::move(quit)});
    return id;
}

// Removes by id, so the entry need not be the last one, and an id already gone changes nothing.
void popLoop(int id) {
    std::erase_if(loops, [id](const Loop& loop) { return loop.id == id; });
}

Seams& seams() {
    static Seams s;
    return s;
}

std::optional<HostScreen>& hostScreen() {
    static std::optional<HostScreen> screen;
    return screen;
}

namespace {
bool gLockHolds = false;
}

bool lockHolds() {
    return gLockHolds;
}

void setLockHolds(bool holds) {
    gLockHolds = holds;
}

// Gives a reference to the pointer itself, so that a caller can set or clear the scheduler;
// nothing here owns or deletes it.
TimerScheduler*& timerScheduler() {
    static TimerScheduler* scheduler = nullptr;
    return scheduler;
}

SteadyScheduler*& frameScheduler() {
    static SteadyScheduler* scheduler = nullptr;
    return scheduler;
}

std::string iconName(MsgBoxIcon icon) {
    switch (icon) {
    case MsgBoxIcon::None:
        return "none";
    case MsgBoxIcon::Exclamation:
        return "exclamation";
    case MsgBoxIcon::Stop:
        return "stop";
    }
    return "none";
}

} // namespace detail

void DoEvents() {
    if (auto& hook = detail::seams().eachDoEvents) {
        hook();
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // By now control is out of Qt's event code, so a kept failure can be thrown to the caller.
    detail::rethrowPending();
}

void DoEventsWaiting(int maxMs) {
    if (detail::seams().clock) {
        DoEvents(); // a test clock moves only when the test moves it: no sleeping on it
        return;
    }
    QCoreApplication::sendPostedEvents();
    QTimer wake;
    wake.setSingleShot(true);
    // The timer has no handler: its timeout is only an event that ends the wait below. A negative
    // maxMs counts as 0.
    wake.start(std::max(0, maxMs));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    detail::rethrowPending();
}

float TimeOfDay() {
    if (auto& clock = detail::seams().clock) {
        return clock();
    }
    // Restarts from 0 at midnight. From 65536 seconds on, about 18:12, a float moves in steps of
    // about 8 ms, so short differences are coarse.
    return static_cast<float>(QTime::currentTime().msecsSinceStartOfDay()) / 1000.0f;
}

namespace {

// The box shows a lone carriage return as a line break, as the original boxes did.
QString displayText(const std::string& text) {
    QString shown;
    const QString source = QString::fromStdString(text);
    for (qsizetype i = 0; i < source.size(); ++i) {
        if (source[i] == u'\r') {
            // Of a CR LF pair only the line feed is kept: "a\r\nb\rc" shows as three lines, not
            // four.
            if (i + 1 < source.size() && source[i + 1] == u'\n') {
                continue;
            }
            shown += u'\n';
        } else {
            shown += source[i];
        }
    }
    return shown;
}

QMessageBox::Icon qtIcon(MsgBoxIcon icon) {
    switch (icon) {
    case MsgBoxIcon::None:
        return QMessageBox::NoIcon;
    case MsgBoxIcon::Exclamation:
        return QMessageBox::Warning;
    case MsgBoxIcon::Stop:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

} // namespace

void MsgBox(const std::string& text, MsgBoxIcon icon, const std::optional<std::string>& title) {
    const std::string caption = title.value_or(ProgramTitle);
    // Logged before the ways part, so that the test seam, the host's standard error and the real
    // box each leave the line.
    log::write(log::Category::MsgBox, "{\"title\":" + log::jsonString(caption) +
                                          ",\"icon\":" + log::jsonString(detail::iconName(icon)) +
                                          ",\"text\":" + log::jsonString(text) + "}");
    if (auto& record = detail::seams().msgBox) {
        record(caption, icon, text);
        return;
    }
    if (DisplayHost()) {
        // Nobody could answer a box in a host's window: the message goes where a host's
        // display modes write theirs.
        std::fprintf(stderr, "ssnuvok: %s: %s\n", caption.c_str(), text.c_str());
        return;
    }
    // A dialog of the program's active window: above it, centred over it, minimised with it.
    QWidget* owner = QApplication::activeWindow();
    if (!owner) {
        owner = QApplication::activeModalWidget();
    }
    QMessageBox box(qtIcon(icon), QString::fromStdString(caption), displayText(text),
                    QMessageBox::Ok, owner);
    // Left to itself, Qt would guess the format and could lay out text containing tags as rich
    // text.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    // Above the full-screen players, and with the keyboard, also where no window manager
    // hands it focus.
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Under a protected run's lock, above its covers, where the lock keeps the run's windows.
    if (detail::lockHolds()) {
        // Changing a flag hides a window already shown, so this has to come before exec.
        box.setWindowFlag(Qt::X11BypassWindowManagerHint, true);
    }
    // Fires once exec runs its event loop, when the box is on the screen; raising it here directly
    // would come before it is shown.
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
    const QPointer<QWidget> below = owner;
    // Makes the box the innermost loop: a failure in a handler that runs meanwhile closes it as OK
    // would, and is raised at the end of this function, after the focus has gone back.
    const int id = detail::pushLoop([&box] { box.done(QMessageBox::Ok); });
    box.exec();
    detail::popLoop(id);
    // The keys go back to the window below, also where no window manager hands them back.
    if (below && below->isVisible()) {
        below->activateWindow();
    }
    detail::rethrowPending();
}

void Beep() {
    log::write(log::Category::Form, "{\"event\":\"beep\"}");
    QApplication::beep();
}

int ScreenWidthTwips() {
    // A host's screen size takes the place of the real one: 640 pixels give 9600 twips. With
    // neither a host nor a screen the width is 0.
    if (const auto& host = detail::hostScreen()) {
        return host->width * TwipsPerPixel;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size().width() * TwipsPerPixel : 0;
}

int ScreenHeightTwips() {
    if (const auto& host = detail::hostScreen()) {
        return host->height * TwipsPerPixel;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size().height() * TwipsPerPixel : 0;
}

void SetCursorPos(int x, int y) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || DisplayHost()) {
        return; // the pointer is the host's
    }
    const QRect area = screen->geometry();
    // x counts from the screen's left edge, which need not be 0 on a desktop of several screens.
    // right() is the last pixel inside, 1919 for a screen 1920 wide starting at 0.
    const int px = std::clamp(area.left() + x, area.left(), area.right());
    const int py = std::clamp(area.top() + y, area.top(), area.bottom());
    QCursor::setPos(const_cast<QScreen*>(screen), px, py);
}

namespace {
// Empty means no host; 0 could not stand for that, being the root window.
std::optional<std::uint64_t> gDisplayHost;

void endNow(int) {
    // A signal handler may call _exit but not exit, which runs destructors and atexit handlers,
    // perhaps in the middle of the code interrupted.
    _exit(0);
}
} // namespace

void setDisplayHost(std::uint64_t window) {
    gDisplayHost = window;
}

std::optional<std::uint64_t> DisplayHost() {
    return gDisplayHost;
}

void PrepareProcess() {
    lock::openStandardDescriptors();
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // With SIGPIPE ignored, a write to a closed pipe fails with EPIPE. Ignored signals stay
    // ignored in a started program, so RunProgram sets this one back for its children.
    sigaction(SIGPIPE, &ignore, nullptr);
}

void EndOnTerminationSignal() {
    struct sigaction action {};
    action.sa_handler = endNow;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// Qt stacks these overrides; emptying the stack first means that two calls with true need only one
// with false.
void SetHourglass(bool busy) {
    // One override at a time, so that turning it off always restores the normal pointer.
    while (QApplication::overrideCursor()) {
        QApplication::restoreOverrideCursor();
    }
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
}

} // namespace platform

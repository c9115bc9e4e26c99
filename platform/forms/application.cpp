#include "platform/forms/application.h"

#include "platform/dos/machine.h"
#include "platform/forms/control_impl.h"
#include "platform/forms/display_host.h"
#include "platform/forms/focus_style.h"
#include "platform/forms/guard_client.h"
#include "platform/system/failure.h"
#include "platform/system/runtime_internal.h"

#include <QApplication>
#include <QMouseEvent>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {
std::string gCommandLine;
}

// The toolkit's application, with the run time's order of events: a press reaches its control
// before the focus moves.
class RunTimeApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress && receiver->isWidgetType()) {
            return detail::notifyPress(static_cast<QWidget*>(receiver),
                                       static_cast<QMouseEvent*>(event),
                                       [&] { return QApplication::notify(receiver, event); });
        }
        return QApplication::notify(receiver, event);
    }
};

struct Application::Impl {
    Impl(int& argc, char** argv) : app(argc, argv) {}
    RunTimeApplication app;
};

Application::Application(int& argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            text += ' ';
        }
        text += argv[i];
    }
    gCommandLine = text;
    // The program speaks X11 (grabs, monitors, host windows), also where a Wayland session offers
    // XWayland beside its own protocol.
    if (!std::getenv("QT_QPA_PLATFORM") && std::getenv("DISPLAY")) {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    impl_ = std::make_unique<Impl>(argc, argv);
    QApplication::setApplicationName("ssnuvok");
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setStyle(new FocusStyle(QApplication::style()->name()));
    detail::guardStart();
}

Application::~Application() = default;

std::string MissingDisplay() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    if (set("QT_QPA_PLATFORM") || set("DISPLAY")) {
        return {};
    }
    if (set("WAYLAND_DISPLAY")) {
        // Holding input, covering every monitor and drawing into a host's window are X11 matters;
        // under XWayland the hold would reach X clients only, so a Wayland session needs it
        // started and DISPLAY set.
        return "needs an X11 display: this Wayland session has no DISPLAY (start XWayland, or "
               "an X11 session)";
    }
    return "no display to show the saver on: DISPLAY is not set (start it in a desktop session, "
           "or under xvfb-run)";
}

std::string AttachDisplayHost() {
    return detail::attachHost();
}

std::string CommandLine() {
    if (const auto& line = detail::seams().commandLine) {
        return *line;
    }
    return gCommandLine;
}

InstanceClaim::InstanceClaim(const Machine& machine) {
    if (UnderGuard()) {
        return;
    }
    // A lock on a file of the prefix: the kernel drops it when the process ends, however it ends.
    const std::string path = (machine.prefix() / ".instance").string();
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        return; // a prefix that takes no file: no claim to test, so this instance runs
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        prevInstance_ = (errno == EWOULDBLOCK);
        ::close(fd_);
        fd_ = -1;
    }
}

void InstanceClaim::keepAcrossExec(bool keep) {
    if (fd_ >= 0) {
        ::fcntl(fd_, F_SETFD, keep ? 0 : FD_CLOEXEC);
    }
}

InstanceClaim::~InstanceClaim() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::string ProgramDirectory(const Machine& machine) {
    const std::string dir = "C:\\WINDOWS";
    (void)machine.resolve(dir, PathUse::ExistingFolder);
    return dir;
}

} // namespace platform

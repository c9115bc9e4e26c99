#include "platform/forms/display_host.h"

#include "platform/forms/x11_connection.h"
#include "platform/system/log.h"
#include "platform/system/runtime.h"
#include "platform/system/runtime_internal.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

// A host's window is either about the size of a monitor (a desktop's screen saver gives one
// per monitor, or the root window) or small (a preview in a settings dialog). In the first case
// the program's windows become child windows of the host's and draw into it as they draw on a
// desktop. In the second the program lays its windows out on a screen the size of the primary
// monitor, as it would for a real run, keeps them off the screen, and draws them scaled down
// into the host, so that the preview looks like the run.

namespace platform::detail {
namespace {

// Input in the host's window is the host's: no handler of the program sees any.
class InputSwallower : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::ContextMenu:
            return true;
        default:
            return QObject::eventFilter(watched, event);
        }
    }
};

// The host's window when it is small: the program's shown window, scaled down.
class ScaledView : public QWidget {
public:
    explicit ScaledView(double scale) : scale_(scale) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setWindowFlag(Qt::WindowDoesNotAcceptFocus);
        setFocusPolicy(Qt::NoFocus);
        refresh_.setInterval(40);
        QObject::connect(&refresh_, &QTimer::timeout, this, [this] { update(); });
    }

    void setSource(QWidget* source) {
        source_ = source;
        if (source_) {
            refresh_.start();
        } else {
            refresh_.stop();
        }
        update();
    }
    QWidget* source() const { return source_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (!source_) {
            return;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.scale(scale_, scale_);
        source_->render(&painter, QPoint(), QRegion(),
                        QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }

private:
    double scale_;
    QPointer<QWidget> source_;
    QTimer refresh_;
};

struct Host {
    bool attached = false;
    xcb_window_t window = 0;
    QWindow* foreign = nullptr;
    QScreen* qscreen = nullptr; // the screen the host's window belongs to
    QRect screen;               // what the program lays out on
    double scale = 1.0;         // host pixels per logical pixel of that screen
    ScaledView* view = nullptr;
    std::vector<QPointer<QWidget>> shown;
};

Host& host() {
    static Host* instance = new Host;
    return *instance;
}

// The root window of a screen. Qt makes the program's windows on the screen they are told, and one
// of another screen cannot become a child of the host's window; Qt says nothing of its screens'
// roots, so a window that is never shown asks the X server.
xcb_window_t rootOf(xcb_connection_t* c, QScreen* screen) {
    QWindow probe(screen);
    probe.create();
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, xcb_window_t(probe.winId())), nullptr);
    const xcb_window_t root = tree ? tree->root : 0;
    std::free(tree);
    return root;
}

// The screen of the display whose root is `root`.
QScreen* screenOfRoot(xcb_connection_t* c, xcb_window_t root) {
    QScreen* primary = QGuiApplication::primaryScreen();
    if (xcb_setup_roots_length(xcb_get_setup(c)) < 2) {
        return primary;
    }
    for (QScreen* screen : QGuiApplication::screens()) {
        if (rootOf(c, screen) == root) {
            return screen;
        }
    }
    return primary;
}

// Makes a window of the program a child of the host's window.
void putInHost(const Host& h, QWidget* window) {
    if (h.foreign) {
        if (window->windowHandle()->parent() != h.foreign) {
            window->windowHandle()->setParent(h.foreign);
        }
        return;
    }
    xcb_connection_t* c = connection();
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, xcb_window_t(window->winId())), nullptr);
    const bool inside = tree && tree->parent == h.window;
    std::free(tree);
    if (!inside) {
        xcb_reparent_window(c, xcb_window_t(window->winId()), h.window, 0, 0);
        xcb_flush(c);
    }
}

bool isRoot(xcb_connection_t* c, xcb_window_t window) {
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it)) {
        if (it.data->root == window) {
            return true;
        }
    }
    return false;
}

// A host that goes away takes the display with it: drawing into a window that is gone would only
// burn the processor until someone ends the program.
class HostWatch : public QAbstractNativeEventFilter {
public:
    explicit HostWatch(xcb_window_t window) : window_(window) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type == "xcb_generic_event_t") {
            const auto* e = static_cast<const xcb_generic_event_t*>(message);
            if ((e->response_type & 0x7f) == XCB_DESTROY_NOTIFY &&
                reinterpret_cast<const xcb_destroy_notify_event_t*>(e)->window == window_) {
                std::fflush(stderr);
                _exit(0);
            }
        }
        return false;
    }

private:
    xcb_window_t window_;
};

void watchHost(xcb_connection_t* c, xcb_window_t window) {
    auto* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const std::uint32_t mask =
        (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    std::free(attributes);
    QCoreApplication::instance()->installNativeEventFilter(new HostWatch(window));
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
    // Gone before it could be watched: as good as gone afterwards.
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!geometry) {
        _exit(0);
    }
    std::free(geometry);
}

} // namespace

bool hosted() {
    return DisplayHost().has_value();
}

std::string attachHost() {
    Host& h = host();
    const auto wanted = DisplayHost();
    if (!wanted || h.attached) {
        return {};
    }
    xcb_connection_t* c = connection();
    if (!c) {
        return "display mode needs an X11 display";
    }
    xcb_window_t window = xcb_window_t(*wanted);
    if (window == 0) {
        // The root of the screen the display names (":0.1" is the second).
        window = QGuiApplication::primaryScreen()
                     ? rootOf(c, QGuiApplication::primaryScreen())
                     : xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    }
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!geometry) {
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(window));
        return std::string("there is no window ") + id + " to draw into";
    }
    const int width = std::max<int>(1, geometry->width);
    const int height = std::max<int>(1, geometry->height);
    const xcb_window_t root = geometry->root;
    std::free(geometry);

    h.attached = true;
    h.window = window;
    h.qscreen = screenOfRoot(c, root);
    // Qt makes a foreign window on the primary screen, and a window cannot become the child of one
    // on another screen: there the program's windows are made on the host's screen and put into
    // the host's window by the X server alone.
    if (h.qscreen == QGuiApplication::primaryScreen()) {
        h.foreign = QWindow::fromWinId(WId(window));
    }
    if (!isRoot(c, window)) {
        watchHost(c, window);
    }
    // A window much smaller than the monitor is a preview: the run's layout, scaled down.
    QSize monitor(width, height);
    if (h.qscreen) {
        monitor = h.qscreen->size();
    }
    const double fit = std::min(double(width) / monitor.width(), double(height) / monitor.height());
    if (fit < 0.75) {
        h.scale = fit;
        h.screen = QRect(0, 0, int(width / fit + 0.5), int(height / fit + 0.5));
        h.view = new ScaledView(fit);
        h.view->setScreen(h.qscreen);
        h.view->winId();
        putInHost(h, h.view);
        h.view->setGeometry(0, 0, width, height);
        h.view->show();
    } else {
        h.screen = QRect(0, 0, width, height);
    }
    hostScreen() = HostScreen{h.screen.width(), h.screen.height()};
    qApp->installEventFilter(new InputSwallower);
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(window));
    log::write(log::Category::Form, std::string("{\"event\":\"host\",\"window\":\"") + id +
                                        "\",\"width\":" + std::to_string(width) +
                                        ",\"height\":" + std::to_string(height) +
                                        ",\"scale\":" + std::to_string(h.scale) + "}");
    return {};
}

QRect hostScreenRect() {
    return host().screen;
}

void hostShow(QWidget* window) {
    Host& h = host();
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    std::erase_if(h.shown, [&](const QPointer<QWidget>& w) { return !w || w == window; });
    h.shown.push_back(window);
    if (h.view) {
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->show();
        h.view->setSource(window);
        return;
    }
    if (!window->testAttribute(Qt::WA_WState_Created)) {
        window->setScreen(h.qscreen);
    }
    window->winId();
    putInHost(h, window);
    window->show();
}

void hostHide(QWidget* window) {
    Host& h = host();
    std::erase_if(h.shown, [&](const QPointer<QWidget>& w) { return !w || w == window; });
    if (h.view && h.view->source() == window) {
        h.view->setSource(h.shown.empty() ? nullptr : h.shown.back().data());
    }
}

void refreshHost() {
    Host& h = host();
    static QElapsedTimer since;
    if (h.view && h.view->source() && (!since.isValid() || since.elapsed() >= 40)) {
        since.start();
        h.view->repaint();
    }
}

} // namespace platform::detail

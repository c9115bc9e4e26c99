#include "platform/forms/input_hold.h"

#include "platform/forms/form.h"

#include "platform/system/log.h"
#include "platform/system/runtime.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <chrono>
#include <vector>

// A hold is a keyboard grab and a pointer grab of the whole X display, both taken by this
// client with owner events: input over the program's own windows reaches them as usual, input
// anywhere else comes to the holding window and goes no further, so no other window of the
// desktop can be reached or typed into. Between two holding windows of a span the grabs sit on
// a window of our own that is never seen, so there is no moment in which they lapse.

namespace platform::detail {
namespace {

constexpr int RetryMs = 100;
// Another client (a menu, a game) may hold the keyboard for a moment; after this long the
// program goes on without the hold rather than wait for it.
constexpr auto GiveUpAfter = std::chrono::seconds(5);

const char* grabStatusName(int status) {
    switch (status) {
    case XCB_GRAB_STATUS_SUCCESS:
        return "taken";
    case XCB_GRAB_STATUS_ALREADY_GRABBED:
        return "held by another client";
    case XCB_GRAB_STATUS_INVALID_TIME:
        return "invalid time";
    case XCB_GRAB_STATUS_NOT_VIEWABLE:
        return "window not viewable";
    case XCB_GRAB_STATUS_FROZEN:
        return "frozen by another client";
    default:
        return "no reply";
    }
}

void logHold(const std::string& json) {
    log::write(log::Category::Input, json);
}

class Hold {
public:
    void shown(QWidget* window, const std::string& name) {
        std::erase_if(holders_, [&](const Holder& h) { return !h.window || h.window == window; });
        holders_.push_back({window, name});
        if (spans_ > 0) {
            spanHeld_ = true;
        }
        update();
    }

    void hiding(QWidget* window) {
        const auto before = holders_.size();
        std::erase_if(holders_, [&](const Holder& h) { return !h.window || h.window == window; });
        if (holders_.size() != before) {
            update();
        }
    }

    void spanBegin(bool holdNow) {
        ++spans_;
        if (holdNow) {
            spanHeld_ = true;
            update();
        }
    }

    void spanEnd() {
        if (--spans_ == 0) {
            spanHeld_ = false;
            update();
        }
    }

    HoldState state() const { return {held_, held_ ? window_ : std::string()}; }

private:
    struct Holder {
        QPointer<QWidget> window;
        std::string name;
    };

    // Puts the hold where it belongs now: on the window shown last, between windows of a span
    // on the unseen window, otherwise nowhere.
    void update() {
        std::erase_if(holders_, [](const Holder& h) { return !h.window; });
        std::string name;
        QWidget* widget = nullptr;
        if (!holders_.empty()) {
            widget = holders_.back().window;
            name = holders_.back().name;
        } else if (!(spans_ > 0 && spanHeld_)) {
            release();
            return;
        }
        if (held_ && widget == widget_ && name == window_) {
            return;
        }
        held_ = true;
        widget_ = widget;
        window_ = name;
        since_ = std::chrono::steady_clock::now();
        gaveUp_ = false;
        ++attempt_;
        logHold("{\"event\":\"hold\",\"window\":" + log::jsonString(name) + "}");
        grab();
    }

    xcb_connection_t* connection() const {
        auto* x11 =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        return x11 ? x11->connection() : nullptr;
    }

    xcb_window_t unseenWindow(xcb_connection_t* c) {
        if (unseen_ == 0) {
            const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
            unseen_ = xcb_generate_id(c);
            const std::uint32_t overrideRedirect = 1;
            xcb_create_window(c, 0, unseen_, screen->root, -1, -1, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                              XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
        }
        if (!unseenMapped_) {
            xcb_map_window(c, unseen_);
            unseenMapped_ = true;
        }
        return unseen_;
    }

    void hideUnseen(xcb_connection_t* c) {
        if (unseenMapped_) {
            xcb_unmap_window(c, unseen_);
            unseenMapped_ = false;
        }
    }

    // XWayland's grabs reach only the X clients of a Wayland session, not its native windows.
    bool underXWayland(xcb_connection_t* c) {
        if (xwayland_ < 0) {
            const char name[] = "XWAYLAND";
            auto* reply = xcb_query_extension_reply(
                c, xcb_query_extension(c, sizeof name - 1, name), nullptr);
            xwayland_ = reply && reply->present ? 1 : 0;
            std::free(reply);
        }
        return xwayland_ == 1;
    }

    void grab() {
        xcb_connection_t* c = connection();
        if (!c) {
            // Qt's offscreen platform in tests, or a display server that allows no grab.
            const QString platform = QGuiApplication::platformName();
            if (platform != "offscreen" && platform != "minimal" && !gaveUp_) {
                gaveUp_ = true;
                logHold("{\"event\":\"not held\",\"window\":" + log::jsonString(window_) +
                        ",\"reason\":\"the display has no grabs\"}");
            }
            return;
        }
        const xcb_window_t window = widget_ ? xcb_window_t(widget_->winId()) : unseenWindow(c);
        auto* keyboard =
            xcb_grab_keyboard_reply(c,
                                    xcb_grab_keyboard(c, 1, window, XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr);
        auto* pointer = xcb_grab_pointer_reply(
            c,
            xcb_grab_pointer(c, 1, window, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                             XCB_NONE, XCB_CURRENT_TIME),
            nullptr);
        const int keyboardStatus = keyboard ? keyboard->status : -1;
        const int pointerStatus = pointer ? pointer->status : -1;
        std::free(keyboard);
        std::free(pointer);
        const bool taken =
            keyboardStatus == XCB_GRAB_STATUS_SUCCESS && pointerStatus == XCB_GRAB_STATUS_SUCCESS;
        // A grab that is refused leaves the one before it in place: the unseen window keeps
        // the hold until the new window has it.
        if (widget_ && taken) {
            hideUnseen(c);
        }
        xcb_flush(c);
        if (taken) {
            logHold("{\"event\":\"grabbed\",\"window\":" + log::jsonString(window_) + "}");
            if (underXWayland(c)) {
                logHold("{\"event\":\"partial\",\"window\":" + log::jsonString(window_) +
                        ",\"reason\":\"under XWayland the hold covers X clients only\"}");
            }
            return;
        }
        if (std::chrono::steady_clock::now() - since_ < GiveUpAfter) {
            const int attempt = attempt_;
            QTimer::singleShot(RetryMs, qGuiApp, [this, attempt] {
                if (held_ && attempt == attempt_) {
                    grab();
                }
            });
            return;
        }
        if (!gaveUp_) {
            gaveUp_ = true;
            logHold("{\"event\":\"not held\",\"window\":" + log::jsonString(window_) +
                    ",\"keyboard\":" + log::jsonString(grabStatusName(keyboardStatus)) +
                    ",\"pointer\":" + log::jsonString(grabStatusName(pointerStatus)) + "}");
        }
    }

    void release() {
        if (!held_) {
            return;
        }
        held_ = false;
        widget_ = nullptr;
        window_.clear();
        ++attempt_;
        if (xcb_connection_t* c = connection()) {
            xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
            xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
            hideUnseen(c);
            xcb_flush(c);
        }
        logHold("{\"event\":\"release\"}");
    }

    std::vector<Holder> holders_;
    int spans_ = 0;
    bool spanHeld_ = false; // a window has held input during the spans that live now
    bool held_ = false;
    QPointer<QWidget> widget_; // the holding window; none between windows
    std::string window_;
    std::chrono::steady_clock::time_point since_;
    bool gaveUp_ = false;
    int attempt_ = 0;
    xcb_window_t unseen_ = 0;
    bool unseenMapped_ = false;
    int xwayland_ = -1; // not asked yet
};

Hold& hold() {
    static Hold* instance = new Hold; // outlives the application's last window
    return *instance;
}

} // namespace

void holderShown(QWidget* window, const std::string& name) {
    hold().shown(window, name);
}
void holderHiding(QWidget* window) {
    hold().hiding(window);
}
void holdSpanBegin(bool holdNow) {
    hold().spanBegin(holdNow);
}
void holdSpanEnd() {
    hold().spanEnd();
}
HoldState holdState() {
    return hold().state();
}

} // namespace platform::detail

namespace platform {

InputHoldSpan::InputHoldSpan(bool holdNow) {
    detail::holdSpanBegin(holdNow);
}
InputHoldSpan::~InputHoldSpan() {
    detail::holdSpanEnd();
}

} // namespace platform

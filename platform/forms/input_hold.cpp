#include "platform/forms/input_hold.h"

#include "platform/forms/form.h"
#include "platform/forms/guard_client.h"
#include "platform/forms/screen_lock.h"
#include "platform/forms/x11_connection.h"
#include "platform/lock/x11_lock.h"

#include "platform/system/log.h"
#include "platform/system/runtime.h"
#include "platform/system/runtime_internal.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

// Under the guard of a protected run the grabs are the guard's, and the hold only tells it which
// window input goes to. Otherwise a hold is a keyboard grab and a pointer grab of the whole X
// display, both taken by this client with owner events: input over the program's own windows
// reaches them as usual, input anywhere else comes to the holding window and goes no further, so no
// other window of the desktop can be reached or typed into. Between two holding windows of a span
// the grabs sit on the lock's cover (or a window of our own that is never seen), so there is no
// moment in which they lapse. A refused grab is asked for again for as long as the hold is wanted,
// and a granted one is taken anew now and then, so that it never slips for long.

namespace platform::detail {
namespace {

// How often a hold that is refused is asked for again, and how often one that is held is taken
// anew to be sure of it (a toolkit's pop-up that lets go of its own grab lets go of ours).
constexpr int RetryMs = 100;
constexpr int RecheckMs = 250;
// A window that has just been mapped may not be viewable yet: only a refusal that lasts this long
// is logged. Another client's grab is logged at once.
constexpr auto QuietFor = std::chrono::seconds(1);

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
        if (window == widget_) {
            allowTyping(); // a form hidden while it could not take text gets its boxes back
        }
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

    void unmapped(std::uint32_t window) {
        if (held_ && window == grabWindow_) {
            keyboardOurs_ = false;
            grabbed_ = false;
            grab();
        }
    }

    void keep() {
        if (!held_) {
            return;
        }
        grab();
        if (lockHolds()) {
            keepFocus();
        }
    }

    HoldState state() const { return {held_, held_ ? window_ : std::string()}; }

private:
    struct Holder {
        QPointer<QWidget> window;
        std::string name;
    };

    // Puts the hold where it belongs now: on the window shown last, between windows of a span
    // on a window of the lock (or one of its own that is never seen), otherwise nowhere.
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
        if (widget_ != widget) {
            allowTyping();
        }
        held_ = true;
        widget_ = widget;
        window_ = name;
        since_ = std::chrono::steady_clock::now();
        grabbed_ = false;
        logHold("{\"event\":\"hold\",\"window\":" + log::jsonString(name) + "}");
        if (!timer_) {
            timer_ = new QTimer(qGuiApp);
            QObject::connect(timer_, &QTimer::timeout, [this] { keep(); });
        }
        grab();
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

    xcb_window_t target(xcb_connection_t* c) {
        if (widget_) {
            return xcb_window_t(widget_->winId());
        }
        if (const std::uint32_t gap = lockGapWindow()) {
            return gap;
        }
        return unseenWindow(c);
    }

    // Asks for the grabs, or makes sure of them; the hold is asked for again until the X server
    // grants it, for as long as it is wanted. Each refusal is logged once.
    void grab() {
        xcb_connection_t* c = connection();
        if (!c) {
            // Qt's offscreen platform in tests, or a display server that allows no grabs: there is
            // nothing to hold, and typing is not kept from the program's windows.
            const QString platform = QGuiApplication::platformName();
            if (platform != "offscreen" && platform != "minimal" && !refusal_) {
                refusal_ = {-1, -1};
                logHold("{\"event\":\"not held\",\"window\":" + log::jsonString(window_) +
                        ",\"reason\":\"the display has no grabs\"}");
            }
            keyboardOurs_ = true;
            return;
        }
        const xcb_window_t window = target(c);
        x11::GrabResult result;
        if (guarded()) {
            // Under a guard the grabs are the guard's, from its start to the right password, and
            // what they catch is passed on to the window named here.
            guardInput(window);
            const int status =
                guardHolds() ? XCB_GRAB_STATUS_SUCCESS : XCB_GRAB_STATUS_ALREADY_GRABBED;
            result = {status, status};
        } else {
            result = x11::grabInput(c, window);
        }
        // A grab that is refused leaves the one before it in place: the window between keeps the
        // hold until the new window has it. Only another client's grab takes the keyboard away.
        if (result.keyboard == XCB_GRAB_STATUS_SUCCESS) {
            keyboardOurs_ = true;
        } else if (x11::heldElsewhere(result.keyboard) || result.keyboard < 0) {
            keyboardOurs_ = false;
        }
        if (result.taken()) {
            grabWindow_ = window;
            if (widget_) {
                hideUnseen(c);
            }
        }
        xcb_flush(c);
        if (result.taken()) {
            refusal_.reset();
            if (!grabbed_) {
                grabbed_ = true;
                if (lockHolds()) {
                    keepFocus();
                }
                logHold("{\"event\":\"grabbed\",\"window\":" + log::jsonString(window_) + "}");
                if (underXWayland(c)) {
                    logHold("{\"event\":\"partial\",\"window\":" + log::jsonString(window_) +
                            ",\"reason\":\"under XWayland the hold covers X clients only\"}");
                }
            }
        } else {
            grabbed_ = false;
            const std::pair<int, int> refusal{result.keyboard, result.pointer};
            const bool elsewhere =
                x11::heldElsewhere(result.keyboard) || x11::heldElsewhere(result.pointer);
            if (refusal_ != refusal &&
                (elsewhere || std::chrono::steady_clock::now() - since_ >= QuietFor)) {
                refusal_ = refusal;
                logHold("{\"event\":\"not held\",\"window\":" + log::jsonString(window_) +
                        ",\"keyboard\":" + log::jsonString(x11::grabStatusName(result.keyboard)) +
                        ",\"pointer\":" + log::jsonString(x11::grabStatusName(result.pointer)) +
                        "}");
            }
        }
        timer_->start(result.taken() ? RecheckMs : RetryMs);
        if (keyboardOurs_) {
            allowTyping();
        } else {
            keepFromTyping();
        }
    }

    // Typed text goes to the window that holds input only while the keyboard is the program's:
    // before, its text boxes take none, so that nothing is typed into them that another client
    // could read as well.
    void keepFromTyping() {
        if (!widget_ || !typingHeld_.empty()) {
            return;
        }
        for (QLineEdit* box : widget_->findChildren<QLineEdit*>()) {
            if (box->isEnabled()) {
                box->setEnabled(false);
                typingHeld_.emplace_back(box);
            }
        }
        if (!typingHeld_.empty()) {
            logHold("{\"event\":\"typing\",\"window\":" + log::jsonString(window_) +
                    ",\"allowed\":false}");
        }
    }

    void allowTyping() {
        if (typingHeld_.empty()) {
            return;
        }
        QLineEdit* first = nullptr;
        for (const QPointer<QLineEdit>& box : typingHeld_) {
            if (box) {
                box->setEnabled(true);
                first = first ? first : box.data();
            }
        }
        typingHeld_.clear();
        // Its first box had the focus before it was turned off (the prompt's only one does).
        if (first && widget_) {
            first->setFocus();
        }
        logHold("{\"event\":\"typing\",\"window\":" + log::jsonString(window_) +
                ",\"allowed\":true}");
    }

    // The program's windows stand outside the window manager under the lock: nobody else gives
    // them the keyboard's focus, and another client may take it away. Keys under the grab still
    // come to the program, but it would not know which of its windows they are for. The focus is
    // set with the server's current time: Qt's own request carries the last time it saw, which may
    // lie before another client's change of focus and then counts for nothing.
    void keepFocus() {
        xcb_connection_t* c = connection();
        QWidget* window = QApplication::activeModalWidget();
        if (!window) {
            window = widget_;
        }
        if (!c || !window || !window->isVisible() || !window->windowHandle()) {
            return;
        }
        auto* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const xcb_window_t focused = focus ? focus->focus : 0;
        std::free(focus);
        if (!x11::madeBy(c, focused)) {
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, xcb_window_t(window->winId()),
                                XCB_CURRENT_TIME);
            xcb_flush(c);
        }
    }

    void release() {
        allowTyping();
        if (!held_) {
            return;
        }
        held_ = false;
        widget_ = nullptr;
        window_.clear();
        grabbed_ = false;
        grabWindow_ = 0;
        if (timer_) {
            timer_->stop();
        }
        if (xcb_connection_t* c = connection()) {
            if (guarded()) {
                guardInput(0);
            }
            x11::releaseInput(c);
            hideUnseen(c);
            xcb_flush(c);
        }
        logHold("{\"event\":\"release\"}");
    }

    std::vector<Holder> holders_;
    int spans_ = 0;
    bool spanHeld_ = false;    // a window has held input during the spans that live now
    bool held_ = false;        // the hold is wanted
    QPointer<QWidget> widget_; // the holding window; none between windows
    std::string window_;
    std::chrono::steady_clock::time_point since_;
    bool grabbed_ = false;      // the X server has granted both grabs for the holding window
    bool keyboardOurs_ = false; // the keyboard is grabbed by the program, on whichever window
    xcb_window_t grabWindow_ = 0;
    // The refusal logged last: one that goes on, from window to window, is logged once.
    std::optional<std::pair<int, int>> refusal_;
    std::vector<QPointer<QLineEdit>> typingHeld_;
    QTimer* timer_ = nullptr;
    xcb_window_t unseen_ = 0;
    bool unseenMapped_ = false;
    int xwayland_ = -1; // not asked yet
};

Hold& hold() {
    static Hold* instance = [] {
        auto* h = new Hold; // outlives the application's last window
        // The guard's grabs taken or lost, or the guard gone: the hold looks again at once.
        onGuardChange([h] { h->keep(); });
        return h;
    }();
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
void holderUnmapped(std::uint32_t window) {
    hold().unmapped(window);
}
void keepHold() {
    hold().keep();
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

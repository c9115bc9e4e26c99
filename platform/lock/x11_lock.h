#pragma once

// The part of a screen lock that is X11 alone, with no toolkit: black covers over every screen of
// the display, kept mapped, at their screen's size and above every other client's windows; the
// grabs of the keyboard and the pointer; the server's own screen saver switched off. Any process
// with a connection to the display can hold these, the program or a small one that guards it: its
// owner hands it the connection's events and calls keep() now and then. Platform code only.

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace platform::x11 {

// What the server answered to a grab of the keyboard and to one of the pointer: an
// XCB_GRAB_STATUS_ value, or -1 when no answer came.
struct GrabResult {
    int keyboard = -1;
    int pointer = -1;
    bool taken() const {
        return keyboard == XCB_GRAB_STATUS_SUCCESS && pointer == XCB_GRAB_STATUS_SUCCESS;
    }
};

// Whether a status says that another client holds the device.
bool heldElsewhere(int status);
const char* grabStatusName(int status);

// Grabs the keyboard and the pointer for `window`, with owner events: input meant for the grabbing
// client's own windows reaches them as usual, everything else comes to `window` and goes no
// further. Taking them again for the window that holds them changes nothing and raises no event,
// so a holder may call this now and then to be sure that it still holds them. A refused grab
// leaves the one before it in place.
GrabResult grabInput(xcb_connection_t* c, xcb_window_t window);
// The same without owner events: every key and the pointer's `pointerEvents` come to `window`,
// wherever they happen, as a guard that passes them on to another client wants them.
GrabResult grabAllInput(xcb_connection_t* c, xcb_window_t window, std::uint16_t pointerEvents);
void releaseInput(xcb_connection_t* c);

// Whether a window was made by this connection.
bool madeBy(xcb_connection_t* c, xcb_window_t window);

// One black window over each screen of the display, with no border and out of the window
// manager's reach. The covers stay mapped, at their screen's size, and above every window of other
// clients; the lock's own windows (by default every window this connection made) stay above them
// in their order. They take no input of their own: under a grab, what happens over them goes to
// the grabbing window.
class Covers {
public:
    explicit Covers(xcb_connection_t* c, std::function<bool(xcb_window_t)> own = {});
    ~Covers();
    Covers(const Covers&) = delete;
    Covers& operator=(const Covers&) = delete;

    int count() const { return int(screens_.size()); }
    // The cover of the first screen, viewable for as long as the covers are.
    xcb_window_t first() const;
    bool isCover(xcb_window_t window) const;

    // Looks at an event of the connection. Returns true when only the covers asked for it, so that
    // it goes no further. Afterwards due() tells whether keep() should run soon.
    bool handle(const xcb_generic_event_t* event);
    bool due() const { return due_; }

    // Puts right whatever another client changed: maps again a cover that was unmapped, makes a
    // new one for one that was destroyed, fits each to its screen, and brings them back above every
    // other client's window with the own windows above them. Cheap when all is well.
    void keep();

    // A window of the lock's own (not a cover) has been unmapped, by the lock's owner or by another
    // client: the owner maps it again if it should still show.
    std::function<void(xcb_window_t)> onOwnUnmapped;
    // Another client moved a window of the lock's own into a window of its own, where it shows
    // only what that one lets it: the owner puts it back onto `root` where it belongs. A cover
    // is put back by the covers themselves.
    std::function<void(xcb_window_t window, xcb_window_t root)> onOwnReparented;
    // Something was put right: "on top" (with the other client's window that was above), "mapped
    // again", "made again" or "put back" (with the cover).
    std::function<void(const char* what, xcb_window_t window)> onRepair;

private:
    struct Screen {
        xcb_window_t root = 0;
        xcb_visualid_t visual = 0;
        std::uint32_t black = 0;
        std::uint32_t rootMaskBefore = 0; // what this connection selected on the root before
        xcb_window_t cover = 0;
    };

    void makeCover(Screen& screen);
    void putBack(xcb_window_t cover, xcb_window_t root);
    void watchRoot(Screen& screen);
    void keepScreen(Screen& screen);
    const Screen* screenOfRoot(xcb_window_t root) const;

    xcb_connection_t* c_;
    std::function<bool(xcb_window_t)> own_;
    std::vector<Screen> screens_;
    bool due_ = false;
};

// The server's own screen saver, switched off while one lives (an active one is ended), and put
// back as it was when it goes. Monitor power saving (DPMS) is left alone.
class ServerSaverOff {
public:
    explicit ServerSaverOff(xcb_connection_t* c);
    ~ServerSaverOff();
    ServerSaverOff(const ServerSaverOff&) = delete;
    ServerSaverOff& operator=(const ServerSaverOff&) = delete;

    // Goes on over a new connection to the same display (the one before was lost): switches the
    // saver off there too, and puts back, in the end, what was there before the first.
    void moveTo(xcb_connection_t* c);

private:
    struct Settings {
        std::int16_t timeout = 0;
        std::int16_t interval = 0;
        std::uint8_t preferBlanking = 0;
        std::uint8_t allowExposures = 0;
    };
    xcb_connection_t* c_;
    std::optional<Settings> before_;
};

} // namespace platform::x11

// A second X client that does what programs behind the saver do, and says what it met:
//   try             grabs the keyboard and the pointer once, lets go, and prints what the server
//                   said ("keyboard=taken pointer=already-grabbed");
//   hold SECONDS    keeps the keyboard for that long, as a busy menu of another program would;
//   menu SECONDS    the same, then lets go and keeps the keyboard's focus on a window of its own,
//                   as a menu that closes leaves it; prints "keyboard=taken", "released", and
//                   "key N" for every key that reaches it, until it is ended;
//   desk            a window over the whole screen, as a user's open documents: prints
//                   "window ID" first, then "visibility unobscured|partial|covered" whenever what
//                   shows of it changes;
//   popup           a window of its own that comes on top of everything, twice (as a
//                   notification does): prints "covered MS" each time the saver's windows have
//                   covered it again, "uncovered" when that takes more than five seconds;
//   loop            grabs the keyboard and the pointer again and again, as fast as the server
//                   answers, until it is ended, letting go at once of whatever it got: prints
//                   "looping" once it has tried, "keyboard taken at try N" (and the same for the
//                   pointer) the first time each was got, and at the end
//                   "tries N keyboard=K pointer=P", how often each was got.
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

volatile sig_atomic_t ended = 0;

void end(int) {
    ended = 1;
}

const char* name(int status) {
    switch (status) {
    case XCB_GRAB_STATUS_SUCCESS:
        return "taken";
    case XCB_GRAB_STATUS_ALREADY_GRABBED:
        return "already-grabbed";
    case XCB_GRAB_STATUS_FROZEN:
        return "frozen";
    case XCB_GRAB_STATUS_NOT_VIEWABLE:
        return "not-viewable";
    default:
        return "other";
    }
}

int grabKeyboard(xcb_connection_t* c, xcb_window_t window) {
    auto* reply = xcb_grab_keyboard_reply(
        c,
        xcb_grab_keyboard(c, 0, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const int status = reply ? reply->status : -1;
    std::free(reply);
    return status;
}

int grabPointer(xcb_connection_t* c, xcb_window_t root) {
    auto* reply = xcb_grab_pointer_reply(c,
                                         xcb_grab_pointer(c, 0, root, XCB_EVENT_MASK_BUTTON_PRESS,
                                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                                          XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                         nullptr);
    const int status = reply ? reply->status : -1;
    std::free(reply);
    return status;
}

// A window of a colour; override-redirect ones stand outside the window manager.
xcb_window_t makeWindow(xcb_connection_t* c, const xcb_screen_t* screen, int x, int y, int width,
                        int height, std::uint32_t colour, bool overrideRedirect,
                        std::uint32_t events) {
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {colour, overrideRedirect ? 1u : 0u, events};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, std::int16_t(x),
                      std::int16_t(y), std::uint16_t(width), std::uint16_t(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, window);
    xcb_flush(c);
    return window;
}

// Waits up to `ms` for an event; null when none came or the probe was ended.
xcb_generic_event_t* nextEvent(xcb_connection_t* c, int ms) {
    if (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
        return e;
    }
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    if (ended || poll(&fd, 1, ms) <= 0) {
        return nullptr;
    }
    return xcb_poll_for_event(c);
}

long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int menu(xcb_connection_t* c, const xcb_screen_t* screen, double seconds) {
    const xcb_window_t window =
        makeWindow(c, screen, 0, 0, 40, 40, 0x00ff00, true, XCB_EVENT_MASK_KEY_PRESS);
    int status = -1;
    for (int i = 0; i < 100 && status != XCB_GRAB_STATUS_SUCCESS; ++i) {
        status = grabKeyboard(c, window); // the window may take a moment to be viewable
        if (status != XCB_GRAB_STATUS_SUCCESS) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::printf("keyboard=%s\n", name(status));
    std::fflush(stdout);
    const long long release = nowMs() + (long long)(seconds * 1000);
    bool released = false;
    while (!ended) {
        if (!released && nowMs() >= release) {
            xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
            xcb_flush(c);
            released = true;
            std::printf("released\n");
            std::fflush(stdout);
        }
        if (xcb_generic_event_t* e = nextEvent(c, 20)) {
            if ((e->response_type & 0x7f) == XCB_KEY_PRESS) {
                std::printf("key %d\n", reinterpret_cast<xcb_key_press_event_t*>(e)->detail);
                std::fflush(stdout);
            }
            std::free(e);
        }
    }
    return 0;
}

int desk(xcb_connection_t* c, const xcb_screen_t* screen) {
    const xcb_window_t window =
        makeWindow(c, screen, 0, 0, screen->width_in_pixels, screen->height_in_pixels, 0x00ff00,
                   false, XCB_EVENT_MASK_VISIBILITY_CHANGE);
    std::printf("window %u\n", window);
    std::fflush(stdout);
    while (!ended) {
        if (xcb_generic_event_t* e = nextEvent(c, 100)) {
            if ((e->response_type & 0x7f) == XCB_VISIBILITY_NOTIFY) {
                const int state = reinterpret_cast<xcb_visibility_notify_event_t*>(e)->state;
                std::printf("visibility %s\n", state == XCB_VISIBILITY_UNOBSCURED ? "unobscured"
                                               : state == XCB_VISIBILITY_PARTIALLY_OBSCURED
                                                   ? "partial"
                                                   : "covered");
                std::fflush(stdout);
            }
            std::free(e);
        }
    }
    return 0;
}

// Waits until the window is fully obscured; the time it took, or -1.
long long waitCovered(xcb_connection_t* c) {
    const long long start = nowMs();
    while (!ended && nowMs() - start < 5000) {
        if (xcb_generic_event_t* e = nextEvent(c, 50)) {
            const bool covered = (e->response_type & 0x7f) == XCB_VISIBILITY_NOTIFY &&
                                 reinterpret_cast<xcb_visibility_notify_event_t*>(e)->state ==
                                     XCB_VISIBILITY_FULLY_OBSCURED;
            std::free(e);
            if (covered) {
                return nowMs() - start;
            }
        }
    }
    return -1;
}

int popup(xcb_connection_t* c, const xcb_screen_t* screen) {
    const xcb_window_t window =
        makeWindow(c, screen, 100, 100, 300, 200, 0xffff00, true, XCB_EVENT_MASK_VISIBILITY_CHANGE);
    for (int time = 0; time < 2; ++time) {
        if (time > 0) {
            const std::uint32_t top = XCB_STACK_MODE_ABOVE;
            xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &top);
            xcb_flush(c);
        }
        const long long ms = waitCovered(c);
        if (ms < 0) {
            std::printf("uncovered\n");
            return 1;
        }
        std::printf("covered %lld\n", ms);
        std::fflush(stdout);
    }
    return 0;
}

int loop(xcb_connection_t* c, xcb_window_t root) {
    long long tries = 0, keyboards = 0, pointers = 0;
    while (!ended) {
        ++tries;
        const bool keyboard = grabKeyboard(c, root) == XCB_GRAB_STATUS_SUCCESS;
        const bool pointer = grabPointer(c, root) == XCB_GRAB_STATUS_SUCCESS;
        if (keyboard) {
            xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
            if (keyboards++ == 0) {
                std::printf("keyboard taken at try %lld\n", tries);
            }
        }
        if (pointer) {
            xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
            if (pointers++ == 0) {
                std::printf("pointer taken at try %lld\n", tries);
            }
        }
        if (keyboard || pointer) {
            xcb_flush(c);
        }
        if (tries == 1) {
            std::printf("looping\n");
        }
        if (tries == 1 || keyboard || pointer) {
            std::fflush(stdout);
        }
    }
    std::printf("tries %lld keyboard=%lld pointer=%lld\n", tries, keyboards, pointers);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "try" && mode != "desk" && mode != "popup" && mode != "loop" &&
        !((mode == "hold" || mode == "menu") && argc == 3)) {
        std::fprintf(stderr,
                     "usage: grab_probe try | hold SECONDS | menu SECONDS | desk | popup | loop\n");
        return 64;
    }
    signal(SIGTERM, end);
    signal(SIGINT, end);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "grab_probe: no display\n");
        return 69;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t root = screen->root;
    if (mode == "try") {
        const int keyboard = grabKeyboard(c, root);
        const int pointer = grabPointer(c, root);
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
        xcb_flush(c);
        std::printf("keyboard=%s pointer=%s\n", name(keyboard), name(pointer));
        xcb_disconnect(c);
        return 0;
    }
    if (mode == "menu" || mode == "desk" || mode == "popup" || mode == "loop") {
        const int status = mode == "menu"    ? menu(c, screen, std::atof(argv[2]))
                           : mode == "desk"  ? desk(c, screen)
                           : mode == "popup" ? popup(c, screen)
                                             : loop(c, root);
        xcb_disconnect(c);
        return status;
    }
    const int keyboard = grabKeyboard(c, root);
    std::printf("keyboard=%s\n", name(keyboard));
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(argv[2])));
    xcb_disconnect(c);
    return keyboard == XCB_GRAB_STATUS_SUCCESS ? 0 : 1;
}

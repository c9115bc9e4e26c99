// A second X client that tries what a program behind the saver would: take the keyboard and the
// pointer. "try" grabs once, lets go, and prints what the server said; "hold SECONDS" keeps the
// keyboard for that long, as a busy menu of another program would.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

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

int grabKeyboard(xcb_connection_t* c, xcb_window_t root) {
    auto* reply = xcb_grab_keyboard_reply(
        c,
        xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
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

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "try" && !(mode == "hold" && argc == 3)) {
        std::fprintf(stderr, "usage: grab_probe try | hold SECONDS\n");
        return 64;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "grab_probe: no display\n");
        return 69;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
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
    const int keyboard = grabKeyboard(c, root);
    std::printf("keyboard=%s\n", name(keyboard));
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(argv[2])));
    xcb_disconnect(c);
    return keyboard == XCB_GRAB_STATUS_SUCCESS ? 0 : 1;
}

/*
 * Grabs the keyboard and the pointer, keeps a black window over the X screens, and holds the
 * server's screen saver off while an object lives. Covers works in two steps: handle() reads
 * events, mends an unmapped or reparented cover at once and marks other changes in due_; keep()
 * then asks the server for the real state and repairs size, mapping and stacking. The caller has
 * to feed events to handle() and call keep() when work is due. The event mask found on a root is
 * kept per screen, because the connection may have other users whose selection must survive.
 */
#include "platform/lock/x11_lock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform::x11 {
namespace {

// xcb hands out replies from malloc, so they go back through free and not delete.
struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, Free>;

// The first bit reports the root's children, the second the root itself, whose configure event
// tells of a new screen size.
constexpr std::uint32_t rootEvents =
    XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

} // namespace

// Both statuses mean that another client's grab stands in the way. The other failures, such as a
// window not viewable, have other causes and give false.
bool heldElsewhere(int status) {
    return status == XCB_GRAB_STATUS_ALREADY_GRABBED || status == XCB_GRAB_STATUS_FROZEN;
}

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

namespace {

// Both requests go out before either reply is read, which costs one round trip instead of two. The
// grabs are independent: one may succeed while the other fails, and nothing is released then, so
// the caller must look at both fields. A missing reply leaves its field at the default of
// GrabResult.
GrabResult grab(xcb_connection_t* c, xcb_window_t window, std::uint8_t ownerEvents,
                std::uint16_t pointerEvents) {
    const auto keyboard = xcb_grab_keyboard(c, ownerEvents, window, XCB_CURRENT_TIME,
                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    const auto pointer =
        xcb_grab_pointer(c, ownerEvents, window, pointerEvents, XCB_GRAB_MODE_ASYNC,
                         XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME);
    GrabResult result;
    if (Reply<xcb_grab_keyboard_reply_t> r{xcb_grab_keyboard_reply(c, keyboard, nullptr)}) {
        result.keyboard = r->status;
    }
    if (Reply<xcb_grab_pointer_reply_t> r{xcb_grab_pointer_reply(c, pointer, nullptr)}) {
        result.pointer = r->status;
    }
    return result;
}

} // namespace

// With owner events on, input for this client's own windows reaches them as usual; the pointer
// mask of 0 asks for no pointer events on the grab window itself.
GrabResult grabInput(xcb_connection_t* c, xcb_window_t window) {
    return grab(c, window, 1, 0);
}

// With owner events off, all keys are reported to the given window, and the pointer events chosen
// by the mask too, even over another window of this client.
GrabResult grabAllInput(xcb_connection_t* c, xcb_window_t window, std::uint16_t pointerEvents) {
    return grab(c, window, 0, pointerEvents);
}

void releaseInput(xcb_connection_t* c) {
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    xcb_flush(c);
}

// The server gives a connection a base and a mask, and the ids it makes differ only in the mask's
// bits. With base 0x400000 and mask 0x1fffff, window 0x400007 reduces to 0x400000 and matches,
// while 0x600007 reduces to 0x600000 and does not.
bool madeBy(xcb_connection_t* c, xcb_window_t window) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    return (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

// own decides which windows belong above the covers; without it, those made on this connection do.
// That default is true of the covers as well, which is why keepScreen() tests isCover() beside it.
Covers::Covers(xcb_connection_t* c, std::function<bool(xcb_window_t)> own)
    : c_(c), own_(std::move(own)) {
    if (!own_) {
        own_ = [c](xcb_window_t window) { return madeBy(c, window); };
    }
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it)) {
        Screen screen;
        screen.root = it.data->root;
        screen.visual = it.data->root_visual;
        screen.black = it.data->black_pixel;
        if (Reply<xcb_get_window_attributes_reply_t> a{xcb_get_window_attributes_reply(
                c, xcb_get_window_attributes(c, screen.root), nullptr)}) {
            // Must be read before watchRoot() adds its bits: the destructor restores this mask,
            // and handle() uses it to decide whether others still want an event.
            screen.rootMaskBefore = a->your_event_mask;
        }
        watchRoot(screen);
        makeCover(screen);
        screens_.push_back(screen);
    }
    xcb_flush(c);
}

Covers::~Covers() {
    for (const Screen& screen : screens_) {
        const std::uint32_t mask = screen.rootMaskBefore;
        xcb_change_window_attributes(c_, screen.root, XCB_CW_EVENT_MASK, &mask);
        xcb_destroy_window(c_, screen.cover);
    }
    xcb_flush(c_);
}

xcb_window_t Covers::first() const {
    return screens_.empty() ? 0 : screens_.front().cover;
}

bool Covers::isCover(xcb_window_t window) const {
    return std::any_of(screens_.begin(), screens_.end(),
                       [&](const Screen& s) { return s.cover == window; });
}

const Covers::Screen* Covers::screenOfRoot(xcb_window_t root) const {
    for (const Screen& s : screens_) {
        if (s.root == root) {
            return &s;
        }
    }
    return nullptr;
}

// The changes of the root's children: windows mapped, raised, unmapped or destroyed anywhere.
void Covers::watchRoot(Screen& screen) {
    // A change replaces this client's whole mask on the root, so the earlier bits have to be sent
    // along or the connection's other users would lose their events.
    const std::uint32_t mask = screen.rootMaskBefore | rootEvents;
    xcb_change_window_attributes(c_, screen.root, XCB_CW_EVENT_MASK, &mask);
}

void Covers::makeCover(Screen& screen) {
    // Without a geometry reply the cover starts at 1 by 1, and a later keepScreen() stretches it
    // to the root.
    std::uint16_t width = 1;
    std::uint16_t height = 1;
    if (Reply<xcb_get_geometry_reply_t> g{
            xcb_get_geometry_reply(c_, xcb_get_geometry(c_, screen.root), nullptr)}) {
        width = g->width;
        height = g->height;
    }
    screen.cover = xcb_generate_id(c_);
    // In the order of their bits: background, override-redirect, events.
    const std::uint32_t values[] = {screen.black, 1, XCB_EVENT_MASK_VISIBILITY_CHANGE};
    // Override-redirect keeps a window manager from intercepting the map or framing the window.
    // The visibility event tells handle() when something may have come in front.
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, screen.cover, screen.root, 0, 0, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen.visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    static const char name[] = "ssnuvok lock";
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, screen.cover, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                        8, sizeof name - 1, name);
    xcb_map_window(c_, screen.cover);
}

// The map is for a cover that was unmapped under its other parent. When keepScreen() calls this,
// due_ is set again after keep() cleared it, which asks for one more pass.
void Covers::putBack(xcb_window_t cover, xcb_window_t root) {
    xcb_reparent_window(c_, cover, root, 0, 0);
    xcb_map_window(c_, cover);
    xcb_flush(c_);
    due_ = true; // its size and its place in the stack, with the next keep()
    if (onRepair) {
        onRepair("put back", cover);
    }
}

// Returns true when the event concerned the covers alone and the caller need not pass it on. A
// false result does not mean that nothing was noted: due_ may be set all the same.
bool Covers::handle(const xcb_generic_event_t* event) {
    const auto swallowed = [&](xcb_window_t root) {
        const Screen* screen = screenOfRoot(root);
        if (!screen) {
            return false;
        }
        due_ = true;
        // What the connection's other users selected on the root they still get.
        return !(screen->rootMaskBefore & XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    };
    // The top bit marks an event sent by a client with SendEvent; it is cleared so that the type
    // compares equal.
    switch (event->response_type & 0x7f) {
    case XCB_VISIBILITY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_visibility_notify_event_t*>(event);
        if (!isCover(e->window)) {
            return false;
        }
        due_ = true;
        return true;
    }
    case XCB_MAP_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        // event is the window the selection was made on. Where it equals window, the report comes
        // from a window's own selection and not from a root watching its children.
        return e->event != e->window && swallowed(e->event);
    }
    case XCB_UNMAP_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
        // The root is checked here already, because the repairs below act before swallowed() would
        // look it up.
        if (e->event == e->window || !screenOfRoot(e->event)) {
            return false;
        }
        if (isCover(e->window)) {
            // At once: nothing may show through for longer than it takes.
            xcb_map_window(c_, e->window);
            xcb_flush(c_);
            if (onRepair) {
                onRepair("mapped again", e->window);
            }
        } else if (own_(e->window) && onOwnUnmapped) {
            onOwnUnmapped(e->window);
        }
        return swallowed(e->event);
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        if (e->event == e->window) {
            if (screenOfRoot(e->window)) {
                due_ = true; // the screen has a new size
            }
            return false;
        }
        return swallowed(e->event);
    }
    case XCB_CIRCULATE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_circulate_notify_event_t*>(event);
        return e->event != e->window && swallowed(e->event);
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        return e->event != e->window && swallowed(e->event);
    }
    case XCB_REPARENT_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
        // A parent equal to the root means that the window has arrived there, as after the
        // reparent in putBack(); acting on that would answer our own repair.
        if (e->event == e->window || e->parent == e->event || !screenOfRoot(e->event)) {
            return false;
        }
        // Taken off the root into another client's window: at once back where it belongs.
        if (isCover(e->window)) {
            putBack(e->window, e->event);
        } else if (own_(e->window) && onOwnReparented) {
            onOwnReparented(e->window, e->event);
        }
        return swallowed(e->event);
    }
    case XCB_GRAVITY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_gravity_notify_event_t*>(event);
        return e->event != e->window && swallowed(e->event);
    }
    case XCB_CREATE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(event);
        // This event has no separate event field: the parent is the window on which it was
        // selected.
        return swallowed(e->parent);
    }
    default:
        return false;
    }
}

void Covers::keep() {
    // Cleared before the work, since putBack() may set it during the loop and a later clear would
    // lose that.
    due_ = false;
    for (Screen& screen : screens_) {
        keepScreen(screen);
    }
    xcb_flush(c_);
}

void Covers::keepScreen(Screen& screen) {
    // The five requests are sent together and then answered in one round trip. Their replies are
    // all taken before the first return, so none stays behind in the connection's queue.
    const auto rootAttributes = xcb_get_window_attributes(c_, screen.root);
    const auto rootGeometry = xcb_get_geometry(c_, screen.root);
    const auto coverAttributes = xcb_get_window_attributes(c_, screen.cover);
    const auto coverGeometry = xcb_get_geometry(c_, screen.cover);
    const auto tree = xcb_query_tree(c_, screen.root);

    // Another user of the connection may have set the root's events anew.
    if (Reply<xcb_get_window_attributes_reply_t> a{
            xcb_get_window_attributes_reply(c_, rootAttributes, nullptr)}) {
        if ((a->your_event_mask & rootEvents) != rootEvents) {
            // The mask found now becomes the one to restore, and watchRoot() adds the missing bits
            // to it.
            screen.rootMaskBefore = a->your_event_mask;
            watchRoot(screen);
        }
    }
    Reply<xcb_get_geometry_reply_t> root{xcb_get_geometry_reply(c_, rootGeometry, nullptr)};
    Reply<xcb_get_window_attributes_reply_t> cover{
        xcb_get_window_attributes_reply(c_, coverAttributes, nullptr)};
    Reply<xcb_get_geometry_reply_t> place{xcb_get_geometry_reply(c_, coverGeometry, nullptr)};
    Reply<xcb_query_tree_reply_t> children{xcb_query_tree_reply(c_, tree, nullptr)};
    if (!cover) {
        // Destroyed by another client.
        makeCover(screen);
        if (onRepair) {
            onRepair("made again", screen.cover);
        }
        return; // a new window is mapped on top of all
    }
    if (cover->map_state == XCB_MAP_STATE_UNMAPPED) {
        xcb_map_window(c_, screen.cover);
        if (onRepair) {
            onRepair("mapped again", screen.cover);
        }
    }
    if (root && place &&
        (place->x != 0 || place->y != 0 || place->width != root->width ||
         place->height != root->height || place->border_width != 0)) {
        const std::uint32_t values[] = {0, 0, root->width, root->height, 0};
        xcb_configure_window(c_, screen.cover,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_BORDER_WIDTH,
                             values);
    }
    if (!children) {
        return;
    }
    const xcb_window_t* list = xcb_query_tree_children(children.get());
    const int n = xcb_query_tree_children_length(children.get());
    // The tree lists children from bottom to top, so a later place in the list is a higher place
    // in the stack.
    const auto at = std::find(list, list + n, screen.cover);
    // The cover exists but is no child of the root: another client holds it. The list says nothing
    // of its place, so the stacking waits for the next pass.
    if (at == list + n) {
        putBack(screen.cover, screen.root);
        return;
    }
    // Whose windows show where they should not: another client's above the cover, or one of the
    // lock's own beneath it. Only a viewable window counts; their states are asked for at once.
    struct Asked {
        xcb_window_t window;
        bool above;
        xcb_get_window_attributes_cookie_t cookie;
    };
    std::vector<Asked> asked;
    for (const xcb_window_t* w = list; w != list + n; ++w) {
        if (*w == screen.cover) {
            continue;
        }
        const bool above = w > at;
        const bool own = own_(*w) && !isCover(*w);
        // Right are own windows above and others beneath. In the list P, cover, Q, R with P and R
        // own, P (own, beneath) and Q (foreign, above) are asked about, and R is not.
        if (above != own) {
            asked.push_back({*w, above, xcb_get_window_attributes(c_, *w)});
        }
    }
    xcb_window_t intruder = 0;
    bool wrong = false;
    // Runs through to the end even after a find, so that all the replies are collected. A window
    // destroyed in the meantime gives no reply and is passed over.
    for (const Asked& a : asked) {
        Reply<xcb_get_window_attributes_reply_t> r{
            xcb_get_window_attributes_reply(c_, a.cookie, nullptr)};
        // A window that shows nothing (input only) is no matter.
        if (r && r->map_state == XCB_MAP_STATE_VIEWABLE &&
            r->_class != XCB_WINDOW_CLASS_INPUT_ONLY) {
            wrong = true;
            // Keeps the lowest foreign window above the cover for the report; it stays 0 when the
            // only trouble was an own window beneath.
            if (a.above && intruder == 0) {
                intruder = a.window;
            }
        }
    }
    // Restacking causes configure events that set due_ again. Without this return a correct stack
    // would be rebuilt on each pass, without end.
    if (!wrong) {
        return;
    }
    // The cover to the top, then the own windows above it in the order they had.
    const std::uint32_t top = XCB_STACK_MODE_ABOVE;
    // P, cover, Q, R from above becomes P, Q, R, cover; raising P and then R gives Q, cover, P, R.
    // Going through the list from the bottom is what keeps P beneath R.
    xcb_configure_window(c_, screen.cover, XCB_CONFIG_WINDOW_STACK_MODE, &top);
    for (const xcb_window_t* w = list; w != list + n; ++w) {
        if (*w != screen.cover && own_(*w) && !isCover(*w)) {
            xcb_configure_window(c_, *w, XCB_CONFIG_WINDOW_STACK_MODE, &top);
        }
    }
    if (onRepair) {
        onRepair("on top", intruder);
    }
}

// Without a reply before_ stays empty, and then neither moveTo() nor the destructor touches the
// server's settings.
ServerSaverOff::ServerSaverOff(xcb_connection_t* c) : c_(c) {
    Reply<xcb_get_screen_saver_reply_t> r{
        xcb_get_screen_saver_reply(c, xcb_get_screen_saver(c), nullptr)};
    if (!r) {
        return;
    }
    before_ = Settings{std::int16_t(r->timeout), std::int16_t(r->interval), r->prefer_blanking,
                       r->allow_exposures};
    // A time of 0 switches it off; a saver that shows already ends.
    xcb_set_screen_saver(c, 0, before_->interval, before_->preferBlanking, before_->allowExposures);
    xcb_force_screen_saver(c, XCB_SCREEN_SAVER_RESET);
    xcb_flush(c);
}

// Carries the hold over to another connection. before_ is not read anew: the server would now
// report a timeout of 0, and the destructor would restore that instead of the user's value.
void ServerSaverOff::moveTo(xcb_connection_t* c) {
    c_ = c;
    if (before_) {
        xcb_set_screen_saver(c, 0, before_->interval, before_->preferBlanking,
                             before_->allowExposures);
        xcb_force_screen_saver(c, XCB_SCREEN_SAVER_RESET);
        xcb_flush(c);
    }
}

// Uses the connection of the last moveTo(), or the first one, which must still be open here.
ServerSaverOff::~ServerSaverOff() {
    if (before_) {
        xcb_set_screen_saver(c_, before_->timeout, before_->interval, before_->preferBlanking,
                             before_->allowExposures);
        // Waits until the server has taken it: a run ended by a signal dies right after, and the
        // request must not wait unread behind the next client's question.
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
}

} // namespace platform::x11

#include "platform/media/shm_presenter.h"

#include "platform/forms/display_host.h"

#include <QGuiApplication>
#include <QImage>
#include <QWidget>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>

namespace platform {
namespace {

// A server that has not finished with a picture after this long is not waited for again: the
// pictures go through Qt from then on.
constexpr int mostWaitMs = 250;

template <typename T> struct Freed {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, Freed<T>>;

} // namespace

// The connection of the pictures, one for the program, and what it has heard of their memory.
struct ShmPresenter::Connection {
    xcb_connection_t* c = nullptr;
    const xcb_setup_t* setup = nullptr;
    std::uint8_t completion = 0; // the code of the completion event
    bool usable = true;          // false once the server refused shared memory
    std::map<std::uint32_t, ShmPresenter::Segment*> segments;

    ~Connection() {
        if (c != nullptr) {
            xcb_disconnect(c);
        }
    }
};

namespace {

using Connection = ShmPresenter::Connection;

std::unique_ptr<Connection> connect() {
    if (QGuiApplication::platformName() != QLatin1String("xcb") || detail::hosted()) {
        return nullptr;
    }
    auto x = std::make_unique<Connection>();
    x->c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x->c)) {
        return nullptr;
    }
    x->setup = xcb_get_setup(x->c);
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(x->c, &xcb_shm_id);
    if (shm == nullptr || !shm->present) {
        return nullptr;
    }
    const Reply<xcb_shm_query_version_reply_t> version(
        xcb_shm_query_version_reply(x->c, xcb_shm_query_version(x->c), nullptr));
    if (!version) {
        return nullptr;
    }
    x->completion = std::uint8_t(shm->first_event + XCB_SHM_COMPLETION);
    return x;
}

Connection* connection() {
    static const std::unique_ptr<Connection> made = connect();
    return made && made->usable ? made.get() : nullptr;
}

} // namespace

// A piece of memory the program and the server share, laid out as the picture it holds.
struct ShmPresenter::Segment {
    Connection& x;
    std::uint32_t id = 0;
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    bool busy = false;   // the server reads it for a picture
    bool failed = false; // the server refused a picture from it
    std::uint32_t sequence = 0;
    // The picture it holds: `part` of an image of `width` x `height` laid out in it, to be put
    // at `to`.
    long long tag = -1;
    QRect part;
    QPoint to;
    int width = 0;
    int height = 0;

    explicit Segment(Connection& x) : x(x) {}
    ~Segment() {
        if (id != 0) {
            x.segments.erase(id);
            xcb_shm_detach(x.c, id);
            xcb_flush(x.c);
        }
        if (data != nullptr) {
            shmdt(data);
        }
    }
};

// Shared memory made and touched page by page, on a thread of its own: the first touch of a
// few megabytes costs about ten milliseconds, which no picture should wait for.
ShmPresenter::Memory ShmPresenter::Memory::make(std::size_t size) {
    Memory m;
    m.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (m.shmid < 0) {
        return m;
    }
    void* data = shmat(m.shmid, nullptr, 0);
    // Gone when both sides have let go, whatever ends the program before the server takes it:
    // Linux lets the server attach a segment marked so.
    shmctl(m.shmid, IPC_RMID, nullptr);
    if (data == reinterpret_cast<void*>(-1)) {
        m.shmid = -1;
        return m;
    }
    m.data = static_cast<std::uint8_t*>(data);
    m.size = size;
    std::memset(m.data, 0, size);
    return m;
}

void ShmPresenter::Memory::drop() {
    if (data != nullptr) {
        shmdt(data);
        data = nullptr;
    }
    if (shmid >= 0) {
        shmctl(shmid, IPC_RMID, nullptr);
        shmid = -1;
    }
}

namespace {

// The server takes the memory as a segment of its own.
std::unique_ptr<ShmPresenter::Segment> attach(Connection& x, ShmPresenter::Memory memory) {
    auto segment = std::make_unique<ShmPresenter::Segment>(x);
    segment->data = memory.data;
    segment->size = memory.size;
    const std::uint32_t id = xcb_generate_id(x.c);
    const Reply<xcb_generic_error_t> error(
        xcb_request_check(x.c, xcb_shm_attach_checked(x.c, id, std::uint32_t(memory.shmid), 1)));
    if (error) {
        // A server on another machine, or one that cannot see this machine's memory.
        x.usable = false;
        return nullptr;
    }
    segment->id = id;
    x.segments[id] = segment.get();
    return segment;
}

// What the server has said since it was last asked.
void takeEvents(Connection& x) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(x.c)) {
        const Reply<xcb_generic_event_t> event(e);
        const std::uint8_t type = e->response_type & 0x7f;
        if (type == 0) {
            const auto* error = reinterpret_cast<const xcb_generic_error_t*>(e);
            for (auto& [id, segment] : x.segments) {
                if (segment->busy && segment->sequence == error->full_sequence) {
                    segment->busy = false;
                    segment->failed = true;
                }
            }
        } else if (type == x.completion) {
            const auto* done = reinterpret_cast<const xcb_shm_completion_event_t*>(e);
            if (const auto it = x.segments.find(done->shmseg); it != x.segments.end()) {
                it->second->busy = false;
            }
        }
    }
}

// The visual of a window whose pixels are 32-bit words of 8-bit red, green and blue, as a
// QImage of RGB32 lays them out in memory.
bool rgb32(const Connection& x, std::uint32_t visual, std::uint8_t depth) {
    if (x.setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || Q_BYTE_ORDER != Q_LITTLE_ENDIAN) {
        return false;
    }
    bool wordPixels = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(x.setup); f.rem > 0; xcb_format_next(&f)) {
        if (f.data->depth == depth) {
            wordPixels = f.data->bits_per_pixel == 32;
        }
    }
    if (!wordPixels) {
        return false;
    }
    for (auto s = xcb_setup_roots_iterator(x.setup); s.rem > 0; xcb_screen_next(&s)) {
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem > 0; xcb_depth_next(&d)) {
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
                if (v.data->visual_id == visual) {
                    return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                           v.data->red_mask == 0xFF0000 && v.data->green_mask == 0x00FF00 &&
                           v.data->blue_mask == 0x0000FF;
                }
            }
        }
    }
    return false;
}

} // namespace

std::unique_ptr<ShmPresenter> ShmPresenter::make() {
    Connection* x = connection();
    if (x == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<ShmPresenter>(new ShmPresenter(*x));
}

ShmPresenter::ShmPresenter(Connection& x) : x_(x) {}

ShmPresenter::~ShmPresenter() {
    if (making_.valid()) {
        making_.get().drop();
    }
    segments_[0].reset();
    segments_[1].reset();
    if (context_ != 0) {
        xcb_free_gc(x_.c, context_);
        xcb_flush(x_.c);
    }
}

// Whether pictures can be put into the window as they are; the graphics context for it.
bool ShmPresenter::fits(std::uint32_t window) {
    if (window == window_) {
        return context_ != 0;
    }
    Connection& x = x_;
    if (context_ != 0) {
        xcb_free_gc(x.c, context_);
        context_ = 0;
    }
    window_ = window;
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, window), nullptr));
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(x.c, xcb_get_window_attributes(x.c, window), nullptr));
    if (!geometry || !attributes || !rgb32(x, attributes->visual, geometry->depth)) {
        return false;
    }
    depth_ = geometry->depth;
    context_ = xcb_generate_id(x.c);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(x.c, context_, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    return true;
}

// Waits for the server's completion event of the last picture from a segment, not for a round
// trip.
bool ShmPresenter::waitUntilFree(Segment& segment) {
    Connection& x = x_;
    takeEvents(x);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(mostWaitMs);
    while (segment.busy) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (xcb_connection_has_error(x.c) || left <= 0) {
            return false;
        }
        pollfd wait{xcb_get_file_descriptor(x.c), POLLIN, 0};
        poll(&wait, 1, int(left));
        takeEvents(x);
    }
    return !segment.failed;
}

bool ShmPresenter::prepare(const QImage& image, const QRect& part, QWidget& target, QPoint at,
                           long long tag) {
    ready_ = -1;
    QWidget* top = target.window();
    const qreal ratio = target.devicePixelRatioF();
    const QRect inside = part.intersected(image.rect());
    if (broken_ || !x_.usable || top == nullptr || top->internalWinId() == 0 || inside.isEmpty() ||
        image.format() != QImage::Format_RGB32) {
        return false;
    }
    if (!fits(std::uint32_t(top->internalWinId()))) {
        return false;
    }
    // The segment put last, when the server has finished with it; else the other one, which it
    // finished with before (a second one is made only for a picture copied while the server
    // still reads the last).
    takeEvents(x_);
    int turn = lastPut_ < 0 ? 0 : lastPut_;
    if (segments_[turn] && segments_[turn]->busy) {
        turn = 1 - turn;
    }
    std::unique_ptr<Segment>& segment = segments_[turn];
    if (segment && !waitUntilFree(*segment)) {
        // The server stalls or refuses: Qt draws from here on.
        broken_ = true;
        return false;
    }
    const std::size_t size = std::size_t(image.width()) * std::size_t(image.height()) * 4;
    if (!segment || segment->size < size) {
        segment.reset();
        if (!madeFor(turn, size)) {
            return false;
        }
    }
    const std::size_t row = std::size_t(image.width()) * 4;
    const std::size_t length = std::size_t(inside.width()) * 4;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        std::memcpy(segment->data + std::size_t(y) * row + std::size_t(inside.left()) * 4,
                    image.constScanLine(y) + std::size_t(inside.left()) * 4, length);
    }
    const QPoint origin = target.mapTo(top, QPoint(0, 0));
    segment->to =
        QPoint(int(std::lround(origin.x() * ratio)), int(std::lround(origin.y() * ratio))) + at +
        inside.topLeft();
    segment->part = inside;
    segment->width = image.width();
    segment->height = image.height();
    segment->tag = tag;
    ready_ = turn;
    return true;
}

// Whether segment `turn` of at least `size` bytes is there; else it is made in the background
// and Qt draws meanwhile.
bool ShmPresenter::madeFor(int turn, std::size_t size) {
    if (making_.valid()) {
        if (making_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            return false;
        }
        Memory memory = making_.get();
        if (memory.data == nullptr) {
            broken_ = true;
            return false;
        }
        if (makingFor_ == turn && memory.size >= size) {
            segments_[turn].reset();
            segments_[turn] = attach(x_, memory);
            broken_ = !segments_[turn];
            return !broken_;
        }
        memory.drop(); // made for what is no longer wanted
    }
    making_ = std::async(std::launch::async, &Memory::make, size);
    makingFor_ = turn;
    return false;
}

bool ShmPresenter::holds(long long tag) const {
    return ready_ >= 0 && segments_[ready_]->tag == tag;
}

bool ShmPresenter::present(long long tag) {
    if (!holds(tag)) {
        ready_ = -1;
        return false;
    }
    Segment& s = *segments_[ready_];
    const xcb_void_cookie_t put = xcb_shm_put_image(
        x_.c, window_, context_, std::uint16_t(s.width), std::uint16_t(s.height),
        std::uint16_t(s.part.x()), std::uint16_t(s.part.y()), std::uint16_t(s.part.width()),
        std::uint16_t(s.part.height()), std::int16_t(s.to.x()), std::int16_t(s.to.y()), depth_,
        XCB_IMAGE_FORMAT_Z_PIXMAP, 1, s.id, 0);
    s.busy = true;
    s.sequence = put.sequence;
    handedOver_ = std::chrono::steady_clock::now();
    xcb_flush(x_.c);
    lastPut_ = ready_;
    ready_ = -1;
    return true;
}

} // namespace platform

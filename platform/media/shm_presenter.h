#pragma once

// Platform code only: a media control's pictures put straight into its window.

#include <QPoint>
#include <QRect>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>

class QImage;
class QWidget;

namespace platform {

// Puts pictures into a window through the X server's shared memory (MIT-SHM), by a connection
// of its own, without Qt's backing store: no copy into the window's buffer, no wait on the
// server before each picture. The picture is copied into the shared memory ahead of its time,
// and when it is due one request puts it on the screen; the server's completion event says when
// the memory may be written again. Two pieces of memory take turns, so that the next picture
// can be copied while the server still reads the last. Where this cannot be had (another window
// system than X11, Qt's offscreen platform, a server on another machine, display mode's host, a
// window whose pixels are not 32-bit RGB, a picture not at the screen's own pixels), prepare() says
// no and the control paints through Qt as before; its paint event still draws what is shown, for
// what the window system asks to be drawn again.
class ShmPresenter {
public:
    // Null where the window system offers no shared memory.
    static std::unique_ptr<ShmPresenter> make();
    ~ShmPresenter();
    ShmPresenter(const ShmPresenter&) = delete;
    ShmPresenter& operator=(const ShmPresenter&) = delete;

    // Readies the part `part` of `image` (32-bit RGB, at the screen's own pixels: the caller
    // sees to that) to be put at `at` in `target`'s device pixels, where the whole image lies;
    // `tag` names it. False when it cannot go this way; then nothing is prepared.
    bool prepare(const QImage& image, const QRect& part, QWidget& target, QPoint at = {},
                 long long tag = -1);
    // Whether the picture prepared is the one named `tag`.
    bool holds(long long tag) const;
    // Drops the picture prepared: what comes next under the same tag is another (a new file, a
    // seek, a new size).
    void forget() { ready_ = -1; }
    // Puts the picture prepared on the screen, when it is the one named `tag`, and does not wait
    // for it. False when nothing was put: the caller paints through Qt.
    bool present(long long tag = -1);
    // When the last picture was handed to the server (the steady clock). The server copies it to
    // the screen in about the same time after that every time; the call that hands it over may
    // return before or after, as the server is scheduled, so this is the time to go by.
    std::chrono::steady_clock::time_point handedOver() const { return handedOver_; }

    struct Connection;
    struct Segment;
    // Shared memory of the program's, not yet the server's.
    struct Memory {
        int shmid = -1;
        std::uint8_t* data = nullptr;
        std::size_t size = 0;
        static Memory make(std::size_t size);
        void drop();
    };

private:
    explicit ShmPresenter(Connection& x);
    bool waitUntilFree(Segment& segment);
    bool fits(std::uint32_t window);
    bool madeFor(int turn, std::size_t size);

    Connection& x_;
    std::unique_ptr<Segment> segments_[2];
    int ready_ = -1;             // the segment that holds the picture prepared
    int lastPut_ = -1;           // the one put last, which the server may still read
    std::future<Memory> making_; // made in the background, for segment `makingFor_`
    int makingFor_ = 0;
    std::uint32_t window_ = 0;  // the window the graphics context was made for
    std::uint32_t context_ = 0; // its graphics context
    std::uint8_t depth_ = 0;
    bool broken_ = false;
    std::chrono::steady_clock::time_point handedOver_;
};

} // namespace platform

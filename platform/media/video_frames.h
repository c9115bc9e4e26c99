#pragma once

// Platform code only: the pictures of a video, decoded and scaled ahead of their time.

#include <QImage>
#include <QSize>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform {

class VideoReader;

// One picture ready for the screen, or the end of the pictures.
struct VideoPicture {
    bool end = false;
    int frame = 0;       // its number; at the end, one past the last picture
    bool broken = false; // at the end: the file broke off there
    int failure = 0;     // at the end: the code of the failure that ended the pictures, if any
    QImage image;        // at the size asked for; null when there was none to be had
};

// Decodes and scales the pictures of one file on a thread of its own, a few ahead of the
// screen, so that showing one costs no more than drawing it. Pictures are made at the size
// last asked for; a size beyond any screen is not made at all.
class VideoFrames {
public:
    // `onReady` is called on the decoding thread when a picture arrives while none was waiting.
    VideoFrames(std::unique_ptr<VideoReader> reader, std::function<void()> onReady);
    ~VideoFrames();
    VideoFrames(const VideoFrames&) = delete;
    VideoFrames& operator=(const VideoFrames&) = delete;

    // Forgets what was made and goes on from picture `frame`.
    void restart(int frame);
    // What is made from now on; what was made already at another size is made again.
    void setSize(QSize size);

    // The next picture, if it is made; take() removes it.
    std::optional<VideoPicture> peek();
    std::optional<VideoPicture> take();
    // Hands back an image that has left the screen, to be drawn into again.
    void recycle(QImage image);

private:
    void run();

    static constexpr std::size_t ahead = 3;

    std::unique_ptr<VideoReader> reader_;
    std::function<void()> onReady_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<VideoPicture> made_;
    std::vector<QImage> spare_;
    QSize size_;
    std::optional<int> restartAt_;
    bool atEnd_ = false;
    bool quit_ = false;
    std::thread thread_;
};

} // namespace platform

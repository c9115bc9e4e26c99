#include "platform/media/video_frames.h"

#include "platform/media/video_reader.h"
#include "platform/system/failure.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <exception>

namespace platform {
namespace {

// No screen is larger; a control zoomed beyond it shows nothing rather than ask for gigabytes.
constexpr int maxSide = 16384;
constexpr long long maxPixels = 64LL * 1024 * 1024;

bool drawable(QSize size) {
    return size.width() > 0 && size.height() > 0 && size.width() <= maxSide &&
           size.height() <= maxSide && (long long)size.width() * size.height() <= maxPixels;
}

} // namespace

VideoFrames::VideoFrames(std::unique_ptr<VideoReader> reader, std::function<void()> onReady)
    : reader_(std::move(reader)), onReady_(std::move(onReady)) {
    thread_ = std::thread([this] { run(); });
}

VideoFrames::~VideoFrames() {
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void VideoFrames::restart(int frame) {
    {
        const std::lock_guard lock(mutex_);
        restartAt_ = frame;
        for (VideoPicture& p : made_) {
            if (!p.image.isNull() && spare_.size() < ahead + 2) {
                spare_.push_back(std::move(p.image));
            }
        }
        made_.clear();
        atEnd_ = false;
    }
    wake_.notify_all();
}

void VideoFrames::setSize(QSize size) {
    {
        const std::lock_guard lock(mutex_);
        if (size == size_) {
            return;
        }
        size_ = size;
        // What was made for the old size is made again from its first picture.
        if (made_.empty() || made_.front().end || restartAt_) {
            return;
        }
        restartAt_ = made_.front().frame;
        made_.clear();
        atEnd_ = false;
    }
    wake_.notify_all();
}

std::optional<VideoPicture> VideoFrames::peek() {
    const std::lock_guard lock(mutex_);
    if (made_.empty()) {
        return std::nullopt;
    }
    return made_.front();
}

std::optional<VideoPicture> VideoFrames::take() {
    std::optional<VideoPicture> taken;
    {
        const std::lock_guard lock(mutex_);
        if (made_.empty()) {
            return std::nullopt;
        }
        taken = std::move(made_.front());
        made_.pop_front();
    }
    wake_.notify_all();
    return taken;
}

void VideoFrames::recycle(QImage image) {
    const std::lock_guard lock(mutex_);
    // Only an image nobody else holds can be drawn into without a copy.
    if (!image.isNull() && image.isDetached() && spare_.size() < ahead + 2) {
        spare_.push_back(std::move(image));
    }
}

void VideoFrames::run() {
    // Decoding gives way to the program's thread, whose sleep before each picture must end on
    // time: on a core this thread keeps busy, the scheduler lets a waking thread of the same
    // weight wait for milliseconds.
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), getpriority(PRIO_PROCESS, 0) + 10);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] {
            return quit_ || restartAt_.has_value() || (!atEnd_ && made_.size() < ahead);
        });
        if (quit_) {
            return;
        }
        VideoPicture picture;
        if (restartAt_) {
            const int frame = *restartAt_;
            restartAt_.reset();
            lock.unlock();
            try {
                reader_->seek(frame);
            } catch (const std::exception& e) {
                // The file has gone or broken since it was opened: its pictures end here.
                picture.end = true;
                picture.frame = frame;
                picture.broken = true;
                const auto* failure = dynamic_cast<const Failure*>(&e);
                picture.failure = failure ? failure->code() : code::InvalidPictureOrAnimation;
            }
            lock.lock();
            if (!picture.end || restartAt_) {
                continue;
            }
        } else {
            const QSize size = size_;
            QImage image;
            if (!spare_.empty()) {
                image = std::move(spare_.back());
                spare_.pop_back();
            }
            lock.unlock();
            try {
                if (reader_->next()) {
                    picture.frame = reader_->frame();
                    if (drawable(size)) {
                        if (image.size() != size) {
                            image = QImage(size, QImage::Format_RGB32);
                        }
                        if (!image.isNull() &&
                            reader_->convert(image.bits(), int(image.bytesPerLine()), size.width(),
                                             size.height())) {
                            picture.image = std::move(image);
                        }
                    }
                } else {
                    picture.end = true;
                    picture.frame = reader_->endFrame();
                    picture.broken = reader_->brokenOff();
                }
            } catch (const std::exception&) {
                picture.end = true;
                picture.frame = reader_->frame() + 1;
                picture.broken = true;
            }
            lock.lock();
            if (restartAt_) {
                continue; // made for what has been forgotten meanwhile
            }
        }
        const bool wasEmpty = made_.empty();
        atEnd_ = picture.end;
        made_.push_back(std::move(picture));
        if (wasEmpty && onReady_) {
            lock.unlock();
            onReady_();
            lock.lock();
        }
    }
}

} // namespace platform

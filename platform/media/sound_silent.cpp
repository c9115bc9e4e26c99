#include "platform/media/sound.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Stands in for a device: it takes as long as the sound lasts, so the program keeps its pace
// on a machine without a sound server.
class SilentSoundOutput final : public SoundOutput {
public:
    bool open(int sampleRate, int channels) override {
        if (sampleRate <= 0 || channels <= 0) {
            return false;
        }
        const std::lock_guard lock(mutex_);
        sampleRate_ = sampleRate;
        frames_ = 0;
        start_ = Clock::now();
        return true;
    }

    void write(const std::int16_t*, std::size_t frameCount) override {
        // A piece waits until the one before it has been heard, as on a device whose buffer
        // holds one piece; the time between pieces is not lost.
        std::this_thread::sleep_until(end());
        const std::lock_guard lock(mutex_);
        frames_ += frameCount;
    }

    void drain() override { std::this_thread::sleep_until(end()); }

    bool audible() const override { return false; }

    // What was written is forgotten: the next piece is heard at once.
    void flush() override {
        const std::lock_guard lock(mutex_);
        frames_ = 0;
        start_ = Clock::now();
    }

    // Each sample is heard the moment its time comes, from the first on.
    std::optional<Heard> heard() override {
        const std::lock_guard lock(mutex_);
        if (sampleRate_ <= 0) {
            return std::nullopt;
        }
        const Clock::time_point now = Clock::now();
        const double written = double(frames_) / sampleRate_;
        const double since = std::chrono::duration<double>(now - start_).count();
        return Heard{now, std::min(since, written)};
    }

private:
    Clock::time_point end() const {
        const std::lock_guard lock(mutex_);
        if (sampleRate_ <= 0) {
            return start_;
        }
        const auto ns = frames_ * 1'000'000'000ULL / static_cast<std::uint64_t>(sampleRate_);
        return start_ + std::chrono::nanoseconds(ns);
    }

    mutable std::mutex mutex_; // heard() is asked on another thread
    int sampleRate_ = 0;
    std::uint64_t frames_ = 0;
    Clock::time_point start_ = Clock::now();
};

} // namespace

std::unique_ptr<SoundOutput> makeSilentSoundOutput() {
    return std::make_unique<SilentSoundOutput>();
}

} // namespace platform

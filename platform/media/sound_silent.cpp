#include "platform/media/sound.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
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
        sampleRate_ = sampleRate;
        frames_ = 0;
        start_ = Clock::now();
        return true;
    }

    void write(const std::int16_t*, std::size_t frameCount) override {
        // A piece waits until the one before it has been heard, as on a device whose buffer
        // holds one piece; the time between pieces is not lost.
        std::this_thread::sleep_until(endOf(frames_));
        frames_ += frameCount;
    }

    void drain() override { std::this_thread::sleep_until(endOf(frames_)); }

    bool audible() const override { return false; }

    double latencySeconds() override {
        const auto left = endOf(frames_) - Clock::now();
        return std::max(0.0, std::chrono::duration<double>(left).count());
    }

    // What was written is forgotten: the next piece is heard at once.
    void flush() override {
        frames_ = 0;
        start_ = Clock::now();
    }

private:
    Clock::time_point endOf(std::uint64_t frames) const {
        if (sampleRate_ <= 0) {
            return start_;
        }
        const auto ns = frames * 1'000'000'000ULL / static_cast<std::uint64_t>(sampleRate_);
        return start_ + std::chrono::nanoseconds(ns);
    }

    int sampleRate_ = 0;
    std::uint64_t frames_ = 0;
    Clock::time_point start_ = Clock::now();
};

} // namespace

std::unique_ptr<SoundOutput> makeSilentSoundOutput() {
    return std::make_unique<SilentSoundOutput>();
}

} // namespace platform

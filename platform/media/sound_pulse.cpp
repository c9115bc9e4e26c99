#include "platform/media/sound_pulse.h"

#include <pulse/simple.h>

namespace platform {
namespace {

// How much the server keeps queued ahead of the speaker. Its own default is two seconds, which
// a short sound would spend waiting in the drain.
constexpr pa_usec_t queuedAhead = 100'000;

class PulseSoundOutput final : public SoundOutput {
public:
    ~PulseSoundOutput() override { close(); }

    bool open(int sampleRate, int channels) override {
        close();
        if (sampleRate <= 0 || channels <= 0 || channels > static_cast<int>(PA_CHANNELS_MAX)) {
            return false;
        }
        const pa_sample_spec format{PA_SAMPLE_S16NE, static_cast<std::uint32_t>(sampleRate),
                                    static_cast<std::uint8_t>(channels)};
        if (pa_sample_spec_valid(&format) == 0) {
            return false;
        }
        pa_buffer_attr attr;
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(queuedAhead, &format));
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(-1);
        int error = 0;
        stream_ = pa_simple_new(nullptr, "ssnuvok", PA_STREAM_PLAYBACK, nullptr, "sound", &format,
                                nullptr, &attr, &error);
        sampleRate_ = sampleRate;
        channels_ = channels;
        return stream_ != nullptr;
    }

    void write(const std::int16_t* samples, std::size_t frameCount) override {
        if (fallback_) {
            fallback_->write(samples, frameCount);
            return;
        }
        if (stream_ == nullptr || frameCount == 0) {
            return;
        }
        int error = 0;
        const std::size_t bytes = frameCount * static_cast<std::size_t>(channels_) * 2;
        if (pa_simple_write(stream_, samples, bytes, &error) < 0) {
            // The server went away part-way; the rest is timed, so the call still lasts as long
            // as the sound.
            close();
            fallback_ = makeSilentSoundOutput();
            fallback_->open(sampleRate_, channels_);
            fallback_->write(samples, frameCount);
        }
    }

    void drain() override {
        if (fallback_) {
            fallback_->drain();
            return;
        }
        if (stream_ != nullptr) {
            int error = 0;
            pa_simple_drain(stream_, &error);
        }
        close();
    }

    bool audible() const override { return true; }

    double latencySeconds() override {
        if (fallback_) {
            return fallback_->latencySeconds();
        }
        if (stream_ == nullptr) {
            return 0;
        }
        int error = 0;
        const pa_usec_t latency = pa_simple_get_latency(stream_, &error);
        return latency == static_cast<pa_usec_t>(-1) ? 0 : static_cast<double>(latency) / 1e6;
    }

    void flush() override {
        if (fallback_) {
            fallback_->flush();
            return;
        }
        if (stream_ != nullptr) {
            int error = 0;
            pa_simple_flush(stream_, &error);
        }
    }

private:
    void close() {
        if (stream_ != nullptr) {
            pa_simple_free(stream_);
            stream_ = nullptr;
        }
    }

    pa_simple* stream_ = nullptr;
    std::unique_ptr<SoundOutput> fallback_;
    int sampleRate_ = 0;
    int channels_ = 0;
};

} // namespace

std::unique_ptr<SoundOutput> makePulseSoundOutput() {
    return std::make_unique<PulseSoundOutput>();
}

} // namespace platform

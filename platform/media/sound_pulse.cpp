#include "platform/media/sound_pulse.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// How much the server keeps queued ahead of the speaker. Its own default is two seconds, which
// a short sound would spend waiting in the drain.
constexpr pa_usec_t queuedAhead = 100'000;
// The server's word on where the stream is: asked for this often while the stream plays (by
// itself the library asks ever less often, up to every second and a half), and older than
// this, no longer telling.
constexpr auto timingAskedEvery = std::chrono::milliseconds(50);
constexpr auto timingTooOld = std::chrono::milliseconds(1000);

// A stream on the sound server through its asynchronous interface, which tells what the server
// knows: how far it has read the stream, how long what it has read takes to reach the ear, and
// whether it plays. A server whose sink has rendered ahead (an idle null sink renders seconds of
// silence at a time) takes a new stream late, and says so.
//
// A stream that starts, new or flushed, begins with as much silence as the server keeps queued:
// a server that starts a stream into what its sink rendered already loses part of the first
// buffer (about two thirds of it, on a null sink), and a device that wakes up loses its first
// moments; so only silence is lost. The samples written count from after it.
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
        sampleRate_ = sampleRate;
        channels_ = channels;
        const std::lock_guard guard(state_);
        loop_ = pa_threaded_mainloop_new();
        if (loop_ == nullptr) {
            return false;
        }
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "ssnuvok");
        if (context_ == nullptr) {
            closeLocked();
            return false;
        }
        pa_context_set_state_callback(context_, &PulseSoundOutput::onContextState, this);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0 ||
            pa_threaded_mainloop_start(loop_) < 0) {
            closeLocked();
            return false;
        }
        pa_threaded_mainloop_lock(loop_);
        bool ready = waitFor([this] {
            const pa_context_state_t s = pa_context_get_state(context_);
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        });
        ready = ready && pa_context_get_state(context_) == PA_CONTEXT_READY;
        if (ready) {
            stream_ = pa_stream_new(context_, "sound", &format, nullptr);
        }
        if (stream_ != nullptr) {
            pa_stream_set_state_callback(stream_, &PulseSoundOutput::onStreamState, this);
            pa_stream_set_write_callback(stream_, &PulseSoundOutput::onWritable, this);
            pa_stream_set_latency_update_callback(stream_, &PulseSoundOutput::onTiming, this);
            pa_buffer_attr attr;
            attr.maxlength = static_cast<std::uint32_t>(-1);
            attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(queuedAhead, &format));
            attr.prebuf = static_cast<std::uint32_t>(-1);
            attr.minreq = static_cast<std::uint32_t>(-1);
            attr.fragsize = static_cast<std::uint32_t>(-1);
            const auto flags =
                pa_stream_flags_t(PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
            ready =
                pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) == 0 &&
                waitFor([this] {
                    const pa_stream_state_t s = pa_stream_get_state(stream_);
                    return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
                }) &&
                pa_stream_get_state(stream_) == PA_STREAM_READY;
        }
        if (ready) {
            beginSegment();
        }
        pa_threaded_mainloop_unlock(loop_);
        if (!ready) {
            closeLocked();
            return false;
        }
        return true;
    }

    void write(const std::int16_t* samples, std::size_t frameCount) override {
        if (fallback_) {
            fallback_->write(samples, frameCount);
            return;
        }
        if (stream_ == nullptr || frameCount == 0) {
            return;
        }
        const std::size_t frameBytes = static_cast<std::size_t>(channels_) * 2;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples);
        std::size_t left = frameCount * frameBytes;
        pa_threaded_mainloop_lock(loop_);
        bool ok = true;
        while (left > 0) {
            const std::size_t room = streamGood() ? pa_stream_writable_size(stream_) : 0;
            if (!streamGood() || room == static_cast<std::size_t>(-1)) {
                ok = false;
                break;
            }
            // Whole frames only; the server says when it takes more.
            const std::size_t n = std::min(left, room / frameBytes * frameBytes);
            if (n == 0) {
                pa_threaded_mainloop_wait(loop_);
                continue;
            }
            if (pa_stream_write(stream_, bytes, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
                ok = false;
                break;
            }
            bytes += n;
            left -= n;
            askTiming();
        }
        pa_threaded_mainloop_unlock(loop_);
        if (!ok) {
            // The server went away part-way; the rest is timed, so the call still lasts as long
            // as the sound.
            auto fallback = makeSilentSoundOutput();
            fallback->open(sampleRate_, channels_);
            close(std::move(fallback));
            fallback_->write(reinterpret_cast<const std::int16_t*>(bytes), left / frameBytes);
        }
    }

    void drain() override {
        if (fallback_) {
            fallback_->drain();
            return;
        }
        if (stream_ != nullptr) {
            pa_threaded_mainloop_lock(loop_);
            complete(pa_stream_drain(stream_, &PulseSoundOutput::onDone, this));
            pa_threaded_mainloop_unlock(loop_);
        }
        close();
    }

    bool audible() const override { return true; }

    void flush() override {
        if (fallback_) {
            fallback_->flush();
            return;
        }
        if (stream_ == nullptr) {
            return;
        }
        pa_threaded_mainloop_lock(loop_);
        // What comes next is written where the server reads now; its word on that comes with
        // the timing asked for after the flush.
        complete(pa_stream_flush(stream_, &PulseSoundOutput::onDone, this));
        timing_.valid = false;
        complete(pa_stream_update_timing_info(stream_, &PulseSoundOutput::onDone, this));
        beginSegment();
        pa_threaded_mainloop_unlock(loop_);
    }

    // What the server read of the stream minus what its sink holds is heard; while the stream
    // plays, time moves that on, as far as what was written.
    std::optional<Heard> heard() override {
        const std::lock_guard guard(state_);
        if (fallback_) {
            return fallback_->heard();
        }
        if (stream_ == nullptr) {
            return std::nullopt;
        }
        pa_threaded_mainloop_lock(loop_);
        askTiming();
        const Timing t = timing_;
        const std::int64_t start = segmentStart_;
        const pa_timing_info* info = pa_stream_get_timing_info(stream_);
        const std::int64_t writeIndex =
            info != nullptr && !info->write_index_corrupt ? info->write_index : -1;
        pa_threaded_mainloop_unlock(loop_);
        const Clock::time_point now = Clock::now();
        if (!t.valid || now - t.at > timingTooOld || writeIndex < 0) {
            return std::nullopt;
        }

        const double bytesPerSecond = double(sampleRate_) * channels_ * 2;
        const double read = double(t.readIndex - start) / bytesPerSecond;
        const double written = double(writeIndex - start) / bytesPerSecond;
        const double since = std::chrono::duration<double>(now - t.at).count();
        double seconds = read - t.sinkSeconds + since;
        if (!t.playing) {
            seconds = std::min(seconds, read); // the sink plays out what it holds, no more
        }
        return Heard{now, std::min(seconds, written)};
    }

private:
    struct Timing {
        bool valid = false;
        Clock::time_point at;
        std::int64_t readIndex = 0;
        double sinkSeconds = 0;
        bool playing = false;
    };

    static void onContextState(pa_context*, void* self) {
        pa_threaded_mainloop_signal(static_cast<PulseSoundOutput*>(self)->loop_, 0);
    }
    static void onStreamState(pa_stream*, void* self) {
        pa_threaded_mainloop_signal(static_cast<PulseSoundOutput*>(self)->loop_, 0);
    }
    static void onWritable(pa_stream*, std::size_t, void* self) {
        pa_threaded_mainloop_signal(static_cast<PulseSoundOutput*>(self)->loop_, 0);
    }
    static void onDone(pa_stream*, int, void* self) {
        pa_threaded_mainloop_signal(static_cast<PulseSoundOutput*>(self)->loop_, 0);
    }
    // The server's word on the stream, as of when it gave it.
    static void onTiming(pa_stream* stream, void* self) {
        auto& output = *static_cast<PulseSoundOutput*>(self);
        const pa_timing_info* t = pa_stream_get_timing_info(stream);
        if (t != nullptr && !t->read_index_corrupt) {
            output.timing_ =
                Timing{true, Clock::now() - std::chrono::microseconds(t->transport_usec),
                       t->read_index, double(t->sink_usec) / 1e6, t->playing != 0};
        }
        pa_threaded_mainloop_signal(output.loop_, 0);
    }

    // With the loop locked: waits until `done` holds; false when the server went away first.
    template <typename Done> bool waitFor(Done done) {
        while (!done()) {
            if (context_ == nullptr || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
                return false;
            }
            pa_threaded_mainloop_wait(loop_);
        }
        return true;
    }
    bool streamGood() const {
        return context_ != nullptr && stream_ != nullptr &&
               pa_context_get_state(context_) == PA_CONTEXT_READY &&
               pa_stream_get_state(stream_) == PA_STREAM_READY;
    }
    // With the loop locked: the silence a stream starts with, and where its samples begin.
    void beginSegment() {
        const pa_timing_info* t = pa_stream_get_timing_info(stream_);
        std::int64_t start = t != nullptr && !t->write_index_corrupt ? t->write_index : 0;
        const pa_sample_spec* format = pa_stream_get_sample_spec(stream_);
        std::vector<std::uint8_t> silence(pa_usec_to_bytes(queuedAhead, format), 0);
        if (pa_stream_write(stream_, silence.data(), silence.size(), nullptr, 0,
                            PA_SEEK_RELATIVE) == 0) {
            start += std::int64_t(silence.size());
        }
        segmentStart_ = start;
    }
    // With the loop locked: asks the server where the stream is, when it last told a while ago.
    void askTiming() {
        const Clock::time_point now = Clock::now();
        if (now - timingAsked_ < timingAskedEvery || !streamGood()) {
            return;
        }
        timingAsked_ = now;
        if (pa_operation* o = pa_stream_update_timing_info(stream_, nullptr, nullptr)) {
            pa_operation_unref(o);
        }
    }
    // With the loop locked: waits for an operation to end.
    void complete(pa_operation* operation) {
        if (operation == nullptr) {
            return;
        }
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING && streamGood()) {
            pa_threaded_mainloop_wait(loop_);
        }
        pa_operation_unref(operation);
    }

    void close(std::unique_ptr<SoundOutput> fallback = nullptr) {
        const std::lock_guard guard(state_);
        closeLocked();
        fallback_ = std::move(fallback);
    }
    void closeLocked() {
        if (loop_ != nullptr) {
            pa_threaded_mainloop_stop(loop_);
        }
        if (stream_ != nullptr) {
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        if (context_ != nullptr) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        if (loop_ != nullptr) {
            pa_threaded_mainloop_free(loop_);
            loop_ = nullptr;
        }
        timing_ = Timing{};
    }

    // The stream, its context and their thread; closing them takes `state_`, which heard()
    // holds on the thread that asks.
    std::mutex state_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    Timing timing_; // with the loop locked
    Clock::time_point timingAsked_;
    std::int64_t segmentStart_ = 0; // where the first sample since open or flush lies
    std::unique_ptr<SoundOutput> fallback_;
    int sampleRate_ = 0;
    int channels_ = 0;
};

} // namespace

std::unique_ptr<SoundOutput> makePulseSoundOutput() {
    return std::make_unique<PulseSoundOutput>();
}

} // namespace platform

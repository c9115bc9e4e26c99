/*
 * Plays the sound track of an AVI file on a thread of its own: FFmpeg decodes it, a resampler
 * turns it into 16-bit samples, a tempo filter stretches them when the speed is not 1, and the
 * output takes them in short pieces. play() and stop() only store a command with a higher
 * generation under the mutex and wake the thread, which gives up a command once its generation is
 * no longer the current one. The decoding state belongs to the thread after construction and needs
 * no lock. heard() joins the output's clock with the published heading to tell a time in the file.
 */
#include "platform/media/video_sound.h"

#include "platform/media/ffmpeg_loader.h"

#include "platform/media/ffmpeg_handles.h"
#include "platform/media/video_tempo.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

namespace platform {
namespace {

// Both ends count as playable; play() treats a tempo outside them as a stop.
constexpr double lowestTempo = 0.5;
constexpr double highestTempo = 4.0;
// Checked against the file's header in open() and again for each frame in convert(), since a frame
// can carry a rate of its own.
constexpr int maxSampleRate = 768000;
// The output gets pieces of this length, so that a new command is heeded at once.
constexpr double pieceSeconds = 0.01;

// swr_free wants the address of a pointer, which it sets to null; here that is the by-value
// parameter, so the owner's pointer is not touched.
struct ResamplerFreer {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

} // namespace

struct VideoSound::State {
    std::filesystem::path file;
    ffmpeg::Format format;
    ffmpeg::Codec codec;
    ffmpeg::Packet packet;
    ffmpeg::Frame frame;
    int stream = -1;
    bool flushing = false;

    // Every piece leaves as signed 16-bit samples at the track's own rate, mono or stereo.
    int outRate = 0;
    // The rate and channels are set once in open(). Reopening the file leaves them alone, so one
    // output fits every later command.
    int outChannels = 0;
    std::unique_ptr<SwrContext, ResamplerFreer> resampler;
    std::array<int, 3> resamplerKey{}; // format, rate and channels it was made for

    // Null after each seek; made anew for a command whose tempo is not 1.
    std::unique_ptr<TempoFilter> tempo;

    // Made by the first command that gets that far and then kept: a published heading holds a
    // plain pointer to it, so it must not be replaced while heard() can be called.
    std::unique_ptr<SoundOutput> output;

    bool openFile();
    bool seek(double seconds);
    bool decode(std::vector<std::int16_t>& out, double& at);
    bool convert(const AVFrame& f, std::vector<std::int16_t>& out);
};

// Used for the first opening and again by seek() to get back to the start, so it first drops
// whatever belonged to the earlier opening.
bool VideoSound::State::openFile() {
    format.reset();
    codec.reset();
    resampler.reset();
    flushing = false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        return false;
    }
    const AVInputFormat* avi = detail::useFfmpeg() ? av_find_input_format("avi") : nullptr;
    if (avi == nullptr) {
        return false;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + file.string();
    AVFormatContext* f = nullptr;
    const int opened = avformat_open_input(&f, url.c_str(), avi, &options);
    // The open call leaves the options it did not use in the dictionary, so it is freed on success
    // and failure alike. A failed open frees the format context itself.
    av_dict_free(&options);
    if (opened < 0) {
        return false;
    }
    format.reset(f);
    const AVCodec* decoder = nullptr;
    stream = av_find_best_stream(f, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream < 0 || decoder == nullptr) {
        return false;
    }
    // The demuxer can then skip the pictures' data; decode() still checks each packet's stream.
    for (unsigned i = 0; i < f->nb_streams; ++i) {
        if (int(i) != stream) {
            f->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    codec.reset(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), f->streams[stream]->codecpar) < 0) {
        return false;
    }
    codec->pkt_timebase = f->streams[stream]->time_base;
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0) {
        return false;
    }
    if (!packet) {
        packet.reset(av_packet_alloc());
        frame.reset(av_frame_alloc());
    }
    return packet && frame;
}

// The resampler and the tempo filter can hold samples from the old place, which would sound at the
// new one, so both go first. The file is then left at or before the time asked for, and
// VideoSoundRun::play() cuts off the surplus.
bool VideoSound::State::seek(double seconds) {
    resampler.reset();
    tempo.reset();
    if (seconds > 0 && format) {
        const AVStream& s = *format->streams[stream];
        const std::int64_t start = s.start_time != AV_NOPTS_VALUE ? s.start_time : 0;
        // Seconds become ticks of the stream: 2.5 s at a time base of 1/8000 is 20000, and with a
        // start time of 400 the target is 20400.
        const std::int64_t ts = std::int64_t(seconds / av_q2d(s.time_base)) + start;
        if (av_seek_frame(format.get(), stream, ts, AVSEEK_FLAG_BACKWARD) >= 0) {
            // Drops what the decoder holds from the old place. A decoder that was drained at the
            // end of the track takes packets again only after this.
            avcodec_flush_buffers(codec.get());
            flushing = false;
            return true;
        }
    }
    // From the start, or where the file cannot seek: read it again from its start.
    return openFile();
}

// The next piece of the track, and the time in the file where it starts (NaN when unknown).
// False at the end of the track or where it breaks off.
bool VideoSound::State::decode(std::vector<std::int16_t>& out, double& at) {
    out.clear();
    // Each round first asks the decoder for a frame and reads one more packet only when it has
    // none, as one packet can give several frames.
    for (;;) {
        const int received = avcodec_receive_frame(codec.get(), frame.get());
        if (received == 0) {
            const AVStream& s = *format->streams[stream];
            const std::int64_t start = s.start_time != AV_NOPTS_VALUE ? s.start_time : 0;
            // The reverse of the sum in seek(): timestamp 20400 with start 400 at 1/8000 gives 2.5
            // s.
            at = frame->best_effort_timestamp != AV_NOPTS_VALUE
                     ? double(frame->best_effort_timestamp - start) * av_q2d(s.time_base)
                     : NAN;
            const bool ok = convert(*frame, out);
            av_frame_unref(frame.get());
            if (!ok) {
                return false;
            }
            // No samples is not the end: the resampler may hold the first ones back, so the next
            // frame is tried.
            if (!out.empty()) {
                return true;
            }
            continue;
        }
        // EAGAIN asks for another packet, but none follows once draining has begun. Any other
        // result, the end of the stream included, finishes the track.
        if (received != AVERROR(EAGAIN) || flushing) {
            return false;
        }
        // The end of the file and a read error are treated alike: the null packet starts draining,
        // so frames still inside the decoder come out before the track ends.
        if (av_read_frame(format.get(), packet.get()) < 0) {
            avcodec_send_packet(codec.get(), nullptr);
            flushing = true;
            continue;
        }
        if (packet->stream_index == stream && packet->size > 0 &&
            !(packet->flags & AV_PKT_FLAG_CORRUPT)) {
            // A packet the decoder refuses ends the reading, but what it took before is still
            // drained and played.
            if (avcodec_send_packet(codec.get(), packet.get()) < 0) {
                avcodec_send_packet(codec.get(), nullptr);
                flushing = true;
            }
        } else if (packet->flags & AV_PKT_FLAG_CORRUPT) {
            avcodec_send_packet(codec.get(), nullptr);
            flushing = true;
        }
        av_packet_unref(packet.get());
    }
}

// False means the frame cannot be turned into samples, which ends the track. True with an empty
// result means only that the resampler has nothing to give yet.
bool VideoSound::State::convert(const AVFrame& f, std::vector<std::int16_t>& out) {
    const int rate = f.sample_rate > 0 ? f.sample_rate : codec->sample_rate;
    const int channels = f.ch_layout.nb_channels;
    if (rate <= 0 || rate > maxSampleRate || channels <= 0 || f.nb_samples <= 0) {
        return false;
    }
    const std::array<int, 3> key{f.format, rate, channels};
    // The sample format, rate or channel count can change within a track; the resampler is then
    // rebuilt, while its output side stays the same.
    if (!resampler || key != resamplerKey) {
        AVChannelLayout in{};
        // Such a frame gives a channel count without saying which speaker each one is, so the
        // usual layout for that count is assumed, stereo for 2.
        if (f.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_default(&in, channels);
        } else if (av_channel_layout_copy(&in, &f.ch_layout) < 0) {
            return false;
        }
        AVChannelLayout layout{};
        av_channel_layout_default(&layout, outChannels);
        SwrContext* s = nullptr;
        const int made = swr_alloc_set_opts2(&s, &layout, AV_SAMPLE_FMT_S16, outRate, &in,
                                             AVSampleFormat(f.format), rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        resampler.reset(s);
        if (made < 0 || !resampler || swr_init(resampler.get()) < 0) {
            resampler.reset();
            return false;
        }
        resamplerKey = key;
    }
    // An upper bound in samples per channel, counting those held from earlier frames. The vector
    // is sized for it and cut below to what really came.
    const int room = swr_get_out_samples(resampler.get(), f.nb_samples);
    if (room <= 0) {
        return true;
    }
    out.resize(std::size_t(room) * std::size_t(outChannels));
    auto* target = reinterpret_cast<std::uint8_t*>(out.data());
    // Interleaved 16-bit output has a single plane, so one pointer is enough for mono and stereo.
    const int made = swr_convert(resampler.get(), &target, room,
                                 const_cast<const std::uint8_t**>(f.extended_data), f.nb_samples);
    out.resize(std::size_t(std::max(made, 0)) * std::size_t(outChannels));
    return made >= 0;
}

std::unique_ptr<VideoSound> VideoSound::open(const std::filesystem::path& file,
                                             SoundOutputFactory factory) {
    auto s = std::make_unique<State>();
    s->file = file;
    if (!s->openFile()) {
        return nullptr;
    }
    const AVCodecParameters& par = *s->format->streams[s->stream]->codecpar;
    if (par.sample_rate <= 0 || par.sample_rate > maxSampleRate || par.ch_layout.nb_channels <= 0) {
        return nullptr;
    }
    s->outRate = par.sample_rate;
    // Six channels are mixed down to 2; a mono track stays mono.
    s->outChannels = par.ch_layout.nb_channels >= 2 ? 2 : 1;
    return std::unique_ptr<VideoSound>(new VideoSound(std::move(s), std::move(factory)));
}

VideoSound::VideoSound(std::unique_ptr<State> state, SoundOutputFactory factory)
    : state_(std::move(state)), factory_(std::move(factory)) {
    // Started in the body, when state_ and factory_ are already in place for the thread to use.
    thread_ = std::thread([this] { run(); });
}

VideoSound::~VideoSound() {
    {
        // Set under the mutex, so the thread cannot miss it between testing its condition and
        // going to sleep. The join must come before the members are destroyed, as the thread uses
        // them to its end.
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool VideoSound::playsAt(double tempo) {
    // A NaN fails both comparisons and so is not playable.
    return tempo >= lowestTempo && tempo <= highestTempo;
}

void VideoSound::play(double seconds, double tempo) {
    if (!playsAt(tempo)) {
        stop();
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        // Returns without waiting for the sound. The heading goes in the same locked step, so
        // heard() gives nothing until the new command's first piece is about to be written.
        command_ = Command{command_.generation + 1, true, std::max(0.0, seconds), tempo};
        heading_.reset();
    }
    wake_.notify_all();
}

void VideoSound::stop() {
    {
        const std::lock_guard lock(mutex_);
        command_ = Command{command_.generation + 1, false, 0, 1};
        heading_.reset();
    }
    wake_.notify_all();
}

std::optional<VideoSound::Heard> VideoSound::heard() const {
    Heading h;
    {
        const std::lock_guard lock(mutex_);
        // A heading of an older command would pair the output's clock with the wrong base and
        // tempo.
        if (!heading_ || heading_->generation != command_.generation) {
            return std::nullopt;
        }
        h = *heading_;
    }
    // The output lives as long as this; it answers while another thread writes to it.
    const std::optional<SoundOutput::Heard> heard = h.output->heard();
    if (!heard) {
        return std::nullopt;
    }
    // The output counts seconds as played, the file runs tempo times as fast: base 10, 3 s heard
    // at tempo 2 gives 16 s.
    return Heard{heard->at, h.base + heard->seconds * h.tempo};
}

// The thread's side: one command after the other, each played until the next one comes.
struct VideoSoundRun {
    VideoSound& sound;
    int generation;

    bool current() {
        const std::lock_guard lock(sound.mutex_);
        return !sound.quit_ && sound.command_.generation == generation;
    }
    // From the first sample on, the output tells where the track is heard.
    void publish(double base, double tempo, SoundOutput& output) {
        const std::lock_guard lock(sound.mutex_);
        // Test and store share one lock, so a command that arrives just before cannot be given the
        // heading of the one it replaced.
        if (sound.command_.generation == generation) {
            sound.heading_ = VideoSound::Heading{generation, base, tempo, &output};
        }
    }
    // Waits a moment, or less when the next command comes.
    void pause(std::chrono::milliseconds time) {
        std::unique_lock lock(sound.mutex_);
        sound.wake_.wait_for(
            lock, time, [this] { return sound.quit_ || sound.command_.generation != generation; });
    }

    void play(double from, double tempo);
};

void VideoSoundRun::play(double from, double tempo) {
    VideoSound::State& s = *sound.state_;
    if (!s.seek(from)) {
        return;
    }
    // A tempo within a millionth of 1 goes straight to the output without a filter.
    const bool stretching = std::abs(tempo - 1.0) > 1e-6;
    if (stretching) {
        s.tempo = TempoFilter::make(s.outRate, s.outChannels, tempo);
        if (!s.tempo) {
            return; // no tempo filter: left silent rather than played at the wrong pitch
        }
    }
    if (!s.output) {
        s.output = openSoundOutput(sound.factory_, s.outRate, s.outChannels);
    } else {
        // Clears what the previous command left, since the positions below are counted from the
        // first sample of this one.
        s.output->flush();
    }
    SoundOutput& output = *s.output;
    const std::size_t ch = std::size_t(s.outChannels);
    // In frames, one sample for each channel: 220 at 22050 Hz. At least 1, or the writing loop
    // would stop without writing.
    const std::size_t piece = std::max<std::size_t>(1, std::size_t(s.outRate * pieceSeconds));
    std::optional<double> base; // where in the file the first sample written lies
    std::uint64_t written = 0;
    std::vector<std::int16_t> samples;
    bool end = false;
    while (!end && current()) {
        double at = NAN;
        if (!s.decode(samples, at)) {
            end = true;
            // The empty last piece still goes through the tempo filter with the end flag set, so
            // that it can give out what it holds.
            samples.clear();
        } else if (!base) {
            // What lies before the point asked for is not played.
            double start = std::isfinite(at) ? at : from;
            if (start < from) {
                // Counted in whole frames so that left and right stay in step: from 2.0 s, a piece
                // starting at 1.95 s in stereo at 8000 Hz loses 400 frames, or 800 samples.
                const std::size_t drop = std::size_t(std::llround((from - start) * s.outRate)) * ch;
                // The whole piece lies before the point; base stays unset, so the next one is
                // tested the same way.
                if (drop >= samples.size()) {
                    continue;
                }
                samples.erase(samples.begin(), samples.begin() + std::ptrdiff_t(drop));
                start = from;
            }
            base = start;
        }
        if (stretching) {
            s.tempo->stretch(samples, end);
        }
        // Reached only when the track ended before the point asked for; nothing is written and the
        // loop ends.
        if (!base) {
            continue;
        }
        for (std::size_t offset = 0; offset < samples.size();) {
            if (!current()) {
                return;
            }
            const std::size_t frames = std::min(piece, (samples.size() - offset) / ch);
            if (frames == 0) {
                break;
            }
            if (written == 0) {
                // Known from here, also while the server holds the first piece back.
                publish(*base, tempo, output);
            }
            output.write(samples.data() + offset, frames);
            offset += frames * ch;
            written += frames;
        }
    }
    // The last of the track is heard out.
    while (base && current()) {
        const std::optional<SoundOutput::Heard> heard = output.heard();
        // Written frames are counted after stretching, in the output's own time: 88200 at 44100 Hz
        // are heard out after 2 s.
        if (!heard || heard->seconds >= double(written) / s.outRate) {
            break;
        }
        pause(std::chrono::milliseconds(10));
    }
}

void VideoSound::run() {
    int served = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        // Only the newest command is kept, so those that came and were replaced while another was
        // being served are skipped.
        wake_.wait(lock, [&] { return quit_ || command_.generation != served; });
        if (quit_) {
            break;
        }
        const Command c = command_;
        served = c.generation;
        // The run takes this mutex itself in current(), publish() and pause(), and play() and
        // stop() need it to interrupt the run.
        lock.unlock();
        try {
            if (c.play) {
                VideoSoundRun{*this, c.generation}.play(c.from, c.tempo);
            } else if (state_->output) {
                state_->output->flush();
            }
        } catch (...) {
            // A track that fails part-way is silent from there; the pictures go on.
        }
        lock.lock();
        // A finished command no longer has a position to report. If a newer one has come, the
        // heading is left to it.
        if (command_.generation == served) {
            heading_.reset();
        }
    }
    lock.unlock();
    if (state_->output) {
        state_->output->flush();
    }
}

} // namespace platform

#include "platform/media/sound_decode.h"

#include "platform/media/ffmpeg_loader.h"

#include "platform/media/ffmpeg_handles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <string>

namespace platform {
namespace {

struct ResamplerFreer {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

// Far above any rate a sound card plays; a header that claims more is broken.
constexpr int maxSampleRate = 768000;

} // namespace

struct WavDecoder::State {
    ffmpeg::Format format;
    ffmpeg::Codec codec;
    ffmpeg::Packet packet;
    ffmpeg::Frame frame;
    std::unique_ptr<SwrContext, ResamplerFreer> resampler;
    int stream = -1;

    // What the resampler was set up for, from the first decoded frame: codecs such as ADPCM
    // only know their layout for certain once they have decoded something.
    int inFormat = -1;
    int inRate = 0;
    int inChannels = 0;
    int outChannels = 0;

    enum class Phase { Reading, Flushing, Done };
    Phase phase = Phase::Reading;

    bool setUpResampler(const AVFrame& f);
    bool convert(const AVFrame& f, std::vector<std::int16_t>& out);
    void finish(std::vector<std::int16_t>& out);
};

bool WavDecoder::State::setUpResampler(const AVFrame& f) {
    const int rate = f.sample_rate > 0 ? f.sample_rate : codec->sample_rate;
    const int channels = f.ch_layout.nb_channels;
    if (rate <= 0 || rate > maxSampleRate || channels <= 0) {
        return false;
    }
    AVChannelLayout in{};
    if (f.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        // A plain WAV header names no speakers; mixing down needs to know them.
        av_channel_layout_default(&in, channels);
    } else if (av_channel_layout_copy(&in, &f.ch_layout) < 0) {
        return false;
    }
    AVChannelLayout out{};
    av_channel_layout_default(&out, channels >= 2 ? 2 : 1);
    SwrContext* s = nullptr;
    const int made = swr_alloc_set_opts2(&s, &out, AV_SAMPLE_FMT_S16, rate, &in,
                                         static_cast<AVSampleFormat>(f.format), rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    resampler.reset(s);
    if (made < 0 || !resampler || swr_init(resampler.get()) < 0) {
        resampler.reset();
        return false;
    }
    inFormat = f.format;
    inRate = rate;
    inChannels = channels;
    outChannels = out.nb_channels;
    return true;
}

bool WavDecoder::State::convert(const AVFrame& f, std::vector<std::int16_t>& out) {
    if (!resampler) {
        if (!setUpResampler(f)) {
            return false;
        }
    } else if (f.format != inFormat || f.ch_layout.nb_channels != inChannels ||
               (f.sample_rate > 0 && f.sample_rate != inRate)) {
        // A stream that changes its shape part-way is broken from there on.
        return false;
    }
    const int room = swr_get_out_samples(resampler.get(), f.nb_samples);
    if (room < 0) {
        return false;
    }
    const std::size_t before = out.size();
    out.resize(before + static_cast<std::size_t>(room) * outChannels);
    auto* target = reinterpret_cast<std::uint8_t*>(out.data() + before);
    const int frames = swr_convert(resampler.get(), &target, room,
                                   const_cast<const std::uint8_t**>(f.extended_data), f.nb_samples);
    out.resize(before + static_cast<std::size_t>(frames > 0 ? frames : 0) * outChannels);
    return frames >= 0;
}

void WavDecoder::State::finish(std::vector<std::int16_t>& out) {
    phase = Phase::Done;
    if (!resampler) {
        return;
    }
    const int room = swr_get_out_samples(resampler.get(), 0);
    if (room <= 0) {
        return;
    }
    const std::size_t before = out.size();
    out.resize(before + static_cast<std::size_t>(room) * outChannels);
    auto* target = reinterpret_cast<std::uint8_t*>(out.data() + before);
    const int frames = swr_convert(resampler.get(), &target, room, nullptr, 0);
    out.resize(before + static_cast<std::size_t>(frames > 0 ? frames : 0) * outChannels);
}

WavDecoder::WavDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
WavDecoder::~WavDecoder() = default;

std::unique_ptr<WavDecoder> WavDecoder::open(const std::filesystem::path& file) {
    auto s = std::make_unique<State>();
    // Only RIFF WAVE files are sounds, whatever else FFmpeg could make of a file.
    const AVInputFormat* wav = detail::useFfmpeg() ? av_find_input_format("wav") : nullptr;
    if (wav == nullptr) {
        return nullptr;
    }
    // "file:" keeps a colon in the host path (a drive link "c:") from reading as a protocol.
    const std::string url = "file:" + file.string();
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, url.c_str(), wav, nullptr) < 0) {
        return nullptr;
    }
    s->format.reset(format);

    const AVCodec* decoder = nullptr;
    s->stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (s->stream < 0 || decoder == nullptr) {
        return nullptr;
    }
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != s->stream) {
            format->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    s->codec.reset(avcodec_alloc_context3(decoder));
    if (!s->codec ||
        avcodec_parameters_to_context(s->codec.get(), format->streams[s->stream]->codecpar) < 0 ||
        avcodec_open2(s->codec.get(), decoder, nullptr) < 0) {
        return nullptr;
    }
    s->packet.reset(av_packet_alloc());
    s->frame.reset(av_frame_alloc());
    if (!s->packet || !s->frame) {
        return nullptr;
    }
    return std::unique_ptr<WavDecoder>(new WavDecoder(std::move(s)));
}

bool WavDecoder::read(std::vector<std::int16_t>& samples) {
    State& s = *state_;
    samples.clear();
    while (samples.empty() && s.phase != State::Phase::Done) {
        const int received = avcodec_receive_frame(s.codec.get(), s.frame.get());
        if (received == 0) {
            const bool ok = s.convert(*s.frame, samples);
            av_frame_unref(s.frame.get());
            if (!ok) {
                s.finish(samples);
            }
            continue;
        }
        if (received != AVERROR(EAGAIN) || s.phase == State::Phase::Flushing) {
            // The end of the stream, or a decoding error: either way the sound ends here.
            s.finish(samples);
            continue;
        }
        int sent = 0;
        if (av_read_frame(s.format.get(), s.packet.get()) < 0) {
            sent = -1;
        } else {
            if (s.packet->stream_index == s.stream) {
                sent = avcodec_send_packet(s.codec.get(), s.packet.get());
            }
            av_packet_unref(s.packet.get());
        }
        if (sent < 0) {
            // A file that ends or breaks off still hands out what the decoder holds.
            avcodec_send_packet(s.codec.get(), nullptr);
            s.phase = State::Phase::Flushing;
        }
    }
    return !samples.empty();
}

int WavDecoder::sampleRate() const {
    return state_->inRate;
}
int WavDecoder::channels() const {
    return state_->outChannels;
}

} // namespace platform

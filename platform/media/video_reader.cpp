#include "platform/media/video_reader.h"

#include "platform/media/ffmpeg_loader.h"

#include "platform/dos/machine.h"
#include "platform/media/ffmpeg_handles.h"
#include "platform/media/media_file.h"
#include "platform/media/video_scale.h"
#include "platform/system/failure.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <system_error>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Far beyond any video a program of the time played, and well inside what a frame may take.
constexpr int maxSide = 8192;

struct ScalerFreer {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

[[noreturn]] void invalid() {
    throw Failure(code::InvalidPictureOrAnimation);
}

AVRational frameRateOf(const AVStream& stream) {
    for (const AVRational r : {stream.avg_frame_rate, stream.r_frame_rate}) {
        if (r.num > 0 && r.den > 0 && av_q2d(r) >= 0.1 && av_q2d(r) <= 1000) {
            return r;
        }
    }
    const AVRational perTick = av_inv_q(stream.time_base);
    if (perTick.num > 0 && perTick.den > 0 && av_q2d(perTick) >= 0.1 && av_q2d(perTick) <= 1000) {
        return perTick;
    }
    return AVRational{15, 1};
}

} // namespace

struct VideoReader::State {
    ffmpeg::Format format;
    ffmpeg::Codec codec;
    ffmpeg::Packet packet;
    ffmpeg::Frame frame;
    std::unique_ptr<SwsContext, ScalerFreer> scaler;
    std::vector<std::uint32_t> native; // an RGB picture's colours at its own size
    // What the scaler was made for, and the colours it was told of.
    std::array<int, 5> scalerKey{};
    int configuredSpace = -1;
    bool configuredRange = false;
    int stream = -1;
    AVRational rate{15, 1};
    std::int64_t startTime = 0;
    bool flushing = false;
    bool done = false;
    bool fromStart = true; // no picture has come out since the file was opened at its start
};

VideoReader::VideoReader(const Machine& machine, const std::string& dosPath) {
    const ResolvedPath resolved = resolveMediaFile(machine, dosPath);
    path_ = machine.fullPath(dosPath);
    host_ = resolved.host;
    open();
}

VideoReader::VideoReader(const std::filesystem::path& hostFile)
    : path_(hostFile.string()), host_(hostFile) {
    std::error_code ec;
    if (!std::filesystem::exists(host_, ec)) {
        throw Failure(code::FileNotFound);
    }
    open();
}

VideoReader::~VideoReader() = default;

void VideoReader::open() {
    // Anything but a regular file (a pipe, a device on drive Z:) could block the open for good.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(host_, ec)) {
        invalid();
    }
    reopen();
    const AVStream& stream = *state_->format->streams[state_->stream];
    const AVCodecParameters& par = *stream.codecpar;
    info_.width = par.width;
    info_.height = par.height;
    info_.frameRate = av_q2d(state_->rate);
    info_.codec = avcodec_get_name(par.codec_id);
    if (stream.nb_frames > 0 && stream.nb_frames < INT_MAX) {
        info_.frameCount = int(stream.nb_frames);
    } else if (stream.duration > 0) {
        const std::int64_t frames =
            av_rescale_q(stream.duration, stream.time_base, av_inv_q(state_->rate));
        info_.frameCount = int(std::clamp<std::int64_t>(frames, 0, INT_MAX));
    }
    const int audio =
        av_find_best_stream(state_->format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio >= 0) {
        const AVCodecParameters& a = *state_->format->streams[audio]->codecpar;
        info_.audioCodec = avcodec_get_name(a.codec_id);
        info_.audioRate = a.sample_rate;
        info_.audioChannels = a.ch_layout.nb_channels;
    }
    // The first picture must decode, or the file is no video that can be played.
    if (!decodeNext()) {
        invalid();
    }
    if (info_.width <= 0 || info_.height <= 0) {
        info_.width = state_->frame->width;
        info_.height = state_->frame->height;
    }
    pending_ = true;
}

// Opens the file afresh, up to the decoder of its picture stream. A file that cannot be opened
// again leaves the reader without one: it has no pictures until a later reopen works.
void VideoReader::reopen() {
    state_.reset();
    try {
        state_ = openState();
    } catch (const Failure&) {
        // A file that has gone since (a removed medium) says so; one that has changed into
        // something else is no video.
        std::error_code ec;
        if (!std::filesystem::exists(host_, ec)) {
            throw Failure(code::FileNotFound);
        }
        throw;
    }
}

std::unique_ptr<VideoReader::State> VideoReader::openState() const {
    auto s = std::make_unique<State>();
    // Only AVI files are videos here, whatever else FFmpeg could make of a file, and they read
    // only themselves: no other file or address that a file could name is opened.
    const AVInputFormat* avi = detail::useFfmpeg() ? av_find_input_format("avi") : nullptr;
    if (avi == nullptr) {
        invalid();
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // "file:" keeps a colon in the host path (a drive link "c:") from reading as a protocol.
    const std::string url = "file:" + host_.string();
    AVFormatContext* format = nullptr;
    const int opened = avformat_open_input(&format, url.c_str(), avi, &options);
    av_dict_free(&options);
    if (opened < 0) {
        invalid();
    }
    s->format.reset(format);

    const AVCodec* decoder = nullptr;
    s->stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (s->stream < 0 || decoder == nullptr) {
        invalid();
    }
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (int(i) != s->stream) {
            format->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    AVStream& stream = *format->streams[s->stream];
    if (stream.codecpar->width > maxSide || stream.codecpar->height > maxSide) {
        invalid();
    }
    s->rate = frameRateOf(stream);
    s->startTime = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;
    s->codec.reset(avcodec_alloc_context3(decoder));
    if (!s->codec || avcodec_parameters_to_context(s->codec.get(), stream.codecpar) < 0) {
        invalid();
    }
    s->codec->pkt_timebase = stream.time_base;
    s->codec->max_pixels = std::int64_t(maxSide) * maxSide;
    if (avcodec_open2(s->codec.get(), decoder, nullptr) < 0) {
        invalid();
    }
    s->packet.reset(av_packet_alloc());
    s->frame.reset(av_frame_alloc());
    if (!s->packet || !s->frame) {
        throw Failure(code::OutOfMemory);
    }
    return s;
}

bool VideoReader::next() {
    if (pending_) {
        pending_ = false;
        if (frame_ >= skipBelow_) {
            return true;
        }
    }
    while (decodeNext()) {
        if (frame_ >= skipBelow_) {
            return true;
        }
    }
    return false;
}

// The next picture out of the decoder, whatever its number.
bool VideoReader::decodeNext() {
    if (!state_) {
        brokenOff_ = true;
        endFrame_ = frame_ + 1;
        return false;
    }
    State& s = *state_;
    while (!s.done) {
        av_frame_unref(s.frame.get());
        const int received = avcodec_receive_frame(s.codec.get(), s.frame.get());
        if (received == 0) {
            const AVFrame& f = *s.frame;
            if (f.width <= 0 || f.height <= 0 || f.width > maxSide || f.height > maxSide) {
                brokenOff_ = true;
                break;
            }
            int number = frame_ + 1;
            const bool first = std::exchange(s.fromStart, false);
            if (f.best_effort_timestamp != AV_NOPTS_VALUE) {
                const AVStream& stream = *s.format->streams[s.stream];
                std::int64_t n = av_rescale_q_rnd(
                    f.best_effort_timestamp - s.startTime, stream.time_base, av_inv_q(s.rate),
                    AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
                // An AVI file's times are its chunks', in the order they are decoded. A codec
                // that holds pictures back to show them in another order (B-frames) hands each
                // out with the time of a later chunk: the first picture of the file is 0, and
                // every later one as far behind its time.
                if (first) {
                    lag_ = n;
                }
                n -= lag_;
                // Pictures come in the order they are shown; a time that goes back is broken.
                if (n > frame_ && n < INT_MAX / 2) {
                    number = int(n);
                }
            } else if (first) {
                lag_ = 0;
            }
            frame_ = number;
            return true;
        }
        if (received == AVERROR_EOF) {
            break;
        }
        if (received != AVERROR(EAGAIN) || s.flushing) {
            brokenOff_ = true; // a picture that does not decode
            break;
        }
        const int read = av_read_frame(s.format.get(), s.packet.get());
        if (read < 0) {
            // The end of the file: the decoder still holds what it has.
            if (read != AVERROR_EOF) {
                brokenOff_ = true;
            }
            avcodec_send_packet(s.codec.get(), nullptr);
            s.flushing = true;
            continue;
        }
        const AVPacket& p = *s.packet;
        if (p.stream_index != s.stream || p.size == 0) {
            // An empty chunk repeats the picture before it.
            av_packet_unref(s.packet.get());
            continue;
        }
        if (p.flags & AV_PKT_FLAG_CORRUPT) {
            // A chunk the file breaks off in the middle of.
            av_packet_unref(s.packet.get());
            brokenOff_ = true;
            avcodec_send_packet(s.codec.get(), nullptr);
            s.flushing = true;
            continue;
        }
        const int sent = avcodec_send_packet(s.codec.get(), s.packet.get());
        av_packet_unref(s.packet.get());
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            brokenOff_ = true;
            avcodec_send_packet(s.codec.get(), nullptr);
            s.flushing = true;
        }
    }
    s.done = true;
    endFrame_ = frame_ + 1;
    return false;
}

void VideoReader::seek(int frame) {
    frame = std::max(0, frame);
    skipBelow_ = frame;
    brokenOff_ = false;
    if (pending_ && frame_ >= frame && frame == 0) {
        return; // the first picture is still there to be handed out
    }
    pending_ = false;
    if (frame > 0 && state_) {
        State& s = *state_;
        const AVStream& stream = *s.format->streams[s.stream];
        const std::int64_t ts =
            av_rescale_q(frame, av_inv_q(s.rate), stream.time_base) + s.startTime;
        if (av_seek_frame(s.format.get(), s.stream, ts, AVSEEK_FLAG_BACKWARD) >= 0) {
            avcodec_flush_buffers(s.codec.get());
            s.flushing = false;
            s.done = false;
            s.fromStart = false;
            frame_ = -1;
            return;
        }
    }
    // The start is read afresh, so that every pass shows what the first one did even where a
    // damaged index would lead a seek astray; so is a file without an index, which cannot seek.
    frame_ = -1;
    reopen();
}

bool VideoReader::convert(std::uint8_t* pixels, int stride, int width, int height) {
    if (!state_) {
        return false;
    }
    State& s = *state_;
    const AVFrame& f = *s.frame;
    if (f.width <= 0 || f.height <= 0 || f.data[0] == nullptr || width <= 0 || height <= 0) {
        return false;
    }
    const auto format = AVPixelFormat(f.format);
    const bool same = f.width == width && f.height == height;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    const bool yuv = d != nullptr && !(d->flags & AV_PIX_FMT_FLAG_RGB) &&
                     !(d->flags & AV_PIX_FMT_FLAG_PAL) && d->nb_components >= 3;
    if (!same && !yuv) {
        // RGB and palette pictures take their colours at their own size, then the size.
        const std::size_t count = std::size_t(f.width) * std::size_t(f.height);
        if (s.native.size() != count) {
            s.native.assign(count, 0);
        }
        if (!convertInto(s, reinterpret_cast<std::uint8_t*>(s.native.data()), f.width * 4, f.width,
                         f.height)) {
            return false;
        }
        scaleBilinear(s.native.data(), f.width * 4, f.width, f.height,
                      reinterpret_cast<std::uint32_t*>(pixels), stride, width, height);
        return true;
    }
    return convertInto(s, pixels, stride, width, height);
}

// Through FFmpeg's scaler: the colours, and the size where the picture is YUV.
bool VideoReader::convertInto(State& s, std::uint8_t* pixels, int stride, int width, int height) {
    const AVFrame& f = *s.frame;
    const auto format = AVPixelFormat(f.format);
    const bool same = f.width == width && f.height == height;
    const std::array<int, 5> key{f.width, f.height, f.format, width, height};
    if (!s.scaler || key != s.scalerKey) {
        s.scaler.reset(sws_getContext(f.width, f.height, format, width, height, AV_PIX_FMT_RGB32,
                                      same ? SWS_POINT : SWS_BILINEAR, nullptr, nullptr, nullptr));
        s.scalerKey = key;
        s.configuredSpace = -1;
    }
    if (!s.scaler) {
        return false;
    }
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    if (d != nullptr && !(d->flags & AV_PIX_FMT_FLAG_RGB) && !(d->flags & AV_PIX_FMT_FLAG_PAL) &&
        d->nb_components >= 3) {
        // Pictures of today say which colours their numbers mean; the old ones were all BT.601.
        int space = SWS_CS_ITU601;
        if (f.colorspace == AVCOL_SPC_BT709) {
            space = SWS_CS_ITU709;
        } else if (f.colorspace == AVCOL_SPC_BT2020_NCL || f.colorspace == AVCOL_SPC_BT2020_CL) {
            space = SWS_CS_BT2020;
        }
        const bool fullRange = f.color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P ||
                               format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
                               format == AV_PIX_FMT_YUVJ440P;
        if (s.configuredSpace != space || s.configuredRange != fullRange) {
            sws_setColorspaceDetails(s.scaler.get(), sws_getCoefficients(space), fullRange,
                                     sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
            s.configuredSpace = space;
            s.configuredRange = fullRange;
        }
    }
    std::uint8_t* planes[4] = {pixels, nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    return sws_scale(s.scaler.get(), f.data, f.linesize, 0, f.height, planes, strides) > 0;
}

} // namespace platform

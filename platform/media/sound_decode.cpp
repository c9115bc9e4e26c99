#include "platform/media/sound_decode.h"

#include "platform/media/ffmpeg_loader.h"

#include "platform/dos/file_replace.h"
#include "platform/media/ffmpeg_handles.h"
#include "platform/system/failure.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include <unistd.h>

namespace platform {
namespace {

struct ResamplerFreer {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

// Far above any rate a sound card plays; a header that claims more is broken.
constexpr int maxSampleRate = 768000;

std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

void putLe32(std::string& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[at + std::size_t(i)] = char(value >> (8 * i));
    }
}

// What FFmpeg's WAV reader gets to see of a file: the RIFF header, then only the chunks that
// carry the sound ("ds64", "fmt ", "fact", "data"), each held to what the file holds. FFmpeg
// trusts the sizes of metadata chunks far enough to allocate them before it reads them, so a
// file of a few bytes could make it take gigabytes; those chunks never reach it.
class WavView {
public:
    // None when the file is no RIFF WAVE file.
    static std::optional<WavView> of(const RegularFile& file) {
        WavView view(file);
        std::uint8_t header[12];
        if (!view.readFile(0, header, sizeof header) ||
            (std::memcmp(header, "RIFF", 4) != 0 && std::memcmp(header, "RF64", 4) != 0 &&
             std::memcmp(header, "BW64", 4) != 0) ||
            std::memcmp(header + 8, "WAVE", 4) != 0) {
            return std::nullopt;
        }
        // The whole size is made anew once the chunks are known; RF64 keeps its marker.
        view.add(std::string(reinterpret_cast<const char*>(header), sizeof header));
        const bool sixtyFour = std::memcmp(header, "RIFF", 4) != 0;
        const std::uint64_t fileSize = file.size();
        for (std::uint64_t at = sizeof header; at + 8 <= fileSize;) {
            std::uint8_t chunk[8];
            if (!view.readFile(at, chunk, sizeof chunk)) {
                break;
            }
            const std::uint32_t size = le32(chunk + 4);
            const std::uint64_t body = at + 8;
            const std::uint64_t left = fileSize - body;
            const bool data = std::memcmp(chunk, "data", 4) == 0;
            if (data) {
                // An unknown or 64-bit length, or one beyond the file: the sound lasts to its end.
                const bool open = sixtyFour || size == 0 || size == 0xFFFFFFFF;
                view.add(at, 8);
                view.add(body, open ? left : std::min<std::uint64_t>(size, left));
                break;
            }
            const bool kept = std::memcmp(chunk, "ds64", 4) == 0 ||
                              std::memcmp(chunk, "fmt ", 4) == 0 ||
                              std::memcmp(chunk, "fact", 4) == 0;
            if (size > left) {
                if (kept) {
                    std::string cut(reinterpret_cast<const char*>(chunk), sizeof chunk);
                    putLe32(cut, 4, std::uint32_t(left));
                    view.add(std::move(cut));
                    view.add(body, left);
                }
                break; // nothing lies beyond a chunk that runs past the end
            }
            const std::uint64_t padded = std::min<std::uint64_t>(size + (size & 1), left);
            if (kept) {
                view.add(at, 8 + padded);
            }
            at = body + padded;
        }
        if (!sixtyFour) {
            putLe32(view.pieces_.front().bytes, 4,
                    std::uint32_t(std::min<std::uint64_t>(view.size_ - 8, 0xFFFFFFFFu)));
        }
        return view;
    }

    std::uint64_t size() const { return size_; }

    // Reads from the view at `at`; the count read, 0 at the end, -1 on a failure.
    long read(std::uint64_t at, std::uint8_t* out, std::size_t count) const {
        std::uint64_t start = 0;
        for (const Piece& piece : pieces_) {
            if (at < start + piece.length) {
                const std::uint64_t offset = at - start;
                const std::size_t n =
                    std::size_t(std::min<std::uint64_t>(count, piece.length - offset));
                if (!piece.bytes.empty()) {
                    std::memcpy(out, piece.bytes.data() + offset, n);
                    return long(n);
                }
                const ssize_t got = ::pread(fd_, out, n, off_t(piece.from + offset));
                return got < 0 ? -1 : long(got);
            }
            start += piece.length;
        }
        return 0;
    }

private:
    struct Piece {
        std::uint64_t from = 0; // where in the file, for a piece of the file
        std::uint64_t length = 0;
        std::string bytes; // the bytes themselves, for a piece made here
    };

    explicit WavView(const RegularFile& file) : fd_(file.descriptor()) {}

    bool readFile(std::uint64_t at, std::uint8_t* out, std::size_t count) const {
        return ::pread(fd_, out, count, off_t(at)) == ssize_t(count);
    }
    void add(std::string bytes) {
        size_ += bytes.size();
        const std::uint64_t length = bytes.size();
        pieces_.push_back({0, length, std::move(bytes)});
    }
    void add(std::uint64_t from, std::uint64_t length) {
        if (length > 0) {
            size_ += length;
            pieces_.push_back({from, length, {}});
        }
    }

    int fd_;
    std::vector<Piece> pieces_;
    std::uint64_t size_ = 0;
};

// FFmpeg reads the view through this.
struct ViewReader {
    explicit ViewReader(const std::filesystem::path& path) : file(path) {}

    RegularFile file;
    std::optional<WavView> view;
    std::uint64_t position = 0;

    static int read(void* opaque, std::uint8_t* buffer, int size) {
        auto* self = static_cast<ViewReader*>(opaque);
        const long n = self->view->read(self->position, buffer, std::size_t(std::max(size, 0)));
        if (n < 0) {
            return AVERROR(EIO);
        }
        if (n == 0) {
            return AVERROR_EOF;
        }
        self->position += std::uint64_t(n);
        return int(n);
    }

    static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
        auto* self = static_cast<ViewReader*>(opaque);
        const auto size = std::int64_t(self->view->size());
        std::int64_t to = 0;
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return size;
        case SEEK_SET:
            to = offset;
            break;
        case SEEK_CUR:
            to = std::int64_t(self->position) + offset;
            break;
        case SEEK_END:
            to = size + offset;
            break;
        default:
            return AVERROR(EINVAL);
        }
        if (to < 0) {
            return AVERROR(EINVAL);
        }
        self->position = std::uint64_t(to);
        return to;
    }
};

struct IoFreer {
    void operator()(AVIOContext* io) const {
        if (io) {
            av_freep(&io->buffer);
        }
        avio_context_free(&io);
    }
};

} // namespace

struct WavDecoder::State {
    // Freed in this order from the bottom up: the format before the reading it uses.
    std::unique_ptr<ViewReader> reader;
    std::unique_ptr<AVIOContext, IoFreer> io;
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
    try {
        s->reader = std::make_unique<ViewReader>(file);
    } catch (const Failure&) {
        return nullptr; // missing, or no regular file: a FIFO or a device could block for good
    }
    s->reader->view = WavView::of(s->reader->file);
    if (!s->reader->view) {
        return nullptr;
    }
    constexpr int bufferSize = 32768;
    auto* buffer = static_cast<unsigned char*>(av_malloc(bufferSize));
    if (buffer == nullptr) {
        return nullptr;
    }
    s->io.reset(avio_alloc_context(buffer, bufferSize, 0, s->reader.get(), ViewReader::read,
                                   nullptr, ViewReader::seek));
    if (!s->io) {
        av_free(buffer);
        return nullptr;
    }
    AVFormatContext* format = avformat_alloc_context();
    if (format == nullptr) {
        return nullptr;
    }
    format->pb = s->io.get();
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&format, "", wav, nullptr) < 0) {
        return nullptr; // FFmpeg has freed the format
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

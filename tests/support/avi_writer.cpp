/*
 * Writes pictures and optional sound from memory into an AVI file with FFmpeg's muxer. writeAvi
 * checks the input, then Writer adds the streams, opens the file and writes header, pictures,
 * sound and trailer, an order the muxer requires. The two palette codecs are packed by hand from
 * colour indexes; the others go through an FFmpeg encoder, and an empty encoder_ is what sends
 * writePictures down the first path. Failures are thrown, and the owning pointers then release
 * what was opened.
 */
#include "tests/support/avi_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace fixtures {
namespace {

struct FormatFreer {
    void operator()(AVFormatContext* f) const {
        // avformat_free_context does not close the file, so that comes first. pb is still null
        // when the writer fails before opening it.
        if (f->pb != nullptr) {
            avio_closep(&f->pb);
        }
        avformat_free_context(f);
    }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerFreer {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

void check(int result, const char* what) {
    // FFmpeg reports errors as negative numbers. Zero and positive results are successes, so
    // testing for nonzero would be wrong.
    if (result < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(result, text, sizeof text);
        throw std::runtime_error(std::string(what) + ": " + text);
    }
}

// The pictures as palette indexes, with the palette of the colours they use.
struct Indexed {
    std::vector<std::vector<std::uint8_t>> pictures;
    // 0xRRGGBB values; a colour's position is its index.
    std::vector<std::uint32_t> palette;
};

Indexed toIndexes(const AviVideo& video) {
    Indexed out;
    // Shared by all pictures, because the file carries one palette. Indexes are given in order of
    // first appearance.
    std::map<std::uint32_t, std::uint8_t> index;
    for (const auto& picture : video.pictures) {
        std::vector<std::uint8_t>& indexes = out.pictures.emplace_back(picture.size());
        for (std::size_t i = 0; i < picture.size(); ++i) {
            // The top byte is dropped, so 0xFF102030 and 0x00102030 are one colour.
            const std::uint32_t c = picture[i] & 0xFFFFFF;
            auto it = index.find(c);
            if (it == index.end()) {
                // Tested before adding: the 256th colour still gets index 255, while the 257th
                // would wrap round to 0.
                if (out.palette.size() == 256) {
                    throw std::invalid_argument("more than 256 colours");
                }
                it = index.emplace(c, std::uint8_t(out.palette.size())).first;
                out.palette.push_back(c);
            }
            indexes[i] = it->second;
        }
    }
    // Filled up with black, since addVideo copies 256 entries whatever the number used.
    out.palette.resize(256, 0);
    return out;
}

// Every 4 x 4 block in the one colour of its top left pixel, blocks from the bottom row up.
std::vector<std::uint8_t> msVideo1Palette(const std::vector<std::uint8_t>& px, int w, int h) {
    std::vector<std::uint8_t> out;
    for (int by = h / 4 - 1; by >= 0; --by) {
        for (int bx = 0; bx < w / 4; ++bx) {
            // With w = 8, block bx = 1, by = 1 starts at 1 * 4 * 8 + 1 * 4 = 36, which is row 4,
            // column 4.
            out.push_back(px[std::size_t(by * 4 * w + bx * 4)]);
            out.push_back(0x80); // one colour for the whole block
        }
    }
    return out;
}

// Each row from the bottom up as runs of one value, each row ended, then the end of the picture.
std::vector<std::uint8_t> rlePalette(const std::vector<std::uint8_t>& px, int w, int h) {
    std::vector<std::uint8_t> out;
    for (int y = h - 1; y >= 0; --y) {
        const std::uint8_t* row = &px[std::size_t(y * w)];
        for (int x = 0; x < w;) {
            int run = 1;
            // The count is one byte, so 300 equal pixels become runs of 255 and 45. It starts at 1
            // because a count of 0 introduces the end marks.
            while (x + run < w && run < 255 && row[x + run] == row[x]) {
                ++run;
            }
            out.push_back(std::uint8_t(run));
            out.push_back(row[x]);
            x += run;
        }
        // 0 0 ends a row and 0 1 the picture. The last row written, y = 0, gets only the second: 5
        // 5 5 7 there becomes 3 5 1 7 0 1.
        out.push_back(0);
        out.push_back(y == 0 ? 1 : 0);
    }
    return out;
}

class Writer {
public:
    Writer(const std::filesystem::path& file, const AviVideo& video) : video_(video) {
        AVFormatContext* f = nullptr;
        check(avformat_alloc_output_context2(&f, nullptr, "avi", file.c_str()), "the AVI muxer");
        format_.reset(f);
    }

    void write() {
        addVideo();
        if (!video_.sound.empty()) {
            addSound();
        }
        check(avio_open(&format_->pb, format_->url, AVIO_FLAG_WRITE), "opening the file");
        // The streams must exist by now. The muxer may change their time bases here, so later
        // timestamps are converted to the stream's own base.
        check(avformat_write_header(format_.get(), nullptr), "the header");
        writePictures();
        // All pictures are handed over before the sound; av_interleaved_write_frame orders packets
        // by time as far as its buffering reaches.
        if (!video_.sound.empty()) {
            writeSound();
        }
        check(av_write_trailer(format_.get()), "the index");
    }

private:
    void addVideo() {
        pictureStream_ = avformat_new_stream(format_.get(), nullptr);
        if (pictureStream_ == nullptr) {
            throw std::runtime_error("no stream");
        }
        pictureStream_->time_base = AVRational{1, video_.rate};
        if (video_.codec == AviCodec::MsVideo1Palette || video_.codec == AviCodec::RlePalette) {
            indexed_ = toIndexes(video_);
            AVCodecParameters& par = *pictureStream_->codecpar;
            par.codec_type = AVMEDIA_TYPE_VIDEO;
            par.codec_id =
                video_.codec == AviCodec::RlePalette ? AV_CODEC_ID_MSRLE : AV_CODEC_ID_MSVIDEO1;
            par.codec_tag = video_.codec == AviCodec::RlePalette ? 1 : MKTAG('C', 'R', 'A', 'M');
            par.width = video_.width;
            par.height = video_.height;
            par.bits_per_coded_sample = 8;
            par.format = AV_PIX_FMT_PAL8;
            // The palette follows the bitmap header, as RGBQUADs.
            par.extradata =
                static_cast<std::uint8_t*>(av_mallocz(1024 + AV_INPUT_BUFFER_PADDING_SIZE));
            // The padding is not counted in the size, but FFmpeg requires it behind the data. The
            // zeroed memory also supplies each entry's fourth byte, and is freed with the stream's
            // parameters.
            par.extradata_size = 1024;
            for (std::size_t i = 0; i < 256; ++i) {
                const std::uint32_t c = indexed_.palette[i];
                // Blue comes first: 0x102030 is stored as 30 20 10 00.
                par.extradata[i * 4] = std::uint8_t(c);
                par.extradata[i * 4 + 1] = std::uint8_t(c >> 8);
                par.extradata[i * 4 + 2] = std::uint8_t(c >> 16);
            }
            return;
        }
        const AVCodecID id =
            video_.codec == AviCodec::Mpeg4 ? AV_CODEC_ID_MPEG4 : AV_CODEC_ID_MSVIDEO1;
        const AVCodec* encoder = avcodec_find_encoder(id);
        if (encoder == nullptr) {
            throw std::runtime_error("no encoder");
        }
        encoder_.reset(avcodec_alloc_context3(encoder));
        AVCodecContext& e = *encoder_;
        e.width = video_.width;
        e.height = video_.height;
        e.time_base = AVRational{1, video_.rate};
        e.framerate = AVRational{video_.rate, 1};
        e.pix_fmt = id == AV_CODEC_ID_MPEG4 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_RGB555LE;
        // A key frame at least once a second.
        e.gop_size = video_.rate;
        if (id == AV_CODEC_ID_MPEG4) {
            // Without this flag the encoder would aim at a bit rate and ignore global_quality.
            // Quality is a quantizer, so 1 is the finest and 31 the coarsest; 0 is taken as 1.
            e.flags |= AV_CODEC_FLAG_QSCALE;
            e.global_quality = FF_QP2LAMBDA * std::clamp(video_.quality, 1, 31);
            e.codec_tag = MKTAG('F', 'M', 'P', '4');
        }
        // This has to be settled before the encoder is opened.
        if (format_->oformat->flags & AVFMT_GLOBALHEADER) {
            e.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        check(avcodec_open2(&e, encoder, nullptr), "opening the encoder");
        // Copied after opening, because opening can add header data that the stream needs.
        check(avcodec_parameters_from_context(pictureStream_->codecpar, &e), "the parameters");
    }

    void addSound() {
        soundStream_ = avformat_new_stream(format_.get(), nullptr);
        if (soundStream_ == nullptr) {
            throw std::runtime_error("no stream");
        }
        AVCodecParameters& par = *soundStream_->codecpar;
        par.codec_type = AVMEDIA_TYPE_AUDIO;
        par.codec_id = AV_CODEC_ID_PCM_S16LE;
        par.sample_rate = video_.soundRate;
        av_channel_layout_default(&par.ch_layout, video_.channels);
        par.bits_per_coded_sample = 16;
        // Bytes per moment of sound over all channels: 4 for stereo. At 22050 samples a second,
        // the bit rate is then 22050 * 16 * 2 = 705600.
        par.block_align = 2 * video_.channels;
        par.bit_rate = std::int64_t(video_.soundRate) * 16 * video_.channels;
        soundStream_->time_base = AVRational{1, video_.soundRate};
    }

    void writePacket(AVPacket& packet) {
        // The call takes over the packet's data and leaves the packet blank, which lets callers
        // reuse one AVPacket throughout.
        check(av_interleaved_write_frame(format_.get(), &packet), "a packet");
    }

    void writePictures() {
        const std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
        if (!encoder_) {
            for (std::size_t n = 0; n < indexed_.pictures.size(); ++n) {
                const std::vector<std::uint8_t> data =
                    video_.codec == AviCodec::RlePalette
                        ? rlePalette(indexed_.pictures[n], video_.width, video_.height)
                        : msVideo1Palette(indexed_.pictures[n], video_.width, video_.height);
                check(av_new_packet(packet.get(), int(data.size())), "a packet");
                std::memcpy(packet->data, data.data(), data.size());
                packet->stream_index = pictureStream_->index;
                packet->pts = packet->dts = av_rescale_q(
                    std::int64_t(n), AVRational{1, video_.rate}, pictureStream_->time_base);
                // Each hand-packed picture is complete in itself, so playback can start at any of
                // them.
                packet->flags |= AV_PKT_FLAG_KEY;
                writePacket(*packet);
            }
            return;
        }
        AVCodecContext& e = *encoder_;
        const std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
        frame->format = e.pix_fmt;
        frame->width = e.width;
        frame->height = e.height;
        check(av_frame_get_buffer(frame.get(), 0), "a picture");
        // The sizes are equal, so only the pixel format changes.
        const std::unique_ptr<SwsContext, ScalerFreer> scaler(
            sws_getContext(e.width, e.height, AV_PIX_FMT_0RGB32, e.width, e.height, e.pix_fmt,
                           SWS_POINT, nullptr, nullptr, nullptr));
        auto drain = [&] {
            // Ends when the encoder wants another picture or has given out its last packet.
            while (avcodec_receive_packet(&e, packet.get()) == 0) {
                av_packet_rescale_ts(packet.get(), e.time_base, pictureStream_->time_base);
                packet->stream_index = pictureStream_->index;
                writePacket(*packet);
            }
        };
        for (std::size_t n = 0; n < video_.pictures.size(); ++n) {
            // The encoder may still hold the previous picture's buffer; writing into it directly
            // could change a picture not yet encoded.
            check(av_frame_make_writable(frame.get()), "a picture");
            const auto* src = reinterpret_cast<const std::uint8_t*>(video_.pictures[n].data());
            const int srcStride = 4 * e.width;
            sws_scale(scaler.get(), &src, &srcStride, 0, e.height, frame->data, frame->linesize);
            frame->pts = std::int64_t(n);
            check(avcodec_send_frame(&e, frame.get()), "encoding");
            drain();
        }
        // A null picture tells the encoder that no more follow, so the packets it held back can be
        // drained.
        check(avcodec_send_frame(&e, nullptr), "encoding");
        drain();
    }

    void writeSound() {
        const std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
        // A tenth of a second, counted over all channels: 22050 in stereo gives 2205 * 2 = 4410,
        // so packets break between whole frames.
        const std::size_t perPacket = std::size_t(video_.soundRate / 10) * video_.channels;
        for (std::size_t at = 0; at < video_.sound.size(); at += perPacket) {
            const std::size_t n = std::min(perPacket, video_.sound.size() - at);
            check(av_new_packet(packet.get(), int(n * 2)), "a packet");
            std::memcpy(packet->data, video_.sound.data() + at, n * 2);
            packet->stream_index = soundStream_->index;
            // Time counts per channel: at = 4410 in stereo is sample 2205, or 0.1 s.
            packet->pts = packet->dts =
                av_rescale_q(std::int64_t(at / std::size_t(video_.channels)),
                             AVRational{1, video_.soundRate}, soundStream_->time_base);
            packet->duration =
                av_rescale_q(std::int64_t(n / std::size_t(video_.channels)),
                             AVRational{1, video_.soundRate}, soundStream_->time_base);
            packet->flags |= AV_PKT_FLAG_KEY;
            writePacket(*packet);
        }
    }

    // Held by reference, so the caller's video must outlive the writer.
    const AviVideo& video_;
    std::unique_ptr<AVFormatContext, FormatFreer> format_;
    std::unique_ptr<AVCodecContext, CodecFreer> encoder_;
    // Both streams belong to format_ and are freed with it.
    AVStream* pictureStream_ = nullptr;
    AVStream* soundStream_ = nullptr;
    Indexed indexed_;
};

} // namespace

// The checks come before the file is opened, so refused input leaves no file behind.
void writeAvi(const std::filesystem::path& file, const AviVideo& video) {
    if (video.pictures.empty() || video.width <= 0 || video.height <= 0 || video.rate <= 0) {
        throw std::invalid_argument("no pictures");
    }
    for (const auto& picture : video.pictures) {
        // The packing and scaling code reads width * height pixels without checking. The product
        // is formed in size_t to avoid int overflow.
        if (picture.size() != std::size_t(video.width) * std::size_t(video.height)) {
            throw std::invalid_argument("a picture of the wrong size");
        }
    }
    const bool blocks =
        video.codec == AviCodec::MsVideo1 || video.codec == AviCodec::MsVideo1Palette;
    // Whole blocks are counted with w / 4 and h / 4, so a remainder would be lost.
    if (blocks && (video.width % 4 != 0 || video.height % 4 != 0)) {
        throw std::invalid_argument("Microsoft Video 1 takes sizes in multiples of 4");
    }
    // The order matters: channels is known to be at least 1 before it divides.
    if (!video.sound.empty() && (video.channels < 1 || video.soundRate < 1 ||
                                 video.sound.size() % std::size_t(video.channels) != 0)) {
        throw std::invalid_argument("samples that do not fill their last frame");
    }
    Writer(file, video).write();
}

} // namespace fixtures

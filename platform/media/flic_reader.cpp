#include "platform/media/flic_reader.h"

#include "platform/media/ffmpeg_loader.h"

#include "platform/dos/machine.h"
#include "platform/media/media_file.h"
#include "platform/system/failure.h"

#include "platform/media/ffmpeg_handles.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

constexpr std::size_t headerSize = 128;
constexpr std::size_t chunkHeaderSize = 6;
constexpr std::uint16_t fliMagic = 0xAF11;
constexpr std::uint16_t flcMagic = 0xAF12;
constexpr std::uint16_t frameMagic = 0xF1FA;
constexpr std::uint16_t frameMagicAlt = 0xF5FA;
// Far beyond any flic a program of the time could play, and well inside what a frame buffer
// may take.
constexpr int maxSide = 4096;

std::uint16_t le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

[[noreturn]] void invalid() {
    throw Failure(code::InvalidPictureOrAnimation);
}

// Far more than a flic of the largest size with hundreds of whole frames.
constexpr std::size_t maxFileBytes = std::size_t(1) << 30;

std::vector<std::uint8_t> readWhole(const Machine& machine, const std::string& dosPath) {
    return readMediaFile(machine, dosPath, maxFileBytes, true);
}

// Frame buffers whose rows lie edge to edge. The decoder puts the last pixel of an odd-width
// row, which word deltas code on its own, at the end of the buffer's row: with the usual padded
// rows that pixel would land outside the picture.
int tightBuffer(AVCodecContext* c, AVFrame* f, int flags) {
    if (f->format != AV_PIX_FMT_PAL8 || f->width <= 0 || f->height <= 0) {
        return avcodec_default_get_buffer2(c, f, flags);
    }
    const std::size_t size = std::size_t(f->width) * std::size_t(f->height);
    AVBufferRef* pixels = av_buffer_allocz(size + AV_INPUT_BUFFER_PADDING_SIZE);
    AVBufferRef* palette = av_buffer_allocz(256 * 4);
    if (!pixels || !palette) {
        av_buffer_unref(&pixels);
        av_buffer_unref(&palette);
        return AVERROR(ENOMEM);
    }
    f->buf[0] = pixels;
    f->buf[1] = palette;
    f->data[0] = pixels->data;
    f->linesize[0] = f->width;
    f->data[1] = palette->data;
    f->linesize[1] = 4;
    f->extended_data = f->data;
    return 0;
}

} // namespace

struct FlicReader::Decoder {
    ffmpeg::Codec codec;
    ffmpeg::Packet packet{av_packet_alloc()};
    ffmpeg::Frame frame{av_frame_alloc()};
};

FlicReader::FlicReader(const Machine& machine, const std::string& dosPath)
    : path_(machine.fullPath(dosPath)), data_(readWhole(machine, dosPath)) {
    if (data_.size() < headerSize) {
        invalid();
    }
    const std::uint8_t* h = data_.data();
    const std::uint16_t magic = le16(h + 4);
    if (magic != fliMagic && magic != flcMagic) {
        invalid();
    }
    const int depth = le16(h + 12);
    if (depth != 8 && depth != 0) {
        invalid(); // the rare high-colour variants have no palette to fade
    }
    info_.flc = magic == flcMagic;
    info_.width = le16(h + 8);
    info_.height = le16(h + 10);
    if (info_.width == 0 || info_.height == 0) {
        // The first FLI files left the size out: they were all made for the 320 x 200 mode.
        info_.width = 320;
        info_.height = 200;
    }
    if (info_.width > maxSide || info_.height > maxSide) {
        invalid();
    }
    if (info_.flc) {
        const std::uint32_t ms = le32(h + 16);
        info_.delayMs = ms == 0 ? 1000.0 / 70.0 : double(ms);
    } else {
        const std::uint16_t jiffies = le16(h + 16);
        info_.delayMs = (jiffies == 0 ? 1 : jiffies) * 1000.0 / 70.0;
    }

    // The frame chunks that lie whole in the file; whatever follows a broken chunk is lost.
    std::size_t at = headerSize;
    if (info_.flc) {
        // An FLC says where its first frame starts; a prefix chunk may come before it.
        const std::uint32_t first = le32(h + 80);
        if (first >= headerSize && first < data_.size()) {
            at = first;
        }
    }
    while (at + chunkHeaderSize <= data_.size()) {
        const std::uint32_t size = le32(&data_[at]);
        const std::uint16_t type = le16(&data_[at + 4]);
        if (size < chunkHeaderSize) {
            break;
        }
        if (size > data_.size() - at) {
            // Some writers leave out the pad byte of the last chunk, which its size still
            // counts: the chunk is whole all the same.
            if (size % 2 != 0 || size - (data_.size() - at) != 1) {
                break;
            }
            data_.push_back(0);
        }
        if (type == frameMagic || type == frameMagicAlt) {
            frames_.push_back({at, size});
        }
        at += size;
    }
    const int declared = le16(data_.data() + 6); // the bytes may have moved for a pad byte
    // A count of 0 was left by some writers; the chunks themselves then tell.
    info_.frameCount = declared > 0 ? declared : int(frames_.size());
    info_.ringFrame = declared > 0 && frames_.size() > std::size_t(declared);
    if (info_.frameCount == 0) {
        invalid();
    }

    frame_.width = info_.width;
    frame_.height = info_.height;
    frame_.pixels.assign(std::size_t(info_.width) * std::size_t(info_.height), 0);
    changedRows_.assign(std::size_t(info_.height), 1);
    resetDecoder();
    // The first frame must decode, or the file is not worth showing.
    if (!next()) {
        invalid();
    }
    restart();
}

FlicReader::~FlicReader() = default;

void FlicReader::resetDecoder() {
    auto decoder = std::make_unique<Decoder>();
    if (!detail::useFfmpeg()) {
        throw Failure(code::InvalidPictureOrAnimation);
    }
    const AVCodec* flic = avcodec_find_decoder(AV_CODEC_ID_FLIC);
    if (!flic || !decoder->packet || !decoder->frame) {
        throw Failure(code::OutOfMemory);
    }
    decoder->codec.reset(avcodec_alloc_context3(flic));
    AVCodecContext* c = decoder->codec.get();
    if (!c) {
        throw Failure(code::OutOfMemory);
    }
    c->width = info_.width;
    c->height = info_.height;
    // The decoder learns the file's kind and depth from the header, as the demuxer hands it on.
    c->extradata =
        static_cast<std::uint8_t*>(av_mallocz(headerSize + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!c->extradata) {
        throw Failure(code::OutOfMemory);
    }
    std::memcpy(c->extradata, data_.data(), headerSize);
    if (le16(c->extradata + 8) == 0 || le16(c->extradata + 10) == 0) {
        c->extradata[8] = std::uint8_t(info_.width),
        c->extradata[9] = std::uint8_t(info_.width >> 8);
        c->extradata[10] = std::uint8_t(info_.height);
        c->extradata[11] = std::uint8_t(info_.height >> 8);
    }
    c->extradata_size = int(headerSize);
    c->get_buffer2 = tightBuffer;
    if (avcodec_open2(c, flic, nullptr) < 0) {
        invalid();
    }
    decoder_ = std::move(decoder);
    broken_ = false;
}

// What FFmpeg's decoder takes other than some writers write, mended on the way in; a frame that
// needs no mending goes as it is, and an empty result says so.
// - A whole-frame chunk (COPY) holds the rows edge to edge, but the decoder takes only rows
//   padded to four bytes and passes over any other: such a chunk is handed on with its rows
//   padded.
// - A line-compressed chunk (LC) of no lines, which some writers put into a frame that changes
//   only the palette or nothing at all, names the height as its first line; the decoder rejects
//   the whole frame for it. The chunk changes nothing and is left out.
std::vector<std::uint8_t> FlicReader::mendFrame(const Chunk& chunk) const {
    constexpr std::uint16_t lineCompressedChunk = 12;
    constexpr std::uint16_t copyChunk = 16;
    constexpr std::size_t frameHeader = 16;
    const std::size_t width = std::size_t(info_.width);
    const std::size_t height = std::size_t(info_.height);
    const std::size_t padded = (width + 3) / 4 * 4;
    const std::uint8_t* frame = &data_[chunk.offset];
    enum class Mend { None, PadRows, Drop };
    auto mendOf = [&](const std::uint8_t* sub, std::uint32_t size) {
        const std::uint16_t type = le16(sub + 4);
        if (type == copyChunk && padded != width && size - chunkHeaderSize >= width * height) {
            return Mend::PadRows;
        }
        if (type == lineCompressedChunk && size >= chunkHeaderSize + 4 &&
            le16(sub + chunkHeaderSize + 2) == 0) {
            return Mend::Drop;
        }
        return Mend::None;
    };
    // The chunks of the frame that lie whole in it; the decoder gets no more than that.
    auto forEachChunk = [&](const auto& visit) {
        for (std::size_t at = frameHeader; at + chunkHeaderSize <= chunk.size;) {
            const std::uint32_t size = le32(frame + at);
            if (size < chunkHeaderSize || size > chunk.size - at) {
                break;
            }
            visit(frame + at, size);
            at += size;
        }
    };
    bool any = false;
    if (chunk.size >= frameHeader) {
        forEachChunk([&](const std::uint8_t* sub, std::uint32_t size) {
            any = any || mendOf(sub, size) != Mend::None;
        });
    }
    std::vector<std::uint8_t> out;
    if (!any) {
        return out;
    }
    out.assign(frame, frame + frameHeader);
    int dropped = 0;
    forEachChunk([&](const std::uint8_t* sub, std::uint32_t size) {
        switch (mendOf(sub, size)) {
        case Mend::Drop:
            ++dropped;
            break;
        case Mend::PadRows: {
            const std::uint32_t newSize = std::uint32_t(chunkHeaderSize + padded * height);
            const std::uint8_t header[chunkHeaderSize] = {
                std::uint8_t(newSize),       std::uint8_t(newSize >> 8),
                std::uint8_t(newSize >> 16), std::uint8_t(newSize >> 24),
                std::uint8_t(copyChunk),     0};
            out.insert(out.end(), header, header + chunkHeaderSize);
            for (std::size_t y = 0; y < height; ++y) {
                const std::uint8_t* row = sub + chunkHeaderSize + y * width;
                out.insert(out.end(), row, row + width);
                out.insert(out.end(), padded - width, 0);
            }
            break;
        }
        case Mend::None:
            out.insert(out.end(), sub, sub + size);
            break;
        }
    });
    const std::uint32_t total = std::uint32_t(out.size());
    for (int i = 0; i < 4; ++i) {
        out[std::size_t(i)] = std::uint8_t(total >> (8 * i));
    }
    const int chunks = std::max(0, int(le16(frame + 6)) - dropped);
    out[6] = std::uint8_t(chunks);
    out[7] = std::uint8_t(chunks >> 8);
    return out;
}

bool FlicReader::decode(const Chunk& chunk) {
    AVPacket* packet = decoder_->packet.get();
    AVFrame* frame = decoder_->frame.get();
    const std::vector<std::uint8_t> padded = mendFrame(chunk);
    const std::uint8_t* bytes = padded.empty() ? &data_[chunk.offset] : padded.data();
    const std::size_t size = padded.empty() ? chunk.size : padded.size();
    if (av_new_packet(packet, int(size)) < 0) {
        throw Failure(code::OutOfMemory);
    }
    std::memcpy(packet->data, bytes, size);
    const int sent = avcodec_send_packet(decoder_->codec.get(), packet);
    av_packet_unref(packet);
    if (sent < 0) {
        return false;
    }
    if (avcodec_receive_frame(decoder_->codec.get(), frame) < 0) {
        return false;
    }
    const bool whole = frame->format == AV_PIX_FMT_PAL8 && frame->width == info_.width &&
                       frame->height == info_.height && frame->data[1] != nullptr &&
                       !(frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT));
    if (whole) {
        // Only what changed is copied, and marked for drawing.
        const std::size_t width = std::size_t(info_.width);
        for (int y = 0; y < info_.height; ++y) {
            const std::uint8_t* from = frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0];
            std::uint8_t* to = &frame_.pixels[std::size_t(y) * width];
            if (std::memcmp(from, to, width) != 0) {
                std::memcpy(to, from, width);
                changedRows_[std::size_t(y)] = 1;
            }
        }
        const auto* colours = reinterpret_cast<const std::uint32_t*>(frame->data[1]);
        for (std::size_t i = 0; i < frame_.palette.size(); ++i) {
            const std::uint32_t c = colours[i] & 0xFFFFFFu;
            if (frame_.palette[i] != c) {
                frame_.palette[i] = c;
                paletteChanged_ = true;
            }
        }
    }
    // Given back at once, so that the decoder draws the next frame over this one in place.
    av_frame_unref(frame);
    return whole;
}

bool FlicReader::next(IndexedFrame& out) {
    if (!next()) {
        return false;
    }
    out = frame_;
    return true;
}

bool FlicReader::next() {
    if (broken_ || position_ >= info_.frameCount) {
        return false;
    }
    std::size_t index = std::size_t(position_);
    if (position_ == 0 && throughRing_) {
        index = std::size_t(info_.frameCount); // the ring frame gives the first frame anew
    }
    if (index >= frames_.size() || !decode(frames_[index])) {
        if (throughRing_ && position_ == 0) {
            // A ring frame that does not decode: this pass and every later one start from the
            // first frame instead.
            ringBroken_ = true;
            restart();
            return next();
        }
        broken_ = true;
        return false;
    }
    ++position_;
    return true;
}

void FlicReader::clearChanges() {
    std::fill(changedRows_.begin(), changedRows_.end(), 0);
    paletteChanged_ = false;
}

void FlicReader::nextPass() {
    const bool whole = !broken_ && position_ == info_.frameCount;
    if (whole && info_.ringFrame && !ringBroken_) {
        position_ = 0;
        throughRing_ = true;
    } else {
        restart();
    }
}

void FlicReader::restart() {
    resetDecoder();
    position_ = 0;
    throughRing_ = false;
}

} // namespace platform

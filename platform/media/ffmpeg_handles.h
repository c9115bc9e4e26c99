/*
 * Gives each of four FFmpeg object types an owner that releases it when the owner goes out of
 * scope, is reset or is assigned over.
 */
#pragma once

// Platform code only: FFmpeg's objects held by unique_ptr, freed by FFmpeg's own routines.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <memory>

namespace platform::ffmpeg {

struct FormatCloser {
    // The routine nulls the pointer whose address it gets; here that is just this parameter.
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

using Format = std::unique_ptr<AVFormatContext, FormatCloser>;
using Codec = std::unique_ptr<AVCodecContext, CodecFreer>;
using Packet = std::unique_ptr<AVPacket, PacketFreer>;
using Frame = std::unique_ptr<AVFrame, FrameFreer>;

} // namespace platform::ffmpeg

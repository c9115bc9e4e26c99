// FFmpeg's libraries opened when media first plays, for the program itself. Linking them as
// usual loads more than a hundred shared libraries (FFmpeg's own and every codec library they
// need) before main(), a good part of the time the setup dialog takes to come up, though it plays
// nothing. Here the program defines each FFmpeg routine it calls as a small forwarder that opens
// the libraries on first use and calls the library's own routine, so the code above keeps calling
// FFmpeg as usual. A routine the program starts to call needs its line below, or the program
// does not link.
#include "platform/media/ffmpeg_loader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/version_major.h>
#include <libavformat/avformat.h>
#include <libavformat/version_major.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/version.h>
#include <libswresample/swresample.h>
#include <libswresample/version_major.h>
#include <libswscale/swscale.h>
#include <libswscale/version_major.h>
}

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <dlfcn.h>

namespace {

// Indexes both sonames and Libraries::handles, so the order here and in sonames must match.
// Libraries come after those they depend on: Util first, Format, which needs Codec and Util, last.
// LibCount is no library but the size of both arrays, so a new entry goes before it.
enum Lib { Util, Resample, Scale, Codec, Format, LibCount };

// Two steps are needed because # takes its argument unexpanded. SSNUVOK_SONAME first replaces the
// version macro by its number, and only then does SSNUVOK_TEXT quote it: a major of N gives
// "libavutil.so.N". With #major written directly in SSNUVOK_SONAME, the name would end in the text
// LIBAVUTIL_VERSION_MAJOR and dlopen would find nothing.
#define SSNUVOK_TEXT(x) #x
#define SSNUVOK_SONAME(name, major) "lib" name ".so." SSNUVOK_TEXT(major)

// The libraries this program was built against, by their major versions.
const char* const sonames[LibCount] = {
    SSNUVOK_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
    SSNUVOK_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
    SSNUVOK_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
    SSNUVOK_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
    SSNUVOK_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
};

// Filled once by libraries() and only read after that. The handles are not closed again, because
// the forwarders keep pointers to routines inside these libraries for the rest of the run.
struct Libraries {
    // Null where a library has not been opened or could not be.
    void* handles[LibCount] = {};
    // True only when all five opened; with four of them open it stays false, though those four
    // handles remain usable.
    bool loaded = false;
};

// Opens the libraries on the first call and hands out the same object ever after. call_once makes
// a second thread wait until the first has finished, so whoever gets the reference sees final
// contents and needs no lock to read them. A failed attempt also counts as done: the outcome holds
// until the process ends, and nothing is tried again.
Libraries& libraries() {
    static Libraries instance;
    static std::once_flag once;
    std::call_once(once, [] {
        bool all = true;
        // Goes on after a failure, so that one run reports each library that is missing and not
        // just the first.
        for (int i = 0; i < LibCount; ++i) {
            // RTLD_LAZY leaves the binding of functions until they are called, which shortens the
            // opening. RTLD_LOCAL keeps the libraries' symbols out of the global scope, so they
            // are reached through these handles.
            instance.handles[i] = dlopen(sonames[i], RTLD_LAZY | RTLD_LOCAL);
            if (!instance.handles[i]) {
                // dlerror() describes the latest failure, so it has to be read before the next
                // dlopen.
                std::fprintf(stderr, "ssnuvok: %s\n", dlerror());
                all = false;
            }
        }
        instance.loaded = all;
        // Lowers FFmpeg's logging to fatal messages before any caller can get at the libraries,
        // since other threads are still held in call_once.
        if (all) {
            using SetLevel = void (*)(int);
            // Looked up by hand and not called as av_log_set_level(), which in this program is the
            // forwarder below: that would come back into libraries() and wait for ever on the
            // call_once it is running in. If the routine is not found, the log level just stays as
            // it is.
            if (auto* set =
                    reinterpret_cast<SetLevel>(dlsym(instance.handles[Util], "av_log_set_level"))) {
                set(AV_LOG_FATAL);
            }
        }
    });
    return instance;
}

// Finds the library's own routine for a forwarder, opening the libraries if nobody has yet. It
// never returns null, so forwarders call the result unchecked.
void* symbol(Lib lib, const char* name) {
    Libraries& l = libraries();
    // Searching by handle looks in that library and the ones it depends on. A search of the global
    // scope could find the program's own forwarder of the same name, which would then call itself
    // without end. The check for null covers a library that did not open.
    void* found = l.handles[lib] ? dlsym(l.handles[lib], name) : nullptr;
    if (!found) {
        // Only reached when a reader goes on after useFfmpeg() said no, or the installed library
        // lacks a routine of the version it claims: nothing sensible is left to do.
        std::fprintf(stderr, "ssnuvok: FFmpeg's %s is not to be had from %s\n", name, sonames[lib]);
        // The forwarders return pointers, numbers or nothing, so no single value could tell every
        // caller of the failure.
        std::abort();
    }
    return found;
}

} // namespace

// Defines the program's version of one FFmpeg routine. For sws_freeContext it makes a function
// that asks symbol() for "sws_freeContext" in Scale, then runs routine(c). The static is set on
// the first call, under the language's own lock, so later calls cost little more than a call
// through a pointer. params and args carry their own parentheses, which keep their commas within
// one macro argument. Both must list the same parameters in the same order, and lib must name the
// library that has the routine. `return` also works for void routines, as C++ allows returning a
// void expression.
#define SSNUVOK_FORWARD(lib, ret, name, params, args)                                              \
    extern "C" ret name params {                                                                   \
        using Routine = ret(*) params;                                                             \
        static const Routine routine = reinterpret_cast<Routine>(symbol(lib, #name));              \
        return routine args;                                                                       \
    }

// libavutil
SSNUVOK_FORWARD(Util, AVBufferRef*, av_buffer_allocz, (size_t size), (size))
SSNUVOK_FORWARD(Util, void, av_buffer_unref, (AVBufferRef * *buf), (buf))
SSNUVOK_FORWARD(Util, int, av_channel_layout_copy,
                (AVChannelLayout * dst, const AVChannelLayout* src), (dst, src))
SSNUVOK_FORWARD(Util, void, av_channel_layout_default, (AVChannelLayout * layout, int channels),
                (layout, channels))
SSNUVOK_FORWARD(Util, int, av_channel_layout_describe,
                (const AVChannelLayout* layout, char* buf, size_t size), (layout, buf, size))
SSNUVOK_FORWARD(Util, void, av_channel_layout_uninit, (AVChannelLayout * layout), (layout))
SSNUVOK_FORWARD(Util, void, av_dict_free, (AVDictionary * *m), (m))
SSNUVOK_FORWARD(Util, int, av_dict_set,
                (AVDictionary * *pm, const char* key, const char* value, int flags),
                (pm, key, value, flags))
SSNUVOK_FORWARD(Util, AVFrame*, av_frame_alloc, (void), ())
SSNUVOK_FORWARD(Util, void, av_frame_free, (AVFrame * *frame), (frame))
SSNUVOK_FORWARD(Util, int, av_frame_get_buffer, (AVFrame * frame, int align), (frame, align))
SSNUVOK_FORWARD(Util, void, av_frame_unref, (AVFrame * frame), (frame))
SSNUVOK_FORWARD(Util, void, av_free, (void* ptr), (ptr))
SSNUVOK_FORWARD(Util, void, av_freep, (void* ptr), (ptr))
SSNUVOK_FORWARD(Util, void, av_log_set_level, (int level), (level))
SSNUVOK_FORWARD(Util, void*, av_malloc, (size_t size), (size))
SSNUVOK_FORWARD(Util, void*, av_mallocz, (size_t size), (size))
SSNUVOK_FORWARD(Util, int, av_opt_set_bin,
                (void* obj, const char* name, const uint8_t* val, int size, int flags),
                (obj, name, val, size, flags))
SSNUVOK_FORWARD(Util, unsigned, av_int_list_length_for_size,
                (unsigned elsize, const void* list, uint64_t term), (elsize, list, term))
SSNUVOK_FORWARD(Util, const AVPixFmtDescriptor*, av_pix_fmt_desc_get, (enum AVPixelFormat fmt),
                (fmt))
SSNUVOK_FORWARD(Util, int64_t, av_rescale_q, (int64_t a, AVRational bq, AVRational cq), (a, bq, cq))
SSNUVOK_FORWARD(Util, int64_t, av_rescale_q_rnd,
                (int64_t a, AVRational bq, AVRational cq, enum AVRounding rnd), (a, bq, cq, rnd))

// libavcodec
SSNUVOK_FORWARD(Codec, int, av_new_packet, (AVPacket * pkt, int size), (pkt, size))
SSNUVOK_FORWARD(Codec, AVPacket*, av_packet_alloc, (void), ())
SSNUVOK_FORWARD(Codec, void, av_packet_free, (AVPacket * *pkt), (pkt))
SSNUVOK_FORWARD(Codec, void, av_packet_unref, (AVPacket * pkt), (pkt))
SSNUVOK_FORWARD(Codec, AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec))
SSNUVOK_FORWARD(Codec, int, avcodec_default_get_buffer2,
                (AVCodecContext * s, AVFrame* frame, int flags), (s, frame, flags))
SSNUVOK_FORWARD(Codec, const AVCodec*, avcodec_find_decoder, (enum AVCodecID id), (id))
SSNUVOK_FORWARD(Codec, void, avcodec_flush_buffers, (AVCodecContext * c), (c))
SSNUVOK_FORWARD(Codec, void, avcodec_free_context, (AVCodecContext * *c), (c))
SSNUVOK_FORWARD(Codec, const char*, avcodec_get_name, (enum AVCodecID id), (id))
SSNUVOK_FORWARD(Codec, int, avcodec_open2,
                (AVCodecContext * c, const AVCodec* codec, AVDictionary** options),
                (c, codec, options))
SSNUVOK_FORWARD(Codec, int, avcodec_parameters_to_context,
                (AVCodecContext * c, const AVCodecParameters* par), (c, par))
SSNUVOK_FORWARD(Codec, int, avcodec_receive_frame, (AVCodecContext * c, AVFrame* frame), (c, frame))
SSNUVOK_FORWARD(Codec, int, avcodec_send_packet, (AVCodecContext * c, const AVPacket* pkt),
                (c, pkt))

// libavformat
SSNUVOK_FORWARD(Format, int, av_find_best_stream,
                (AVFormatContext * ic, enum AVMediaType type, int wanted, int related,
                 const AVCodec** decoder, int flags),
                (ic, type, wanted, related, decoder, flags))
SSNUVOK_FORWARD(Format, const AVInputFormat*, av_find_input_format, (const char* name), (name))
SSNUVOK_FORWARD(Format, int, av_read_frame, (AVFormatContext * s, AVPacket* pkt), (s, pkt))
SSNUVOK_FORWARD(Format, int, av_seek_frame,
                (AVFormatContext * s, int stream, int64_t timestamp, int flags),
                (s, stream, timestamp, flags))
SSNUVOK_FORWARD(Format, AVFormatContext*, avformat_alloc_context, (void), ())
SSNUVOK_FORWARD(Format, void, avformat_close_input, (AVFormatContext * *s), (s))
SSNUVOK_FORWARD(Format, int, avformat_open_input,
                (AVFormatContext * *ps, const char* url, const AVInputFormat* fmt,
                 AVDictionary** options),
                (ps, url, fmt, options))
SSNUVOK_FORWARD(Format, AVIOContext*, avio_alloc_context,
                (unsigned char* buffer, int buffer_size, int write_flag, void* opaque,
                 int (*read_packet)(void* opaque, uint8_t* buf, int buf_size),
                 int (*write_packet)(void* opaque, uint8_t* buf, int buf_size),
                 int64_t (*seek)(void* opaque, int64_t offset, int whence)),
                (buffer, buffer_size, write_flag, opaque, read_packet, write_packet, seek))
SSNUVOK_FORWARD(Format, void, avio_context_free, (AVIOContext * *s), (s))

// libswresample
SSNUVOK_FORWARD(Resample, int, swr_alloc_set_opts2,
                (struct SwrContext * *ps, AVChannelLayout* outLayout, enum AVSampleFormat outFormat,
                 int outRate, AVChannelLayout* inLayout, enum AVSampleFormat inFormat, int inRate,
                 int logOffset, void* logContext),
                (ps, outLayout, outFormat, outRate, inLayout, inFormat, inRate, logOffset,
                 logContext))
SSNUVOK_FORWARD(Resample, int, swr_convert,
                (struct SwrContext * s, uint8_t** out, int outCount, const uint8_t** in,
                 int inCount),
                (s, out, outCount, in, inCount))
SSNUVOK_FORWARD(Resample, void, swr_free, (struct SwrContext * *s), (s))
SSNUVOK_FORWARD(Resample, int, swr_get_out_samples, (struct SwrContext * s, int in), (s, in))
SSNUVOK_FORWARD(Resample, int, swr_init, (struct SwrContext * s), (s))

// libswscale
SSNUVOK_FORWARD(Scale, void, sws_freeContext, (struct SwsContext * c), (c))
SSNUVOK_FORWARD(Scale, const int*, sws_getCoefficients, (int colorspace), (colorspace))
SSNUVOK_FORWARD(Scale, struct SwsContext*, sws_getContext,
                (int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH,
                 enum AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter,
                 SwsFilter* dstFilter, const double* param),
                (srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param))
SSNUVOK_FORWARD(Scale, int, sws_scale,
                (struct SwsContext * c, const uint8_t* const srcSlice[], const int srcStride[],
                 int srcSliceY, int srcSliceH, uint8_t* const dst[], const int dstStride[]),
                (c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride))
SSNUVOK_FORWARD(Scale, int, sws_setColorspaceDetails,
                (struct SwsContext * c, const int inverse[4], int srcRange, const int table[4],
                 int dstRange, int brightness, int contrast, int saturation),
                (c, inverse, srcRange, table, dstRange, brightness, contrast, saturation))

namespace platform::detail {

// Opens the libraries if that has not happened yet, so the first call may take a while. One
// missing library is enough for false, even if the media at hand would not need it. Ask before
// calling FFmpeg: a forwarder that cannot find its routine ends the program.
bool useFfmpeg() {
    return libraries().loaded;
}

} // namespace platform::detail

namespace platform {

// Starts the opening ahead of need and returns at once. Media that plays before it is done waits
// in libraries() for the rest of the work instead of starting it again, and a call after the
// libraries are open changes nothing.
void PreloadMedia() {
    // The result is dropped here; a failure shows up later as false from useFfmpeg(). The thread
    // can be detached because it touches only the statics of libraries(), no object of the caller.
    std::thread([] { (void)libraries(); }).detach();
}

} // namespace platform

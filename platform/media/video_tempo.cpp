/*
 * Changes the tempo of interleaved 16-bit sound by running it through a small libavfilter graph: a
 * source, the atempo filter and a sink. The library is opened at run time through a table of
 * function pointers, filled on first use and shared by every filter. A filter is built once for a
 * fixed rate, channel count and tempo, then fed block by block, and the block with `last` set ends
 * its input. Failures reach the caller only as a null filter or an empty result.
 */
#include "platform/media/video_tempo.h"

#include "platform/media/ffmpeg_handles.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cstdio>
#include <cstring>
#include <dlfcn.h>

namespace platform {
namespace {

// The few routines of libavfilter the filter needs, found when it is first wanted.
struct Library {
    decltype(&avfilter_graph_alloc) graphAlloc = nullptr;
    decltype(&avfilter_graph_free) graphFree = nullptr;
    decltype(&avfilter_get_by_name) getByName = nullptr;
    decltype(&avfilter_graph_create_filter) createFilter = nullptr;
    decltype(&avfilter_link) link = nullptr;
    decltype(&avfilter_graph_config) config = nullptr;
    decltype(&av_buffersrc_add_frame) addFrame = nullptr;
    decltype(&av_buffersink_get_frame) getFrame = nullptr;
    // True only when every pointer above was found; nothing may be called through them otherwise.
    bool loaded = false;
};

// Two steps are needed because # quotes its argument unexpanded: the outer macro first turns the
// version macro into its number.
#define SSNUVOK_TEXT(x) #x
#define SSNUVOK_NAME(major) "libavfilter.so." SSNUVOK_TEXT(major)

const Library& library() {
    // Built once, even when several threads ask at the same time; a failed load is kept too, so it
    // is not tried again.
    static const Library lib = [] {
        Library l;
        // The one this program was built against, by its major version.
        void* handle = dlopen(SSNUVOK_NAME(LIBAVFILTER_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            return l;
        }
        const auto find = [handle](auto& pointer, const char* name) {
            pointer =
                reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(dlsym(handle, name));
            return pointer != nullptr;
        };
        // The chain stops at the first missing name, which leaves `loaded` false.
        l.loaded =
            find(l.graphAlloc, "avfilter_graph_alloc") &&
            find(l.graphFree, "avfilter_graph_free") && find(l.getByName, "avfilter_get_by_name") &&
            find(l.createFilter, "avfilter_graph_create_filter") && find(l.link, "avfilter_link") &&
            find(l.config, "avfilter_graph_config") && find(l.addFrame, "av_buffersrc_add_frame") &&
            find(l.getFrame, "av_buffersink_get_frame");
        return l;
    }();
    return lib;
}

} // namespace

struct TempoFilter::Graph {
    AVFilterGraph* graph = nullptr;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    ffmpeg::Frame out{av_frame_alloc()};
    int rate = 0;
    int channels = 0;
    // Samples per channel sent in so far, which is also the time stamp of the next block.
    std::int64_t fed = 0;

    // Freeing the graph frees its filter contexts too, so `source` and `sink` are not released
    // separately.
    ~Graph() {
        if (graph != nullptr) {
            library().graphFree(&graph);
        }
    }
};

TempoFilter::TempoFilter(std::unique_ptr<Graph> graph) : graph_(std::move(graph)) {}
TempoFilter::~TempoFilter() = default;

std::unique_ptr<TempoFilter> TempoFilter::make(int sampleRate, int channels, double tempo) {
    const Library& lib = library();
    if (!lib.loaded || sampleRate <= 0 || channels <= 0) {
        return nullptr;
    }
    auto g = std::make_unique<Graph>();
    g->rate = sampleRate;
    g->channels = channels;
    g->graph = lib.graphAlloc();
    if (g->graph == nullptr || !g->out) {
        return nullptr;
    }
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    char layoutName[64] = {};
    av_channel_layout_describe(&layout, layoutName, sizeof layoutName);
    char args[256];
    // For 44100 Hz stereo:
    // time_base=1/44100:sample_rate=44100:sample_fmt=s16:channel_layout=stereo. With this time
    // base, time stamps simply count samples.
    std::snprintf(args, sizeof args,
                  "time_base=1/%d:sample_rate=%d:sample_fmt=s16:channel_layout=%s", sampleRate,
                  sampleRate, layoutName);
    char tempoArgs[64];
    std::snprintf(tempoArgs, sizeof tempoArgs, "tempo=%.6f", tempo);
    AVFilterContext* atempo = nullptr;
    // Holds the sink to interleaved 16-bit output, which stretch() relies on when it reads
    // data[0].
    const AVSampleFormat formats[] = {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_NONE};
    // The filters must exist before they are linked, and the links before the graph is configured.
    // On failure `g` frees whatever was built.
    if (lib.createFilter(&g->source, lib.getByName("abuffer"), "in", args, nullptr, g->graph) < 0 ||
        lib.createFilter(&atempo, lib.getByName("atempo"), "tempo", tempoArgs, nullptr, g->graph) <
            0 ||
        lib.createFilter(&g->sink, lib.getByName("abuffersink"), "out", nullptr, nullptr,
                         g->graph) < 0 ||
        av_opt_set_int_list(g->sink, "sample_fmts", formats, AV_SAMPLE_FMT_NONE,
                            AV_OPT_SEARCH_CHILDREN) < 0 ||
        lib.link(g->source, 0, atempo, 0) < 0 || lib.link(atempo, 0, g->sink, 0) < 0 ||
        lib.config(g->graph, nullptr) < 0) {
        return nullptr;
    }
    return std::unique_ptr<TempoFilter>(new TempoFilter(std::move(g)));
}

void TempoFilter::stretch(std::vector<std::int16_t>& samples, bool last) {
    Graph& g = *graph_;
    const Library& lib = library();
    // Samples per channel: 2048 values in stereo make 1024.
    const int count = int(samples.size() / std::size_t(g.channels));
    if (count > 0) {
        ffmpeg::Frame in(av_frame_alloc());
        if (!in) {
            samples.clear();
            return;
        }
        in->format = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&in->ch_layout, g.channels);
        in->sample_rate = g.rate;
        in->nb_samples = count;
        // Blocks follow without a gap: after two of 1024 the third is stamped 2048.
        in->pts = g.fed;
        if (av_frame_get_buffer(in.get(), 0) < 0) {
            samples.clear();
            return;
        }
        std::memcpy(in->data[0], samples.data(), samples.size() * sizeof(std::int16_t));
        g.fed += count;
        // On success the graph takes over the frame's buffer, and `in` frees only the emptied
        // frame.
        if (lib.addFrame(g.source, in.get()) < 0) {
            samples.clear();
            return;
        }
    }
    samples.clear();
    // A null frame marks the end of the input, so the filter gives up what it still holds; nothing
    // can be fed afterwards.
    if (last && lib.addFrame(g.source, nullptr) < 0) {
        return;
    }
    // A negative result also means that more input is needed or the end is reached, so `samples`
    // may well stay empty after a block.
    while (lib.getFrame(g.sink, g.out.get()) >= 0) {
        const std::size_t n = std::size_t(g.out->nb_samples) * std::size_t(g.channels);
        const auto* p = reinterpret_cast<const std::int16_t*>(g.out->data[0]);
        samples.insert(samples.end(), p, p + n);
        av_frame_unref(g.out.get());
    }
}

} // namespace platform

// FFmpeg's libraries linked as usual, for the tests, the demo maker and the benchmarks, which use
// FFmpeg's encoders as well.
#include "platform/media/ffmpeg_loader.h"

extern "C" {
#include <libavutil/log.h>
}

namespace platform::detail {

bool useFfmpeg() {
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_FATAL);
        return true;
    }();
    return quiet;
}

} // namespace platform::detail

namespace platform {

void PreloadMedia() {}

} // namespace platform

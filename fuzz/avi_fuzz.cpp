// libFuzzer target: AVI files through the video reader, its decoding and its scaling. Every input
// is written to a file and read twice; the second pass, after a seek to the start, must give the
// same pictures as the first.
#include "platform/media/video_reader.h"
#include "platform/system/failure.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

std::filesystem::path file;

// At most this many pictures a pass, and pixels turned into colours, so an input runs quickly.
constexpr int maxPictures = 64;
constexpr long long maxPixels = 1 << 20;

std::vector<int> pass(platform::VideoReader& reader, std::vector<std::uint32_t>& pixels) {
    std::vector<int> numbers;
    while (int(numbers.size()) < maxPictures && reader.next()) {
        if (!numbers.empty() && reader.frame() <= numbers.back()) {
            std::abort(); // pictures come in the order of their time
        }
        numbers.push_back(reader.frame());
        const int w = reader.info().width;
        const int h = reader.info().height;
        if ((long long)w * h <= maxPixels && w > 0 && h > 0) {
            pixels.resize(std::size_t(w) * std::size_t(h) * 4);
            reader.convert(reinterpret_cast<std::uint8_t*>(pixels.data()), w * 4, w, h);
            reader.convert(reinterpret_cast<std::uint8_t*>(pixels.data()), (w * 2 + 3) * 4,
                           w * 2 + 3, h / 2 + 1);
        }
    }
    return numbers;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    char folder[] = "/tmp/avi-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::abort();
    }
    file = std::filesystem::path(folder) / "input.avi";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    try {
        platform::VideoReader reader(file);
        std::vector<std::uint32_t> pixels;
        const std::vector<int> first = pass(reader, pixels);
        if (first.empty()) {
            std::abort(); // a file that opens has its first picture
        }
        reader.seek(0);
        const std::vector<int> second = pass(reader, pixels);
        if (second != first) {
            std::abort();
        }
    } catch (const platform::Failure&) {
        // No video: refused, as it should be.
    }
    return 0;
}

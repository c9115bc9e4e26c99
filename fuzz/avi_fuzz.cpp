// The video reader on an AVI file of any bytes: its decoding and its scaling. A file that opens
// has its first picture, pictures come in the order of their time, a pass after a seek to the
// start gives the same pictures as the first, and the file is unchanged.

#include "fuzz/fuzz_support.h"

#include "platform/media/video_reader.h"
#include "platform/system/failure.h"
#include "fixtures/avi_writer.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdint>
#include <filesystem>
#include <vector>

namespace {

// At most this many pictures a pass, and pixels turned into colours, so an input runs quickly.
constexpr int maxPictures = 64;
constexpr long long maxPixels = 1 << 20;

std::vector<int> pass(platform::VideoReader& reader, std::vector<std::uint32_t>& pixels) {
    std::vector<int> numbers;
    while (int(numbers.size()) < maxPictures && reader.next()) {
        fuzz::check(numbers.empty() || reader.frame() > numbers.back(),
                    "pictures out of the order of their time");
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    av_log_set_level(AV_LOG_QUIET);
    const std::string_view bytes = fuzz::bytesOf(data, size);
    fuzz::put("media/fuzz.avi", bytes);
    try {
        platform::VideoReader reader(fuzz::machine(), "C:\\MEDIA\\FUZZ.AVI ");
        std::vector<std::uint32_t> pixels;
        const std::vector<int> first = pass(reader, pixels);
        fuzz::check(!first.empty(), "a file that opens without its first picture");
        reader.seek(0);
        fuzz::check(pass(reader, pixels) == first, "a pass after a seek gives other pictures");
    } catch (const platform::Failure&) {
        // No video: refused, as it should be.
    }
    fuzz::check(fuzz::contents("media/fuzz.avi") == bytes, "reading changed the file");
    return 0;
}

SSNUVOK_FUZZ_SEEDS(aviSeeds) {
    using fixtures::AviCodec;
    const auto video = [](AviCodec codec, bool sound) {
        fixtures::AviVideo v;
        v.width = 8;
        v.height = 8;
        v.rate = 5;
        v.codec = codec;
        for (int n = 0; n < 3; ++n) {
            std::vector<std::uint32_t> picture(64);
            for (int i = 0; i < 64; ++i) {
                picture[std::size_t(i)] = (i + n) % 3 == 0 ? 0xFF0000u
                                          : i % 2          ? 0x00FF00u
                                                           : 0x0000FFu;
            }
            v.pictures.push_back(picture);
        }
        if (sound) {
            v.sound.assign(400, 1000);
            v.soundRate = 8000;
        }
        return v;
    };
    const std::pair<const char*, fixtures::AviVideo> videos[] = {
        {"msvideo1.avi", video(AviCodec::MsVideo1, false)},
        {"msvideo1-sound.avi", video(AviCodec::MsVideo1, true)},
        {"mpeg4.avi", video(AviCodec::Mpeg4, false)},
        {"msvideo1-palette.avi", video(AviCodec::MsVideo1Palette, false)},
        {"rle-palette.avi", video(AviCodec::RlePalette, true)},
    };
    std::vector<fuzz::Seed> seeds;
    std::filesystem::create_directories(fuzz::onC("made"));
    for (const auto& [name, v] : videos) {
        fixtures::writeAvi(fuzz::onC(std::string("made/") + name), v);
        seeds.push_back({name, fuzz::contents(std::string("made/") + name)});
    }
    return seeds;
}

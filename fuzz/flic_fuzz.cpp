// The flic reader on a file of any bytes: it opens or fails with one of its codes, never reads
// outside what it holds, changes no file, and gives the same frames each time it starts again.

#include "fuzz/fuzz_support.h"

#include "platform/media/flic_reader.h"
#include "platform/system/failure.h"
#include "fixtures/flic_writer.h"

extern "C" {
#include <libavutil/log.h>
}

#include <vector>

namespace {

// Enough frames to reach the ring frame of any small file, few enough to keep the fuzzer quick.
constexpr int maxFrames = 64;

// Reads on from where the reader stands, yet expects position() to equal the frames read here, so
// call it only at the start of a pass: after opening, nextPass or restart. With a header count of
// 100 it stops at 64 frames; with 3 it ends at 3, or sooner if the data gives out.
std::vector<platform::IndexedFrame> pass(platform::FlicReader& reader) {
    std::vector<platform::IndexedFrame> frames;
    platform::IndexedFrame frame;
    while (int(frames.size()) < maxFrames && reader.next(frame)) {
        fuzz::check(frame.width == reader.info().width && frame.height == reader.info().height,
                    "a frame of another size than the header's");
        fuzz::check(frame.pixels.size() == std::size_t(frame.width) * std::size_t(frame.height),
                    "a frame whose pixels do not fill it");
        // A copy is kept, since the next call fills the same frame object again.
        frames.push_back(frame);
    }
    fuzz::check(reader.position() == int(frames.size()), "the position is not the frames read");
    fuzz::check(reader.position() <= reader.info().frameCount, "a pass longer than the header's");
    return frames;
}

// Sizes need no comparing here, as pass has held each frame to the header's. The count goes first,
// so that b[i] exists for every i.
bool same(const std::vector<platform::IndexedFrame>& a,
          const std::vector<platform::IndexedFrame>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].pixels != b[i].pixels || a[i].palette != b[i].palette) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Damaged input is the normal case here, and libav's messages about it would swamp the
    // fuzzer's own output.
    av_log_set_level(AV_LOG_QUIET);
    const std::string_view bytes = fuzz::bytesOf(data, size);
    fuzz::put("anim/fuzz.flc", bytes);
    try {
        platform::FlicReader reader(fuzz::machine(), "C:\\ANIM\\FUZZ.FLC ");
        const platform::FlicInfo& info = reader.info();
        fuzz::check(info.width > 0 && info.height > 0 && info.width <= 4096 && info.height <= 4096,
                    "a size beyond what the reader takes");
        fuzz::check(info.frameCount > 0, "an animation without frames");
        const auto first = pass(reader);
        fuzz::check(!first.empty(), "the first frame did not decode, yet the file opened");
        // Through the ring frame, or from the start, and once more after that.
        reader.nextPass();
        // The frames of these two passes are dropped: what counts is that the checks inside pass
        // hold. They also leave the reader in a used state, so the comparison after restart shows
        // whether anything of it carries over.
        pass(reader);
        reader.nextPass();
        pass(reader);
        reader.restart();
        fuzz::check(same(pass(reader), first), "starting again gives other frames");
    } catch (const platform::Failure& failure) {
        // Being refused is a good result, but only with these codes. An exception of another type
        // is not caught and ends the run as a finding.
        fuzz::check(failure.code() == platform::code::InvalidPictureOrAnimation ||
                        failure.code() == platform::code::OutOfMemory,
                    "a failure other than 321 or 7");
    }
    // Placed after the try block so that it also covers files the reader refused.
    fuzz::check(fuzz::contents("anim/fuzz.flc") == bytes, "reading changed the file");
    return 0;
}

namespace {

// Makes a picture that differs a little from one n to the next. A pixel is its column x, except
// where x + y + 3n divides by 7, where it is n: with n = 1, column 4 of row 0 gives 7, so the
// pixel is 1 instead of 4.
fixtures::FlicFrame frame(int width, int height, int n) {
    fixtures::FlicFrame f;
    f.width = width;
    f.height = height;
    f.pixels.resize(std::size_t(width * height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            f.pixels[std::size_t(y * width + x)] = std::uint8_t((x + y + n * 3) % 7 == 0 ? n : x);
        }
    }
    for (int i = 0; i < 256; ++i) {
        // The green part wraps at 256: for n = 2, entry 200 gives 400, stored as 144. It makes the
        // palette change with n too.
        f.palette[std::size_t(i)] = {std::uint8_t(i), std::uint8_t(i * n), std::uint8_t(255 - i)};
    }
    return f;
}

} // namespace

SSNUVOK_FUZZ_SEEDS(flicSeeds) {
    using fixtures::FlicDelta;
    using fixtures::FlicKind;
    using fixtures::FlicOptions;
    const std::vector<fixtures::FlicFrame> small = {frame(8, 5, 0), frame(8, 5, 1), frame(8, 5, 2)};
    const std::vector<fixtures::FlicFrame> odd = {frame(7, 3, 0), frame(7, 3, 1)};
    std::vector<fixtures::FlicFrame> still = {frame(6, 4, 0), frame(6, 4, 0), frame(6, 4, 1)};
    // The second picture has the pixels of the first, so this entry, {3, 0, 252} before, is the
    // only difference between them; the third changes both pixels and palette.
    still[1].palette[3] = {1, 2, 3};
    FlicOptions editor{FlicKind::Flc, 40, FlicDelta::LineCompressed, false};
    editor.emptyDeltas = true;
    // The last chunk of these frames has an odd body, so its pad byte can be left out.
    std::vector<fixtures::FlicFrame> unpaddedFrames = {frame(6, 4, 0), frame(6, 4, 0)};
    // Pixels 0 and 3 of the top row were 0 and 3. Setting both to 9 gives two separate changes
    // with two untouched pixels between them, and the palette stays the same.
    unpaddedFrames[1].pixels[0] = 9;
    unpaddedFrames[1].pixels[3] = 9;
    // Copied after emptyDeltas was set, so this file has that option as well.
    FlicOptions unpadded = editor;
    unpadded.unpaddedEnd = true;
    std::vector<fuzz::Seed> out = {
        {"fli-lc.fli", fixtures::writeFlic(small, {FlicKind::Fli, 5})},
        {"flc-ss2.flc", fixtures::writeFlic(small, {FlicKind::Flc, 40})},
        {"flc-odd-width.flc", fixtures::writeFlic(odd, {FlicKind::Flc, 40})},
        {"flc-copy.flc",
         fixtures::writeFlic(odd, {FlicKind::Flc, 40, FlicDelta::Copy, true, true})},
        {"fli-no-ring.fli", fixtures::writeFlic(small, {FlicKind::Fli, 5, FlicDelta::Auto, false})},
        {"flc-empty-deltas.flc", fixtures::writeFlic(still, editor)},
        {"flc-unpadded-end.flc", fixtures::writeFlic(unpaddedFrames, unpadded)},
        {"broken-ring.fli",
         fixtures::breakRingFrame(fixtures::writeFlic(small, {FlicKind::Fli, 5}))},
    };
    return out;
}

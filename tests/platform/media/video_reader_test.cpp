/*
 * Tests VideoReader on files made for the purpose: pictures of four coloured quadrants are encoded
 * into an AVI, and the pixels that the reader gives back are compared with the colours that went
 * in. An external tool does most of the encoding, and a case whose encoder it lacks is passed over
 * with a note. Constructing a reader opens the file or throws; then next() moves to a picture,
 * which frame() numbers and convert() draws, until next() returns false and endFrame() is checked.
 * The last tests cover a file cut short and files that hold no video.
 */
#include "fixtures/avi_writer.h"
#include "fixtures/flic_writer.h"
#include "fixtures/wav_writer.h"
#include "platform/media/video_reader.h"
#include "platform/system/failure.h"
#include "tests/support/ffmpeg_tool.h"
#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace {

using fixtures::Rgb;
using testing_support::ToolVideo;

// Each channel is fully on or off, so two different colours are 255 apart in at least one channel,
// far beyond the tolerances used below.
constexpr Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255},
    yellow{255, 255, 0}, cyan{0, 255, 255}, magenta{255, 0, 255}, black{0, 0, 0};

// Quadrants are listed top left, top right, bottom left, bottom right. Each of them has a
// different colour in all three pictures, so a picture delivered under a wrong number cannot pass.
ToolVideo threePictures(std::vector<std::string> options) {
    ToolVideo v;
    v.pictures = {
        {red, green, blue, white}, {yellow, cyan, magenta, black}, {white, red, green, blue}};
    v.videoOptions = std::move(options);
    return v;
}

// Pixels are words of the form 0x00RRGGBB, row by row from the top: 0xFF8000 gives {255, 128, 0},
// as the casts keep only the low 8 bits. At width 64 the point (48, 12) is element 816.
Rgb pixelOf(const std::vector<std::uint32_t>& pixels, int width, int x, int y) {
    const std::uint32_t p = pixels[std::size_t(y * width + x)];
    return {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)};
}

// The largest difference in a single channel, not a sum: {255, 0, 0} and {252, 0, 3} are 3 apart.
int distance(Rgb a, Rgb b) {
    int d = 0;
    for (int i = 0; i < 3; ++i) {
        d = std::max(d, std::abs(int(a[i]) - int(b[i])));
    }
    return d;
}

// Draws the picture that the last next() delivered, scaled to the given size. Rows are width * 4
// bytes apart with no padding, which pixelOf relies on. If the conversion fails, the test is
// marked as failed but goes on with the buffer as it is.
std::vector<std::uint32_t> convert(platform::VideoReader& reader, int width, int height) {
    std::vector<std::uint32_t> pixels(std::size_t(width * height));
    EXPECT_TRUE(
        reader.convert(reinterpret_cast<std::uint8_t*>(pixels.data()), width * 4, width, height));
    return pixels;
}

class VideoReading : public ::testing::Test {
protected:
    // Returns the path on the host, which a test needs if it changes the file afterwards; the
    // reader is given the C: form instead. A failed encoding is reported here without ending the
    // test.
    std::filesystem::path make(const std::string& name, const ToolVideo& video) {
        const auto file = temp.onC("media/" + name);
        std::filesystem::create_directories(file.parent_path());
        EXPECT_TRUE(testing_support::writeAviWithTool(video, file)) << name;
        return file;
    }

    testing_support::TempMachine temp;
};

// Every codec that the tool encodes into AVI, decoded to the colours it was given: at the
// middle of each quadrant of each picture, within what the codec loses.
TEST_F(VideoReading, EachCodecDecodesToItsColoursAtKnownPoints) {
    struct Case {
        const char* name;
        const char* encoder;
        std::vector<std::string> options;
        // The name that the reader reports, which can differ from the encoder's: libx264 produces
        // h264.
        const char* codec;
        // The largest error allowed per channel: 0 where the codec loses nothing, and 3 for the
        // palette case, where 255 comes back as 252.
        int tolerance;
    };
    const std::vector<Case> cases = {
        {"Microsoft Video 1, 16 bit", "msvideo1", {"-c:v", "msvideo1"}, "msvideo1", 8},
        {"Cinepak", "cinepak", {"-c:v", "cinepak"}, "cinepak", 40},
        {"Motion JPEG", "mjpeg", {"-c:v", "mjpeg", "-q:v", "2"}, "mjpeg", 24},
        {"Zip Motion Blocks", "zmbv", {"-c:v", "zmbv"}, "zmbv", 0},
        {"raw, 24 bit", "rawvideo", {"-c:v", "rawvideo", "-pix_fmt", "bgr24"}, "rawvideo", 0},
        // The tool's palette for pal8 has 3-3-2 levels: 252 is its brightest red.
        {"raw, palette", "rawvideo", {"-c:v", "rawvideo", "-pix_fmt", "pal8"}, "rawvideo", 3},
        {"MPEG-4 part 2", "mpeg4", {"-c:v", "mpeg4", "-q:v", "2"}, "mpeg4", 24},
        {"H.264",
         "libx264",
         {"-c:v", "libx264", "-preset", "ultrafast", "-qp", "10", "-pix_fmt", "yuv420p"},
         "h264",
         24},
    };
    for (const Case& c : cases) {
        if (!testing_support::toolHasEncoder(c.encoder)) {
            std::fprintf(stderr, "no %s encoder: %s is not tried\n", c.encoder, c.name);
            continue;
        }
        const ToolVideo video = threePictures(c.options);
        make("codec.avi", video);
        // The folder is in upper case and a blank follows the name. The file is still found, and
        // path() gives the text without the blank but with its case kept.
        platform::VideoReader reader(temp.machine(), "C:\\MEDIA\\codec.avi ");
        EXPECT_EQ(reader.path(), "C:\\MEDIA\\codec.avi") << c.name;
        EXPECT_EQ(reader.info().codec, c.codec) << c.name;
        // threePictures sets neither size nor rate, so these are the values that ToolVideo starts
        // with.
        EXPECT_EQ(reader.info().width, 64) << c.name;
        EXPECT_EQ(reader.info().height, 48) << c.name;
        EXPECT_EQ(reader.info().frameCount, 3) << c.name;
        EXPECT_DOUBLE_EQ(reader.info().frameRate, 10.0) << c.name;
        EXPECT_EQ(reader.info().audioCodec, "") << c.name;
        for (int n = 0; n < 3; ++n) {
            ASSERT_TRUE(reader.next()) << c.name << ", picture " << n;
            EXPECT_EQ(reader.frame(), n) << c.name;
            const auto pixels = convert(reader, 64, 48);
            // The centres of the quadrants, which are 32 by 24. Points there keep clear of the
            // edges, where a lossy codec blends neighbouring colours.
            for (const auto& [x, y] : {std::pair{16, 12}, {48, 12}, {16, 36}, {48, 36}}) {
                const Rgb want = testing_support::quadrantColour(video.pictures[n], 64, 48, x, y);
                EXPECT_LE(distance(pixelOf(pixels, 64, x, y), want), c.tolerance)
                    << c.name << ", picture " << n << " at " << x << "," << y;
            }
        }
        EXPECT_FALSE(reader.next()) << c.name;
        // One past the number of the last picture: 0, 1 and 2 give 3.
        EXPECT_EQ(reader.endFrame(), 3) << c.name;
        EXPECT_FALSE(reader.brokenOff()) << c.name;
    }
}

// The 8-bit kinds of the time, which the tool cannot write: their palette comes from the file.
TEST_F(VideoReading, PaletteCodecsDecodeToTheirColours) {
    const ToolVideo quadrants = threePictures({});
    fixtures::AviVideo video;
    video.width = 64;
    video.height = 48;
    video.rate = 10;
    for (const auto& q : quadrants.pictures) {
        auto& picture = video.pictures.emplace_back();
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                const Rgb c = testing_support::quadrantColour(q, 64, 48, x, y);
                // The same packing that pixelOf takes apart, pushed row by row, so red becomes
                // 0xFF0000.
                picture.push_back(std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 | c[2]);
            }
        }
    }
    struct Case {
        const char* name;
        fixtures::AviCodec codec;
        const char* decoder;
    };
    for (const Case& c :
         {Case{"Microsoft Video 1, 8 bit", fixtures::AviCodec::MsVideo1Palette, "msvideo1"},
          Case{"RLE, 8 bit", fixtures::AviCodec::RlePalette, "msrle"}}) {
        // Only the codec changes between the two cases; the pictures stay the same.
        video.codec = c.codec;
        fixtures::writeAvi(temp.onC("palette.avi"), video);
        platform::VideoReader reader(temp.machine(), "C:\\palette.avi");
        EXPECT_EQ(reader.info().codec, c.decoder) << c.name;
        for (int n = 0; n < 3; ++n) {
            ASSERT_TRUE(reader.next()) << c.name << ", picture " << n;
            const auto pixels = convert(reader, 64, 48);
            for (const auto& [x, y] : {std::pair{16, 12}, {48, 12}, {16, 36}, {48, 36}}) {
                // The colours come from the file's palette and each quadrant is flat, so the match
                // has to be exact.
                EXPECT_EQ(pixelOf(pixels, 64, x, y),
                          testing_support::quadrantColour(quadrants.pictures[n], 64, 48, x, y))
                    << c.name << ", picture " << n << " at " << x << "," << y;
            }
        }
        EXPECT_FALSE(reader.next()) << c.name;
    }
}

TEST_F(VideoReading, PicturesScaleToAnySizeAndSeekingFindsThem) {
    ToolVideo video = threePictures({"-c:v", "rawvideo", "-pix_fmt", "bgr24"});
    // 2400 samples at 8000 a second last 0.3 s, as long as three pictures at 10 a second.
    video.sound = std::vector<std::int16_t>(2400, 500);
    make("raw.avi", video);
    platform::VideoReader reader(temp.machine(), "c:\\media\\RAW.AVI");
    EXPECT_EQ(reader.info().audioCodec, "pcm_s16le");
    EXPECT_EQ(reader.info().audioRate, 8000);
    EXPECT_EQ(reader.info().audioChannels, 1);

    // A seek before the first next() is allowed, and the next() that follows delivers picture 2
    // itself, not the one after it.
    reader.seek(2);
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(reader.frame(), 2);
    // Twice the size: each quadrant still holds its colour, also next to the middle lines.
    auto pixels = convert(reader, 128, 96);
    EXPECT_EQ(pixelOf(pixels, 128, 10, 10), white);
    // At 128 by 96 the quadrants meet at x = 64 and y = 48. This point lies just left of the line
    // and the next one just right of it, so a shifted picture or a wide blend would show.
    EXPECT_EQ(pixelOf(pixels, 128, 61, 46), white);
    EXPECT_EQ(pixelOf(pixels, 128, 66, 46), red);
    EXPECT_EQ(pixelOf(pixels, 128, 127, 95), blue);

    reader.seek(0);
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(reader.frame(), 0);
    pixels = convert(reader, 64, 48);
    EXPECT_EQ(pixelOf(pixels, 64, 5, 5), red);
}

// Codecs whose pictures come out of the decoder later than their chunks go in, and in another
// order: the pictures are numbered as they are shown, from 0, also after a seek.
TEST_F(VideoReading, PicturesWithBFramesCountInTheOrderTheyAreShown) {
    struct Case {
        const char* name;
        const char* encoder;
        std::vector<std::string> options;
    };
    // Each case asks for two B-frames in a row and for key pictures at most 6 apart, so 12
    // pictures reach into a second group.
    const std::vector<Case> cases = {
        {"H.264 with B-frames",
         "libx264",
         {"-c:v", "libx264", "-preset", "ultrafast", "-qp", "10", "-bf", "2", "-x264-params",
          "b-adapt=0:keyint=6:min-keyint=6", "-pix_fmt", "yuv420p"}},
        {"MPEG-4 part 2 with B-frames",
         "mpeg4",
         {"-c:v", "mpeg4", "-q:v", "2", "-bf", "2", "-g", "6"}},
        {"Xvid, B-frames packed",
         "libxvid",
         {"-c:v", "libxvid", "-q:v", "2", "-bf", "2", "-g", "6"}},
    };
    const std::array<Rgb, 8> colours = {red, green, blue, white, yellow, cyan, magenta, black};
    for (const Case& c : cases) {
        if (!testing_support::toolHasEncoder(c.encoder)) {
            std::fprintf(stderr, "no %s encoder: %s is not tried\n", c.encoder, c.name);
            continue;
        }
        ToolVideo video;
        for (std::size_t n = 0; n < 12; ++n) {
            // The first three quadrants repeat after 8 pictures. The fourth tells the rounds
            // apart, with green for pictures 0 to 7 and blue for 8 to 11, so each picture is
            // unique.
            video.pictures.push_back({colours[n % 8], colours[(n + 3) % 8], colours[(n + 5) % 8],
                                      colours[(n / 8 + 1) % 8]});
        }
        video.videoOptions = c.options;
        make("b-frames.avi", video);
        platform::VideoReader reader(temp.machine(), "C:\\MEDIA\\b-frames.avi");
        // The picture with the colours of picture `n`, wherever it lies in the pass.
        const auto shows = [&](int n) {
            const auto pixels = convert(reader, 64, 48);
            for (const auto& [x, y] : {std::pair{16, 12}, {48, 12}, {16, 36}, {48, 36}}) {
                const Rgb want =
                    testing_support::quadrantColour(video.pictures[std::size_t(n)], 64, 48, x, y);
                if (distance(pixelOf(pixels, 64, x, y), want) > 40) {
                    return false;
                }
            }
            return true;
        };
        std::vector<int> numbers;
        while (reader.next()) {
            numbers.push_back(reader.frame());
            // shows() uses the number as an index into the 12 pictures, so a higher one has to end
            // the loop before that call.
            if (reader.frame() >= 12) {
                ADD_FAILURE() << c.name << ": picture " << reader.frame() << " of 12";
                break;
            }
            EXPECT_TRUE(shows(reader.frame())) << c.name << ", picture " << reader.frame();
        }
        ASSERT_FALSE(numbers.empty()) << c.name;
        EXPECT_EQ(numbers.front(), 0) << c.name;
        // The test does not ask how many pictures arrive, only that the numbers start at 0 and
        // that endFrame() is one past the last.
        EXPECT_EQ(reader.endFrame(), numbers.back() + 1) << c.name;
        reader.seek(7);
        ASSERT_TRUE(reader.next()) << c.name;
        // A picture later than 7 is accepted too, but its colours still have to be those of its
        // own number.
        EXPECT_GE(reader.frame(), 7) << c.name;
        EXPECT_TRUE(shows(reader.frame())) << c.name << ", after a seek, " << reader.frame();
        reader.seek(0);
        ASSERT_TRUE(reader.next()) << c.name;
        EXPECT_EQ(reader.frame(), 0) << c.name;
    }
}

TEST_F(VideoReading, AFileThatBreaksOffEndsAtItsLastWholePicture) {
    ToolVideo video;
    for (int n = 0; n < 10; ++n) {
        // The last picture gets 9 * 25 = 225, which still fits the byte.
        const std::uint8_t v = std::uint8_t(n * 25);
        video.pictures.push_back({Rgb{v, 0, 0}, Rgb{0, v, 0}, Rgb{0, 0, v}, Rgb{v, v, v}});
    }
    video.videoOptions = {"-c:v", "msvideo1"};
    video.sound = std::vector<std::int16_t>(8000, 300);
    const auto file = make("cut.avi", video);
    // Keeps the first six tenths of the file. The header lies at the start and survives, so it
    // still announces all 10 pictures.
    std::filesystem::resize_file(file, std::filesystem::file_size(file) * 6 / 10);

    platform::VideoReader reader(temp.machine(), "C:\\MEDIA\\cut.avi");
    EXPECT_EQ(reader.info().frameCount, 10) << "as the header says";
    int pictures = 0;
    while (reader.next()) {
        EXPECT_EQ(reader.frame(), pictures);
        ++pictures;
    }
    // How many pictures survive the cut depends on how the encoder laid out the file, so the test
    // asks for some but not all. The count from this pass is then required of the second one.
    EXPECT_GT(pictures, 0);
    EXPECT_LT(pictures, 10);
    EXPECT_EQ(reader.endFrame(), pictures);

    // Without its index (it was at the end), the file is read again from the start: the same.
    reader.seek(0);
    int again = 0;
    while (reader.next()) {
        EXPECT_EQ(reader.frame(), again);
        ++again;
    }
    EXPECT_EQ(again, pictures);
}

TEST_F(VideoReading, WhatIsNoVideoFailsWith321AndAMissingFileWith53) {
    temp.write("media/notes.avi", "this is text, not a video");
    temp.write("media/empty.avi", "");
    // A sound file that is whole in itself but has no pictures. The FLIC animation below is
    // likewise a proper file of another kind, so the name .avi must not be enough.
    temp.write("media/sound.avi", fixtures::writeWav(8000, 1, std::vector<std::int16_t>(800, 0)));
    fixtures::FlicFrame f;
    f.width = 8;
    f.height = 8;
    f.pixels.assign(64, 1);
    temp.write("media/anim.avi", fixtures::writeFlic({f}));
    std::filesystem::create_directories(temp.onC("media/folder.avi"));
    // Opening a pipe for reading normally waits until someone opens it for writing, which nobody
    // does here. A reader that simply opened it would hang the test.
    ASSERT_EQ(mkfifo(temp.onC("media/pipe.avi").c_str(), 0600), 0);
    struct Case {
        const char* path;
        int code;
    };
    // A missing file in a folder that exists gives 53, while a missing folder gives 76.
    for (const Case& c : std::vector<Case>{{"C:\\MEDIA\\notes.avi", 321},
                                           {"C:\\MEDIA\\empty.avi", 321},
                                           {"C:\\MEDIA\\sound.avi", 321},
                                           {"C:\\MEDIA\\anim.avi", 321},
                                           {"C:\\MEDIA\\folder.avi", 321},
                                           {"C:\\MEDIA\\pipe.avi", 321},
                                           {"C:\\MEDIA\\gone.avi", 53},
                                           {"C:\\GONE\\gone.avi", 76}}) {
        // The constructor opens the file, so the failure has to come from there. An exception of
        // another type is not caught here and fails the test by itself.
        try {
            platform::VideoReader reader(temp.machine(), c.path);
            ADD_FAILURE() << c.path << " was opened";
        } catch (const platform::Failure& failure) {
            EXPECT_EQ(failure.code(), c.code) << c.path;
        }
    }
}

} // namespace

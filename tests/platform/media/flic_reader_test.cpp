/*
 * Checks the FLIC reader by round trip: frames are made in memory, written as a file on a
 * temporary machine, read back through platform::FlicReader and compared pixel by pixel and colour
 * by colour. A pass is a run of next() calls that ends with false; nextPass() then makes the
 * frames available again, through the ring frame or from the first frame. The later tests damage
 * the file or the path instead, and check which frames remain or which failure code the
 * constructor throws.
 */
#include "platform/media/flic_reader.h"
#include "platform/system/failure.h"
#include "fixtures/flic_writer.h"
#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fixtures::FlicDelta;
using fixtures::FlicFrame;
using fixtures::FlicKind;
using fixtures::FlicOptions;

// Frames that use every way of coding a change: a moving bar (runs and skips), noise in one
// corner (literals), a palette that shifts, and a frame that repeats the one before.
std::vector<FlicFrame> movingFrames(int width, int height, int count) {
    std::vector<FlicFrame> frames;
    // The seed is fixed and the generator runs on from frame to frame, so the corner changes
    // within a call while two calls of the same size give the same noise. editorFrames relies on
    // that when it joins frames from two calls.
    unsigned noise = 12345;
    for (int n = 0; n < count; ++n) {
        FlicFrame f;
        f.width = width;
        f.height = height;
        f.pixels.assign(std::size_t(width * height), 1);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // The bar is a quarter of the width, moves 3 pixels to the left with each frame
                // and wraps round. At width 40 it covers x 0 to 9 in frame 0, then 0 to 6 and 37
                // to 39 in frame 1.
                if ((x + n * 3) % width < width / 4) {
                    f.pixels[std::size_t(y * width + x)] = std::uint8_t(2 + y % 7);
                }
                if (x < 9 && y < 5) {
                    noise = noise * 1103515245u + 12345u;
                    f.pixels[std::size_t(y * width + x)] = std::uint8_t(noise >> 24);
                }
            }
        }
        for (int i = 0; i < 256; ++i) {
            // Blue shifts by 40 from frame 2 on: colour 10 has blue 70 in frame 1 and 110 in frame
            // 2. A call for three frames does not show the shift, since its last frame is replaced
            // below.
            f.palette[std::size_t(i)] = {std::uint8_t(i), std::uint8_t(255 - i),
                                         std::uint8_t((i * 7 + (n >= 2 ? 40 : 0)) & 0xFF)};
        }
        if (n == count - 1 && n > 0) {
            f = frames.back(); // a frame that changes nothing
        }
        frames.push_back(f);
    }
    return frames;
}

// The ASSERT and FAIL macros return from this helper only, so the caller still goes on to its next
// frame after a mismatch.
void expectSame(const FlicFrame& given, const platform::IndexedFrame& got, FlicKind kind,
                const std::string& what) {
    ASSERT_EQ(got.width, given.width) << what;
    ASSERT_EQ(got.height, given.height) << what;
    if (got.pixels != given.pixels) {
        std::size_t i = 0;
        while (got.pixels[i] == given.pixels[i]) {
            ++i;
        }
        FAIL() << what << ": pixel " << i % std::size_t(given.width) << ", "
               << i / std::size_t(given.width) << " is " << int(got.pixels[i]) << ", not "
               << int(given.pixels[i]);
    }
    for (std::size_t i = 0; i < 256; ++i) {
        const auto& c = given.palette[i];
        // Packed as 0xRRGGBB. The value expected depends on the kind of file, so each one goes
        // through decodedPaletteValue() before the comparison.
        const std::uint32_t want = std::uint32_t(fixtures::decodedPaletteValue(kind, c[0])) << 16 |
                                   std::uint32_t(fixtures::decodedPaletteValue(kind, c[1])) << 8 |
                                   fixtures::decodedPaletteValue(kind, c[2]);
        ASSERT_EQ(got.palette[i], want) << what << ", colour " << i;
    }
}

// Reads passes of a file and holds each frame against the one it was made of; each pass ends
// after the last of them.
void expectPasses(platform::FlicReader& reader, const std::vector<FlicFrame>& frames, FlicKind kind,
                  int passes, const std::string& name = "") {
    platform::IndexedFrame got;
    for (int pass = 0; pass < passes; ++pass) {
        for (std::size_t n = 0; n < frames.size(); ++n) {
            const std::string what =
                name + "pass " + std::to_string(pass) + ", frame " + std::to_string(n);
            ASSERT_TRUE(reader.next(got)) << what;
            expectSame(frames[n], got, kind, what);
        }
        // With n frames a pass is n calls that succeed and one that does not; nextPass() comes
        // after that failed call.
        EXPECT_FALSE(reader.next(got)) << name << "a pass ends after the header's count";
        reader.nextPass();
    }
}

class FlicReading : public ::testing::Test {
protected:
    testing_support::TempMachine temp;
};

TEST_F(FlicReading, EveryKindOfFileGivesBackTheFramesItWasMadeOf) {
    struct Case {
        const char* name;
        FlicOptions options;
        int width, height;
    };
    const std::vector<Case> cases = {
        {"fli, line-compressed", {FlicKind::Fli, 5, FlicDelta::Auto, true, false}, 320, 200},
        {"flc, word deltas, odd width", {FlicKind::Flc, 40, FlicDelta::Auto, true, false}, 97, 31},
        {"flc with line-compressed deltas", {FlicKind::Flc, 40, FlicDelta::LineCompressed}, 64, 20},
        {"fli with whole frames", {FlicKind::Fli, 3, FlicDelta::Copy, false, true}, 40, 10},
        {"whole frames of odd width", {FlicKind::Flc, 3, FlicDelta::Copy, true, true}, 37, 9},
    };
    for (const Case& c : cases) {
        const auto frames = movingFrames(c.width, c.height, 5);
        // Each case overwrites the same file; the reader of the case before is gone by then, as it
        // lives inside the loop. The path is opened in capitals, so the lookup has to ignore case.
        temp.write("anim/a.flx", fixtures::writeFlic(frames, c.options));
        platform::FlicReader reader(temp.machine(), "C:\\ANIM\\A.FLX");
        EXPECT_EQ(reader.info().flc, c.options.kind == FlicKind::Flc) << c.name;
        EXPECT_EQ(reader.info().frameCount, 5) << c.name;
        EXPECT_EQ(reader.info().ringFrame, c.options.ringFrame) << c.name;
        platform::IndexedFrame got;
        // Two passes: the second comes through the ring frame where there is one.
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t n = 0; n < frames.size(); ++n) {
                ASSERT_TRUE(reader.next(got)) << c.name << ", frame " << n;
                expectSame(frames[n], got, c.options.kind,
                           std::string(c.name) + ", pass " + std::to_string(pass) + ", frame " +
                               std::to_string(n));
            }
            EXPECT_FALSE(reader.next(got)) << c.name << ": a pass ends after the header's count";
            reader.nextPass();
        }
    }
}

// Frames as a pixel-art editor exports them: a frame that changes only the palette, one that
// changes nothing, and moving pixels before and after.
std::vector<FlicFrame> editorFrames(int width, int height) {
    std::vector<FlicFrame> frames = movingFrames(width, height, 3); // the last repeats the second
    FlicFrame paletteOnly = frames[1];
    for (auto& colour : paletteOnly.palette) {
        // XOR with a value other than zero changes the red of every colour, so this frame differs
        // from frame 1 in its palette alone.
        colour[0] = std::uint8_t(colour[0] ^ 0x5A);
    }
    frames[2] = paletteOnly;
    frames.push_back(paletteOnly);
    // Four frames are asked for so that index 2 is a real step of the bar; in a call for three it
    // would be the copy of frame 1.
    FlicFrame moved = movingFrames(width, height, 4)[3 - 1];
    moved.palette = paletteOnly.palette;
    frames.push_back(moved);
    return frames;
}

TEST_F(FlicReading, FilesOfOtherWritersLoseNoFrame) {
    // Empty line-compressed chunks that skip every line, and no pad byte at the end of the file.
    for (const bool ring : {true, false}) {
        SCOPED_TRACE(ring ? "with a ring frame" : "without a ring frame");
        const auto frames = editorFrames(36, 9);
        FlicOptions options{FlicKind::Flc, 50, FlicDelta::LineCompressed, ring};
        options.emptyDeltas = true;
        options.unpaddedEnd = true;
        const std::string file = fixtures::writeFlic(frames, options);
        ASSERT_EQ(file.size() % 2, 1u) << "the file ends without its pad byte";
        temp.write("editor.flc", file);
        platform::FlicReader reader(temp.machine(), "C:\\editor.flc");
        EXPECT_EQ(reader.info().ringFrame, ring);
        expectPasses(reader, frames, FlicKind::Flc, 3);
    }
}

TEST_F(FlicReading, ARingFrameThatDoesNotDecodeLeadsBackToTheFirstFrame) {
    const auto frames = movingFrames(40, 12, 4);
    temp.write("ring.fli",
               fixtures::breakRingFrame(fixtures::writeFlic(frames, {FlicKind::Fli, 5})));
    platform::FlicReader reader(temp.machine(), "C:\\ring.fli");
    // The ring frame is still reported although it is broken. The damage matters only when the
    // second and third pass begin, and both must deliver frame 0 all the same.
    ASSERT_TRUE(reader.info().ringFrame);
    expectPasses(reader, frames, FlicKind::Fli, 3);
}

TEST_F(FlicReading, TheHeaderGivesSizeAndSpeed) {
    const auto frames = movingFrames(16, 8, 2);
    // The speed of a FLI counts in 1/70 s, so 7 gives 7 * 1000 / 70 = 100 ms; that of a FLC is in
    // milliseconds, so 40 comes back unchanged.
    temp.write("fli.fli", fixtures::writeFlic(frames, {FlicKind::Fli, 7}));
    temp.write("flc.flc", fixtures::writeFlic(frames, {FlicKind::Flc, 40}));
    platform::FlicReader fli(temp.machine(), "C:\\fli.fli  ");
    EXPECT_EQ(fli.info().width, 16);
    EXPECT_EQ(fli.info().height, 8);
    EXPECT_DOUBLE_EQ(fli.info().delayMs, 100.0) << "7/70 s";
    EXPECT_EQ(fli.path(), "C:\\fli.fli") << "trailing blanks are no part of the name";
    platform::FlicReader flc(temp.machine(), "C:\\flc.flc");
    EXPECT_DOUBLE_EQ(flc.info().delayMs, 40.0);
}

TEST_F(FlicReading, ATruncatedFileEndsItsPassAtTheLastWholeFrame) {
    const auto frames = movingFrames(320, 200, 6);
    const std::string whole = fixtures::writeFlic(frames, {FlicKind::Fli, 5});
    // Cut inside the fourth frame's chunk: frames 0 to 2 remain.
    std::size_t at = 128;
    for (int n = 0; n < 3; ++n) {
        // Each frame chunk begins with its own length, four bytes with the lowest first, which
        // counts those bytes too; adding it leads to the next chunk. The casts keep a byte of 0x80
        // or more from being widened as a negative number.
        at += std::uint8_t(whole[at]) | std::uint8_t(whole[at + 1]) << 8 |
              std::uint8_t(whole[at + 2]) << 16 | std::uint8_t(whole[at + 3]) << 24;
    }
    temp.write("cut.fli", whole.substr(0, at + 20));
    platform::FlicReader reader(temp.machine(), "C:\\cut.fli");
    EXPECT_EQ(reader.info().frameCount, 6) << "the header's count stands";
    platform::IndexedFrame got;
    for (int pass = 0; pass < 2; ++pass) {
        for (int n = 0; n < 3; ++n) {
            ASSERT_TRUE(reader.next(got)) << n;
            expectSame(frames[std::size_t(n)], got, FlicKind::Fli, "frame " + std::to_string(n));
        }
        EXPECT_FALSE(reader.next(got));
        // The failed call does not move the position, which stays at the number of frames
        // delivered.
        EXPECT_EQ(reader.position(), 3);
        reader.nextPass();
    }
}

TEST_F(FlicReading, WhatCannotBeReadFailsWithItsCode) {
    const std::string good = fixtures::writeFlic(movingFrames(32, 8, 2), {FlicKind::Flc, 40});
    std::string badMagic = good;
    // Bytes 4 and 5 hold the format's magic number, behind the four bytes of the file size.
    badMagic[4] = 0x12, badMagic[5] = 0x34;
    std::string noFrames = good.substr(0, 128);
    temp.write("text.flc", "This is not an animation.\r\n");
    temp.write("magic.flc", badMagic);
    temp.write("header.flc", noFrames);
    // Writing a file below it makes folder.flc a directory.
    temp.write("folder.flc/inside.txt", "");
    const testing_support::Fifo pipe(temp, "pipe.flc");
    // 53 is a missing file in a folder that exists, 76 a missing folder, and 321 something that
    // exists but cannot be read as an animation.
    const std::vector<std::pair<std::string, int>> cases = {
        {"C:\\missing.flc", 53}, {"C:\\nofolder\\a.flc", 76}, {"C:\\text.flc", 321},
        {"C:\\magic.flc", 321},  {"C:\\header.flc", 321},     {"C:\\folder.flc", 321},
        {"C:\\pipe.flc", 321},
    };
    for (const auto& [path, code] : cases) {
        try {
            platform::FlicReader reader(temp.machine(), path);
            ADD_FAILURE() << path << " opened";
        } catch (const platform::Failure& failure) {
            EXPECT_EQ(failure.code(), code) << path;
        }
    }
    EXPECT_FALSE(pipe.rescued()) << "the reader waited on a FIFO";
}

} // namespace

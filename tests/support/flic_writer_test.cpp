/*
 * Checks the bytes writeFlic produces by stepping through a file from size to size, as a reader
 * does, and comparing chunk types and bodies with expected ones. The tests build small pictures
 * with frame, alter a few pixels or palette entries, and see which chunks come out. frameChunks
 * does the splitting and is a check in itself: it records a test failure for a size that is odd or
 * overruns its parent. No picture is decoded; what is tested is structure, sizes, palette packets
 * and the refusal of bad input.
 */
#include "tests/support/flic_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using fixtures::FlicDelta;
using fixtures::FlicFrame;
using fixtures::FlicKind;
using fixtures::FlicOptions;

// Little-endian read. The casts to an unsigned byte come first because char may be signed: a byte
// of 0xF1 would widen to a negative int and fill the upper bits with ones. The bytes FA F1 give
// 0xF1FA.
unsigned u16(const std::string& s, std::size_t at) {
    return std::uint8_t(s[at]) | std::uint8_t(s[at + 1]) << 8;
}

// The low word comes first, so the bytes 10 01 00 00 read as 0x0110, or 272.
std::uint32_t u32(const std::string& s, std::size_t at) {
    return u16(s, at) | std::uint32_t(u16(s, at + 2)) << 16;
}

struct Chunk {
    unsigned type;
    std::string body; // after the 6-byte chunk header, padding included
};

// The frame chunks of a file, each as its sub-chunks. Readers step by the sizes alone, so every
// size must be even and the chunks must fill their frame and the frames the file exactly.
std::vector<std::vector<Chunk>> frameChunks(const std::string& file) {
    std::vector<std::vector<Chunk>> frames;
    // The first frame follows the 128-byte file header directly.
    std::size_t at = 128;
    while (at < file.size()) {
        const std::uint32_t size = u32(file, at);
        EXPECT_EQ(u16(file, at + 4), 0xF1FAu) << "frame at " << at;
        EXPECT_EQ(size % 2, 0u) << "frame at " << at;
        // A size of 0 would leave `at` where it is and loop for good, so walking stops at the
        // first impossible size. ADD_FAILURE is used because the ASSERT macros return without a
        // value and so cannot stand in a function that returns one.
        if (size < 16 || at + size > file.size()) {
            ADD_FAILURE() << "frame at " << at << " has size " << size;
            return frames;
        }
        std::vector<Chunk> chunks;
        // The frame's own header takes 16 bytes: its size, its type, its chunk count at offset 6,
        // and the rest. The size counts these bytes too, so a frame without chunks has size 16 and
        // skips the loop.
        std::size_t c = at + 16;
        while (c < at + size) {
            const std::uint32_t chunkSize = u32(file, c);
            EXPECT_EQ(chunkSize % 2, 0u) << "chunk at " << c;
            // Six bytes are the chunk's size and type. Anything smaller would make `chunkSize - 6`
            // wrap round to a huge length in substr. On failure the frame being read is dropped
            // and the frames before it are returned.
            if (chunkSize < 6 || c + chunkSize > at + size) {
                ADD_FAILURE() << "chunk at " << c << " has size " << chunkSize;
                return frames;
            }
            chunks.push_back({u16(file, c + 4), file.substr(c + 6, chunkSize - 6)});
            c += chunkSize;
        }
        // An unchanged frame has count 0 and is still pushed, as an empty vector, so indexes into
        // the result match frame numbers.
        EXPECT_EQ(u16(file, at + 6), chunks.size()) << "frame at " << at;
        frames.push_back(std::move(chunks));
        at += size;
    }
    return frames;
}

// Drops the bodies, so that the kinds and the order of a frame's chunks can be compared in one
// expectation.
std::vector<unsigned> types(const std::vector<Chunk>& chunks) {
    std::vector<unsigned> out;
    for (const Chunk& c : chunks) {
        out.push_back(c.type);
    }
    return out;
}

// A picture of one colour index with a palette whose entries all differ: entry 40 is (40, 20,
// 215). Tests alter copies of it to create exactly the changes they want to see coded.
FlicFrame frame(int width, int height, std::uint8_t fill) {
    FlicFrame f;
    f.width = width;
    f.height = height;
    f.pixels.assign(std::size_t(width * height), fill);
    for (int i = 0; i < 256; ++i) {
        f.palette[std::size_t(i)] = {std::uint8_t(i), std::uint8_t(i / 2), std::uint8_t(255 - i)};
    }
    return f;
}

TEST(FlicWriter, TheHeaderDescribesTheFile) {
    const std::vector<FlicFrame> frames(3, frame(33, 7, 5));
    struct Case {
        FlicOptions options;
        unsigned magic;
    };
    // The inner braces fill FlicOptions in the order of its members: kind, speed, delta,
    // ringFrame. Reordering that struct would change what these cases mean. The third case is the
    // one without a ring frame.
    for (const Case& c : {Case{{FlicKind::Fli, 5}, 0xAF11}, Case{{FlicKind::Flc, 66}, 0xAF12},
                          Case{{FlicKind::Flc, 66, FlicDelta::Auto, false}, 0xAF12}}) {
        const bool fli = c.options.kind == FlicKind::Fli;
        const std::string file = fixtures::writeFlic(frames, c.options);
        SCOPED_TRACE(std::string(fli ? "fli" : "flc") + (c.options.ringFrame ? "" : ", no ring"));
        // Guards the reads at fixed offsets below, which need the whole header.
        ASSERT_GE(file.size(), 128u);
        EXPECT_EQ(u32(file, 0), file.size());
        EXPECT_EQ(u16(file, 4), c.magic);
        EXPECT_EQ(u16(file, 6), 3u); // the ring frame is not counted
        EXPECT_EQ(u16(file, 8), 33u);
        EXPECT_EQ(u16(file, 10), 7u);
        EXPECT_EQ(u16(file, 12), 8u);
        EXPECT_EQ(u16(file, 14), c.options.ringFrame ? 3u : 1u);
        // FLI keeps the speed in a word; the word after it must stay 0 for readers that take
        // a double word as FLC has it.
        EXPECT_EQ(u32(file, 16), c.options.speed);
        const auto chunks = frameChunks(file);
        ASSERT_EQ(chunks.size(), c.options.ringFrame ? 4u : 3u);
        if (!fli) {
            EXPECT_EQ(u32(file, 80), 128u);
            // The FLC header holds the positions of the first two frames. The second starts where
            // the first ends: 128 plus the first frame's size, which is the double word at 128.
            EXPECT_EQ(u32(file, 84), 128 + u32(file, 128));
        }
    }
}

// Four frames go in and five come out: the full picture, no change, a palette change, a pixel
// change, and the ring frame.
TEST(FlicWriter, EachFrameCarriesOnlyWhatChanged) {
    FlicFrame first = frame(20, 6, 3);
    first.pixels[7] = 9;
    FlicFrame recoloured = first;
    recoloured.palette[40] = {1, 2, 3};
    recoloured.palette[42] = {4, 5, 6}; // one unchanged entry between: still one packet
    FlicFrame moved = recoloured;
    moved.pixels[60] = 200;
    const std::vector<FlicFrame> frames{first, first, recoloured, moved};

    struct Case {
        FlicKind kind;
        FlicDelta delta;
        unsigned palette, deltaType;
    };
    // The kind decides the palette chunk (11 for FLI, 4 for FLC) and the delta option the pixel
    // chunk (12, 7 or 16). The two are independent: an FLI asked for word deltas gives 11 and 7.
    for (const Case& c :
         {Case{FlicKind::Fli, FlicDelta::Auto, 11, 12}, Case{FlicKind::Flc, FlicDelta::Auto, 4, 7},
          Case{FlicKind::Flc, FlicDelta::LineCompressed, 4, 12},
          Case{FlicKind::Fli, FlicDelta::WordDelta, 11, 7},
          Case{FlicKind::Flc, FlicDelta::Copy, 4, 16}}) {
        SCOPED_TRACE("kind " + std::to_string(int(c.kind)) + ", delta " +
                     std::to_string(int(c.delta)));
        FlicOptions options;
        options.kind = c.kind;
        options.delta = c.delta;
        const auto chunks = frameChunks(fixtures::writeFlic(frames, options));
        ASSERT_EQ(chunks.size(), 5u);
        EXPECT_EQ(types(chunks[0]), (std::vector<unsigned>{c.palette, 15}));
        EXPECT_TRUE(chunks[1].empty());
        ASSERT_EQ(types(chunks[2]), std::vector<unsigned>{c.palette});
        // One packet: skip 40, three colours.
        const std::string& body = chunks[2][0].body;
        // Thirteen bytes are the packet count (2), the skip and colour count (2) and three colours
        // of 3 bytes (9). Entry 41 did not change but is sent along between 40 and 42.
        ASSERT_GE(body.size(), 13u);
        EXPECT_EQ(u16(body, 0), 1u);
        EXPECT_EQ(std::uint8_t(body[2]), 40);
        EXPECT_EQ(std::uint8_t(body[3]), 3);
        // The red value written is 1. FLI keeps the top 6 bits, 1 >> 2 = 0, while FLC keeps the
        // byte.
        EXPECT_EQ(std::uint8_t(body[4]), c.kind == FlicKind::Fli ? 0 : 1);
        // The palette equals that of the frame before, so the pixel delta stands alone.
        EXPECT_EQ(types(chunks[3]), std::vector<unsigned>{c.deltaType});
        // The ring frame turns the palette and the pixels back to the first frame.
        EXPECT_EQ(types(chunks[4]), (std::vector<unsigned>{c.palette, c.deltaType}));
    }
}

TEST(FlicWriter, TheFirstFrameIsBlackWhenEmptyAndCopiedWhenAsked) {
    const std::vector<FlicFrame> black{frame(5, 3, 0)};
    auto chunks =
        frameChunks(fixtures::writeFlic(black, {FlicKind::Flc, 66, FlicDelta::Auto, false}));
    ASSERT_EQ(chunks.size(), 1u);
    ASSERT_EQ(types(chunks[0]), (std::vector<unsigned>{4, 13}));
    // The chunk type says it all: the chunk is its 6-byte header and nothing more.
    EXPECT_TRUE(chunks[0][1].body.empty());

    // The last option, firstFrameCopy, wins over BLACK although every pixel is 0.
    chunks =
        frameChunks(fixtures::writeFlic(black, {FlicKind::Fli, 5, FlicDelta::Auto, false, true}));
    ASSERT_EQ(chunks.size(), 1u);
    ASSERT_EQ(types(chunks[0]), (std::vector<unsigned>{11, 16}));
    EXPECT_EQ(chunks[0][1].body.size(), 16u); // 15 pixels and the padding byte
}

// Benchmarks measure decoding, so the frames must be coded as real files are: runs and skips,
// not a byte a pixel.
TEST(FlicWriter, RunsAndSkipsKeepTheFileSmall) {
    FlicFrame first = frame(320, 200, 17);
    FlicFrame next = first;
    next.pixels[320 * 100 + 160] = 1;
    for (FlicKind kind : {FlicKind::Fli, FlicKind::Flc}) {
        FlicOptions options;
        options.kind = kind;
        const auto chunks = frameChunks(fixtures::writeFlic({first, next}, options));
        ASSERT_EQ(chunks.size(), 3u);
        // The bound allows 8 bytes a line, 1600 in all, against 64000 pixels stored whole.
        EXPECT_LT(chunks[0][1].body.size(), 200u * 8);
        // The palette does not change, so chunk 0 of the later frames is the pixel delta. One
        // changed pixel must cost a few bytes, on the way there and on the way back in the ring
        // frame.
        EXPECT_LT(chunks[1][0].body.size(), 16u);
        EXPECT_LT(chunks[2][0].body.size(), 16u);
    }
}

TEST(FlicWriter, FliPaletteValuesComeBackWithTheirTopBitsRepeated) {
    struct Case {
        FlicKind kind;
        std::uint8_t written, decoded;
    };
    // For 0x80 an FLI stores 0x80 >> 2 = 32 and gives back 32 << 2 | 32 >> 4 = 130, or 0x82. For 7
    // it stores 1 and gives back 4.
    for (const Case& c :
         {Case{FlicKind::Fli, 0, 0}, Case{FlicKind::Fli, 255, 255}, Case{FlicKind::Fli, 0x80, 0x82},
          Case{FlicKind::Fli, 7, 4}, Case{FlicKind::Flc, 7, 7}}) {
        EXPECT_EQ(fixtures::decodedPaletteValue(c.kind, c.written), c.decoded) << int(c.written);
    }
}

TEST(FlicWriter, OtherWritersHabitsWhenAsked) {
    // A still frame carries an LC chunk that skips every line; the file ends one byte short.
    FlicOptions options{FlicKind::Flc, 40, FlicDelta::LineCompressed, false};
    options.emptyDeltas = true;
    const FlicFrame still = frame(6, 4, 1);
    FlicFrame moved = still;
    // Changing columns 0 and 3 gives the last chunk the odd body that unpaddedEnd needs: 4 bytes
    // of line numbers, a packet count, and either two packets of 3 bytes or one of 6, which is 11.
    moved.pixels[0] = 2;
    moved.pixels[3] = 2;
    const std::string padded = fixtures::writeFlic({still, still, moved}, options);
    const auto frames = frameChunks(padded);
    ASSERT_EQ(frames.size(), 3u);
    ASSERT_EQ(frames[1].size(), 1u);
    EXPECT_EQ(frames[1][0].type, 12u);
    // The explicit length keeps the zero bytes, at which a plain string literal would end.
    EXPECT_EQ(frames[1][0].body, std::string("\x04\0\0\0", 4)) << "first line 4, no lines";
    options.unpaddedEnd = true;
    const std::string unpadded = fixtures::writeFlic({still, still, moved}, options);
    // The sizes in the shorter file still count the missing byte, so it is compared with the
    // padded one and not walked by frameChunks, which would report an overrun.
    EXPECT_EQ(unpadded, padded.substr(0, padded.size() - 1));
    EXPECT_THROW(fixtures::writeFlic({still, still}, options), std::invalid_argument)
        << "the last chunk has no pad byte";
}

TEST(FlicWriter, RefusesFramesItCannotWrite) {
    FlicFrame wrongCount = frame(4, 4, 1);
    wrongCount.pixels.pop_back();
    EXPECT_THROW(fixtures::writeFlic({}), std::invalid_argument);
    EXPECT_THROW(fixtures::writeFlic({frame(4, 4, 1), frame(4, 5, 1)}), std::invalid_argument);
    EXPECT_THROW(fixtures::writeFlic({wrongCount}), std::invalid_argument);
    // The FLI speed must fit in a word, so 70000 is refused.
    EXPECT_THROW(fixtures::writeFlic({frame(4, 4, 1)}, {FlicKind::Fli, 70000}),
                 std::invalid_argument);
    // With a single frame the ring frame goes from the picture to itself and has no chunks.
    EXPECT_THROW(fixtures::breakRingFrame(fixtures::writeFlic({frame(4, 4, 1)})),
                 std::invalid_argument)
        << "no ring frame of line deltas to break";
}

} // namespace

/*
 * Checks the bitmap reader pixel by pixel against picture functions, which give the colour
 * expected at any x and y. The generated files are drawn from the same functions, so no image has
 * to be stored. One test covers headers and pixel kinds, one damages good files and run-length
 * codes, and one reads files saved by whatever image programs are installed. A refusal arrives as
 * platform::Failure, and the tests compare its code.
 */
#include "platform/media/dib.h"

#include "fixtures/bmp_writer.h"
#include "platform/system/failure.h"
#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using fixtures::BmpKind;
using fixtures::BmpLayout;
using fixtures::PixelFunction;

// Every channel is 0 or 0xFF, so a kind with fewer bits loses nothing: with two bits of blue, full
// is 3 of 3 and has to read back as 0xFF.
constexpr std::uint32_t Red = 0xFF0000, Green = 0x00FF00, Blue = 0x0000FF, White = 0xFFFFFF,
                        Black = 0x000000, Yellow = 0xFFFF00;

// 13 x 7, so that no row fills its four bytes: red, green, blue and white quarters.
std::uint32_t quarters(int x, int y) {
    // BMP rows are padded to a multiple of four bytes: 13 pixels take 39 bytes at 24 bits and 13
    // at 8, stored as 40 and 16. The four colours differ, so a picture turned over or mirrored
    // does not match.
    return y < 3 ? (x < 6 ? Red : Green) : (x < 6 ? Blue : White);
}
std::uint32_t twoColours(int x, int y) {
    // Diagonal stripes, for the kinds that have only two colours: row 0 begins black, white,
    // white, black, and each row below is shifted by one.
    return (x + y) % 3 == 0 ? Black : White;
}
// Mostly the colour of the bottom left pixel, which a palette kind takes first: whole rows of
// it, stretches of it inside a row, and none of it after the top row's dots.
std::uint32_t dots(int x, int y) {
    if (y == 0 && (x == 2 || x == 3)) {
        return Red;
    }
    if (y == 3 && x >= 4 && x <= 9) {
        // Neighbours differ all along these six pixels, so no two of them make a run of one
        // colour.
        return x % 2 ? Green : Yellow;
    }
    if (y == 4 && x == 11) {
        return White;
    }
    return Blue;
}

QImage read(const std::string& file) {
    return platform::readBmp(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
}

QImage decodeDib(const std::string& dib) {
    return platform::decodeDib(reinterpret_cast<const std::uint8_t*>(dib.data()), dib.size(), 0,
                               {});
}

int failureOf(const std::string& file) {
    try {
        read(file);
    } catch (const platform::Failure& failure) {
        return failure.code();
    }
    // The codes expected in this file are not 0, so 0 can stand for a file that was read.
    return 0;
}

// Every pixel as the picture function has it; the first that differs tells where.
::testing::AssertionResult samePixels(const QImage& image, int width, int height,
                                      const PixelFunction& pixel) {
    // Size comes before the pixels because the loops below go up to the expected sides, and a
    // smaller image has no pixels there.
    if (image.size() != QSize(width, height)) {
        return ::testing::AssertionFailure() << "size " << image.width() << " x " << image.height();
    }
    if (image.format() != QImage::Format_RGB32) {
        return ::testing::AssertionFailure() << "format " << image.format();
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // QImage gives a pixel of this format with its top byte full, 0xFFFF0000 for red; the
            // mask leaves the three colour bytes that the picture functions return.
            const std::uint32_t got = image.pixel(x, y) & 0xFFFFFF;
            if (got != pixel(x, y)) {
                // std::hex comes after the position, so x and y stay decimal and only the two
                // colours are in hex.
                return ::testing::AssertionFailure() << "at " << x << "," << y << ": " << std::hex
                                                     << got << " for " << pixel(x, y);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

std::string le32(std::uint32_t v) {
    // Lowest byte first, as BMP headers store their numbers: le32(40) is 28 00 00 00 in hex. The
    // braces make exactly four characters, zeros included.
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

TEST(BitmapReader, EveryHeaderAndKindGivesItsPixels) {
    struct Case {
        const char* name;
        BmpKind kind;
        BmpLayout layout;
        // A case that names no picture gets quarters, whose four colours do not fit one bit a
        // pixel; the 1-bit cases therefore name twoColours.
        PixelFunction pixel = quarters;
    };
    const auto header = [](int size) { return BmpLayout{.headerSize = size}; };
    const auto masks = [](int size, std::uint32_t r, std::uint32_t g, std::uint32_t b,
                          std::uint32_t a) {
        return BmpLayout{.headerSize = size, .masks = {r, g, b, a}};
    };
    // The number before the colon is the header's size in bytes, the first field after the 14-byte
    // file header, which tells the kinds of header apart.
    const std::vector<Case> cases = {
        // The old header: 3-byte colours, 16-bit sides.
        {"12: 1 bit", BmpKind::Mono, header(12), twoColours},
        {"12: 4 bits", BmpKind::Palette4, header(12)},
        {"12: 8 bits", BmpKind::Os2Palette8, {}},
        {"12: 8 bits, a short palette", BmpKind::Os2Palette8, {.shortPalette = true}},
        {"12: 24 bits", BmpKind::Os2Rgb24, {}},
        // The OS/2 header, cut after any field, and whole.
        {"16: 8 bits", BmpKind::Palette8, header(16)},
        {"16: 4 bits, a short palette",
         BmpKind::Palette4,
         {.headerSize = 16, .shortPalette = true}},
        {"24: 24 bits", BmpKind::Rgb24, header(24)},
        {"64: 2 bits", BmpKind::Palette2, header(64)},
        {"64: RLE8", BmpKind::Rle8, header(64)},
        {"64: 24 bits", BmpKind::Rgb24, header(64)},
        // The Windows headers.
        {"40: 1 bit", BmpKind::Mono, {}, twoColours},
        {"40: 2 bits", BmpKind::Palette2, {}},
        {"40: 4 bits", BmpKind::Palette4, {}},
        {"40: 8 bits", BmpKind::Palette8, {}},
        {"40: RLE4", BmpKind::Rle4, {}},
        {"40: RLE8", BmpKind::Rle8, {}},
        {"40: RLE4 with deltas and an early end", BmpKind::Rle4, {.rleSkips = true}, dots},
        {"40: RLE8 with deltas and an early end", BmpKind::Rle8, {.rleSkips = true}, dots},
        {"40: 16 bits 555", BmpKind::Rgb555, {}},
        {"40: 16 bits 565", BmpKind::Rgb565, {}},
        {"40: 16 bits 4-4-4 and alpha", BmpKind::BitFields16, masks(40, 0xF00, 0xF0, 0xF, 0xF000)},
        {"40: 24 bits", BmpKind::Rgb24, {}},
        {"40: 32 bits", BmpKind::Rgb32, {}},
        {"40: 32 bits 10-10-10", BmpKind::BitFields32, masks(40, 0x3FF00000, 0xFFC00, 0x3FF, 0)},
        {"40: 24 bits from the top", BmpKind::TopDown24, {}},
        {"40: 8 bits from the top", BmpKind::Palette8, {.topDown = true}},
        {"40: 8 bits after a gap", BmpKind::Palette8, {.gap = 37}},
        {"40: 24 bits after a gap", BmpKind::Rgb24, {.gap = 3}},
        {"52: 16 bits 555 in bit fields", BmpKind::BitFields16, masks(52, 0x7C00, 0x3E0, 0x1F, 0)},
        {"52: 24 bits", BmpKind::Rgb24, header(52)},
        {"56: 16 bits 565", BmpKind::Rgb565, header(56)},
        {"56: 16 bits 1-5-5-5", BmpKind::BitFields16, masks(56, 0x7C00, 0x3E0, 0x1F, 0x8000)},
        {"56: 32 bits with alpha", BmpKind::BitFields32,
         masks(56, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)},
        {"56: 4 bits", BmpKind::Palette4, header(56)},
        {"108: 8 bits", BmpKind::Palette8, header(108)},
        {"108: RLE8", BmpKind::Rle8, header(108)},
        {"108: 32 bits, blue on top", BmpKind::BitFields32, masks(108, 0xFF, 0xFF00, 0xFF0000, 0)},
        {"124: 24 bits", BmpKind::Rgb24, header(124)},
        {"124: 16 bits 3-3-2", BmpKind::BitFields16, masks(124, 0xE0, 0x1C, 0x3, 0)},
        {"124: 32 bits 2-10-10-10", BmpKind::BitFields32,
         masks(124, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000)},
    };
    for (const Case& c : cases) {
        const std::string file = fixtures::writeBmp(c.kind, 13, 7, c.pixel, c.layout);
        EXPECT_TRUE(samePixels(read(file), 13, 7, c.pixel)) << c.name;
        // Without the file header nothing says where the bits begin, so a gap cannot be known. A
        // short palette cannot either where the header is 12 or 16 bytes long, as it has no field
        // for the number of colours.
        if (c.layout.gap == 0 && !c.layout.shortPalette) {
            // As a metafile carries it: the bits right after the colours.
            EXPECT_TRUE(samePixels(decodeDib(fixtures::dibOf(file)), 13, 7, c.pixel)) << c.name;
        }
    }
}

// What the reader makes of files no writer of its kind makes: refused, or read as far as they
// go, never beyond the bytes.
TEST(BitmapReader, DamagedFilesAreRefusedOrReadAsFarAsTheyGo) {
    const std::string good = fixtures::writeBmp(BmpKind::Palette8, 13, 7, quarters);
    // Overwrites bytes in a copy of the good file and keeps its length. The offsets used below are
    // those of the BMP format: 10 for the start of the pixels, 14 the header size, 18 the width,
    // 22 the height, 28 the bits per pixel and 30 the compression.
    const auto with = [&](std::size_t at, const std::string& bytes) {
        std::string file = good;
        file.replace(at, bytes.size(), bytes);
        return file;
    };
    struct Refused {
        const char* name;
        std::string file;
        int code;
    };
    // 321 goes with files that are malformed or of no known kind, 7 with pictures that are too
    // large. The case of colours past the end claims 256 of them, which would reach to 14 + 40 +
    // 1024 = 1078, in a file cut to 154 bytes. Height follows width, so two le32 values put in at
    // 18 replace both. A height of -2^31 has no positive counterpart in 32 bits.
    const std::vector<Refused> refused = {
        {"no file header", "BM", 321},
        {"not BM", with(0, "BA"), 321},
        {"a header of 100 bytes", with(14, le32(100)), 321},
        {"a header of 8 bytes", with(14, le32(8)), 321},
        {"a header past the end", good.substr(0, 30), 321},
        {"no width", with(18, le32(0)), 321},
        {"a negative width", with(18, le32(std::uint32_t(-13))), 321},
        {"3 bits", with(28, std::string("\3\0", 2)), 321},
        {"a JPEG inside", with(30, le32(4)), 321},
        {"RLE4 of 8 bits", with(30, le32(2)), 321},
        {"bit fields of 8 bits", with(30, le32(3)), 321},
        {"the pixels cut short", good.substr(0, good.size() - 17), 321},
        {"colours past the end", with(10, le32(0)).replace(14 + 32, 4, le32(256)).substr(0, 154),
         321},
        {"16384 x 16385", with(18, le32(16384) + le32(16385)), 7},
        {"16000 x 16000", with(18, le32(16000) + le32(16000)), 7},
        {"a height of -2^31", with(22, le32(0x80000000)), 7},
        {"the old header at 65535 x 65535",
         fixtures::writeBmp(BmpKind::Os2Rgb24, 1, 1, quarters).replace(18, 4, "\xFF\xFF\xFF\xFF"),
         7},
    };
    for (const Refused& c : refused) {
        EXPECT_EQ(failureOf(c.file), c.code) << c.name;
        int told = 0;
        try {
            // 30 bytes reach to the end of the bits per pixel, so both sides are within them; a
            // shorter file is passed whole.
            platform::checkBmpSize(reinterpret_cast<const std::uint8_t*>(c.file.data()),
                                   std::min<std::size_t>(c.file.size(), 30));
        } catch (const platform::Failure& failure) {
            told = failure.code();
        }
        // This check speaks up for a picture that is too large and stays silent on the other
        // damage, which readBmp reports.
        EXPECT_EQ(told, c.code == 7 ? 7 : 0) << c.name << ": from its first 30 bytes";
    }

    // Run-length codes that go wrong: what they left out is the first colour, and pixels beyond
    // a row or the picture go nowhere.
    const auto rle8 = [](const std::string& codes) {
        // A 40-byte header for 4 x 3 pixels at 8 bits with compression 1, which is RLE8, then two
        // colours. A colour is stored blue, green, red, zero, so le32(0x0000FF) is blue. That
        // makes info 48 bytes long, and the codes start at 14 + 48 = 62.
        std::string info = le32(40) + le32(4) + le32(3) + std::string("\1\0\x08\0", 4) + le32(1) +
                           le32(std::uint32_t(codes.size())) + le32(0) + le32(0) + le32(2) +
                           le32(0) + le32(0x0000FF) + le32(0xFF0000);
        return "BM" + le32(std::uint32_t(14 + info.size() + codes.size())) + le32(0) +
               le32(std::uint32_t(14 + info.size())) + info + codes;
    };
    // Four by three, palette blue then red; `shown` from the bottom row up: 'b' blue (the first
    // colour), 'r' red, '.' black.
    struct Codes {
        const char* name;
        std::string codes;
        const char* shown;
    };
    // A count and an index make a run, 0 0 ends the line, 0 1 the bitmap, 0 2 moves right and up
    // by the next two bytes, and 0 with 3 or more gives that many single pixels, padded to an even
    // length. In the run past the row, 9 1 paints four pixels and loses five, 0 0 goes up a row
    // and 1 1 paints one: rrrrr. The lengths are written out because a literal alone would end at
    // its first zero.
    const std::vector<Codes> codes = {
        {"no end of the bitmap", std::string("\4\1", 2), "rrrrbbbbbbbb"},
        {"cut inside a delta", std::string("\2\1\0\2\1", 5), "rrbbbbbbbbbb"},
        {"cut inside an absolute run", std::string("\0\5\1\1", 4), "bbbbbbbbbbbb"},
        {"a run past the row", std::string("\x09\1\0\0\1\1", 6), "rrrrrbbbbbbb"},
        {"a delta past the row", std::string("\0\2\xFF\0\1\1\0\0\1\1", 10), "bbbbrbbbbbbb"},
        {"a delta past the picture", std::string("\0\2\0\xFF\4\1", 6), "bbbbbbbbbbbb"},
        {"an absolute run past the row", std::string("\1\1\0\5\1\1\1\1\1\0\1\1", 12),
         "rrrrbbbbbbbb"},
        {"an index beyond the palette", std::string("\2\x07\2\1", 4), "..rrbbbbbbbb"},
        {"ends of line past the picture", std::string("\0\0\0\0\0\0\0\0\4\1", 10), "bbbbbbbbbbbb"},
    };
    for (const Codes& c : codes) {
        const QImage image = read(rle8(c.codes));
        const auto expected = [&](int x, int y) -> std::uint32_t {
            // Image rows count from the top and shown from the bottom, so y = 2 starts at index 0
            // and y = 0 at index 8.
            const char at = c.shown[(2 - y) * 4 + x];
            return at == 'r' ? Red : at == 'b' ? Blue : Black;
        };
        EXPECT_TRUE(samePixels(image, 4, 3, expected)) << c.name;
    }
}

// Files that other programs wrote, each kind their writers offer.
TEST(BitmapReader, FilesOfOtherPrograms) {
    testing_support::TempMachine temp;
    const std::filesystem::path folder = temp.onC("made");
    std::filesystem::create_directories(folder);
    {
        // A plain PPM of the quarters, so that the programs start from known pixels.
        std::string ppm = "P6\n13 7\n255\n";
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 13; ++x) {
                const std::uint32_t c = quarters(x, y);
                // P6 takes red, green and blue as one byte each, from the top row down; the cast
                // keeps the low byte of the shifted colour.
                ppm += char(c >> 16);
                ppm += char(c >> 8);
                ppm += char(c);
            }
        }
        temp.write("made/source.ppm", ppm);
    }
    struct Case {
        const char* name;
        std::string file;
    };
    std::vector<Case> cases;
    // The shell's command -v succeeds only if it finds the program; otherwise these cases are left
    // out and the rest of the test goes on.
    if (std::system("command -v convert >/dev/null 2>&1") == 0) {
        const std::vector<std::pair<const char*, const char*>> magick = {
            {"BMP2 (the old header)", "-type TrueColor bmp2:"},
            {"BMP2, palette", "-type Palette bmp2:"},
            {"BMP3, 24 bits", "-type TrueColor bmp3:"},
            {"BMP3, palette", "-type Palette bmp3:"},
            {"BMP3, palette, RLE", "-type Palette -compress RLE bmp3:"},
            {"BMP (v5 header), 24 bits", "-type TrueColor bmp:"},
            {"BMP, palette", "-type Palette bmp:"},
            {"BMP, 32 bits with alpha", "-type TrueColorAlpha bmp:"},
            {"BMP, 16 bits 565", "-define bmp:subtype=RGB565 bmp:"},
            {"BMP, 16 bits 555", "-define bmp:subtype=RGB555 bmp:"},
            {"BMP, 16 bits 4444", "-define bmp:subtype=ARGB4444 bmp:"},
            {"BMP, 16 bits 1555", "-define bmp:subtype=ARGB1555 bmp:"},
        };
        for (const auto& [name, options] : magick) {
            // Each kind is saved under this one name and read into cases before the next save
            // overwrites it.
            const std::string out = (folder / "magick.bmp").string();
            // The options end in a format prefix such as bmp3:, which the shell joins to the
            // quoted path, so the prefix chooses the kind though the file name stays the same.
            const std::string command = "convert '" + (folder / "source.ppm").string() + "' " +
                                        options + "'" + out + "' </dev/null";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
            cases.push_back({name, temp.read("made/magick.bmp")});
        }
    }
    if (std::system("command -v gimp-console >/dev/null 2>&1") == 0) {
        // GIMP's own choices: its 16 and 32-bit kinds with the 56-byte header (colour space
        // information left out) or the 124-byte one, and palettes, run-length coded or not. Each
        // save costs GIMP most of a second: one of each kind.
        struct Save {
            const char* name;
            const char* file;
            int rle, colourSpace, format; // format: 0 565, 1 1555, 2 555, 3 888, 4 8888, 5 x888
        };
        const std::vector<Save> saves = {
            {"GIMP, 16 bits 565, 56-byte header", "g565.bmp", 0, 1, 0},
            {"GIMP, 16 bits 1555, 56-byte header", "g1555.bmp", 0, 1, 1},
            {"GIMP, 16 bits 555, 56-byte header", "g555.bmp", 0, 1, 2},
            {"GIMP, 32 bits with alpha, 56-byte header", "g8888.bmp", 0, 1, 4},
            {"GIMP, 32 bits x888, 56-byte header", "gx888.bmp", 0, 1, 5},
            {"GIMP, 16 bits 565, 124-byte header", "g565-v5.bmp", 0, 0, 0},
        };
        std::string script = "(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE \"source.ppm\" "
                             "\"source.ppm\"))) (layer (car (gimp-image-get-active-drawable "
                             "image))))";
        const auto save = [&](const char* file, int rle, int colourSpace, int format) {
            script += " (file-bmp-save2 RUN-NONINTERACTIVE image layer \"" + std::string(file) +
                      "\" \"" + file + "\" " + std::to_string(rle) + " " +
                      std::to_string(colourSpace) + " " + std::to_string(format) + ")";
        };
        // The 16 and 32-bit kinds are saved before the image is made indexed, since after that it
        // holds palette indexes and no longer full colours.
        for (const Save& s : saves) {
            save(s.file, s.rle, s.colourSpace, s.format);
        }
        script += " (gimp-image-convert-indexed image CONVERT-DITHER-NONE "
                  "CONVERT-PALETTE-GENERATE 16 FALSE FALSE \"\")"
                  " (set! layer (car (gimp-image-get-active-drawable image)))";
        save("gpal.bmp", 0, 1, 0);
        save("grle.bmp", 1, 1, 0);
        script += ")";
        // GIMP's profile stays beside the test program: made afresh, it costs seconds.
        const std::filesystem::path profile =
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / "gimp-profile";
        // The cd makes the bare file names in the script resolve in the test's folder. The shell
        // gets the script in single quotes, so its text must not contain one.
        const std::string command = "cd '" + folder.string() + "' && XDG_CONFIG_HOME='" +
                                    (profile / "config").string() + "' XDG_CACHE_HOME='" +
                                    (profile / "cache").string() +
                                    "' gimp-console -i -d -f -n -b '" + script +
                                    "' -b '(gimp-quit 0)' </dev/null >gimp.log 2>&1";
        // The program's output went to gimp.log in that folder, so a failed run shows it in the
        // message.
        ASSERT_EQ(std::system(command.c_str()), 0) << temp.read("made/gimp.log");
        for (const Save& s : saves) {
            cases.push_back({s.name, temp.read(std::string("made/") + s.file)});
        }
        cases.push_back({"GIMP, 4-bit palette", temp.read("made/gpal.bmp")});
        cases.push_back({"GIMP, RLE4", temp.read("made/grle.bmp")});
        EXPECT_EQ(cases.back().file.substr(14, 4), le32(40));
        // The last eight cases are the six entries of saves and the two palette files, so size() -
        // 8 is the first entry, a 56-byte one. An entry added to saves shifts this, and the 8 has
        // to follow.
        EXPECT_EQ(cases[cases.size() - 8].file.substr(14, 4), le32(56)) << "the 56-byte header";
    }
    if (cases.empty()) {
        GTEST_SKIP() << "neither ImageMagick nor GIMP is installed";
    }
    for (const Case& c : cases) {
        // A refusal is caught file by file, so that one kind that fails does not keep the others
        // from being tried.
        try {
            EXPECT_TRUE(samePixels(read(c.file), 13, 7, quarters)) << c.name;
        } catch (const platform::Failure& failure) {
            ADD_FAILURE() << c.name << " refused with " << failure.code();
        }
    }
}

} // namespace

/*
 * Builds a BMP file in memory from a function that gives the colour of a pixel. Palette kinds
 * first turn the picture into rows of indices, then the pixel data is coded, and the headers come
 * last because they hold its size and offset. The parts are joined only at the end. Rows run
 * bottom to top except for the top-down kind, and both passes over the picture use the same order.
 */
#include "tests/support/bmp_writer.h"

#include <map>
#include <stdexcept>
#include <vector>

namespace fixtures {

namespace {

// Low byte first, and bits above the sixteenth are dropped: 0x1234 becomes 34 12.
void put16(std::string& out, unsigned v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

int bitsOf(BmpKind kind) {
    switch (kind) {
    case BmpKind::Mono:
        return 1;
    case BmpKind::Palette4:
    case BmpKind::Rle4:
        return 4;
    case BmpKind::Palette8:
    case BmpKind::Rle8:
    case BmpKind::Os2Palette8:
        return 8;
    case BmpKind::Rgb555:
    case BmpKind::Rgb565:
        return 16;
    case BmpKind::Rgb32:
        return 32;
    // The three 24-bit kinds end up here, the top-down and OS/2 ones included.
    default:
        return 24;
    }
}

// Run-length coding, one row at a time: runs of one index, each row ended, the bitmap ended.
std::string rleBits(const std::vector<std::vector<int>>& rows, bool four) {
    std::string out;
    for (const std::vector<int>& row : rows) {
        std::size_t x = 0;
        while (x < row.size()) {
            std::size_t run = 1;
            // The count has to fit one byte, so a row of 300 equal pixels becomes runs of 255 and
            // 45. It starts at 1 because a count of 0 is the escape used for the end marks.
            while (x + run < row.size() && row[x + run] == row[x] && run < 255) {
                ++run;
            }
            out += char(run);
            // With 4 bits a run alternates between the two halves of the byte, so both hold the
            // same index: 3 becomes 0x33.
            out += char(four ? (row[x] << 4 | row[x]) : row[x]);
            x += run;
        }
        out += '\0';
        out += '\0'; // end of line
    }
    out += '\0';
    out += '\1'; // end of bitmap
    return out;
}

} // namespace

std::string writeBmp(BmpKind kind, int width, int height, const PixelFunction& pixel) {
    if (width <= 0 || height <= 0) {
        throw std::invalid_argument("writeBmp: empty picture");
    }
    const int bits = bitsOf(kind);
    const bool os2 = kind == BmpKind::Os2Palette8 || kind == BmpKind::Os2Rgb24;
    const bool topDown = kind == BmpKind::TopDown24;
    const bool rle = kind == BmpKind::Rle4 || kind == BmpKind::Rle8;

    // The palette, and each pixel's index in it.
    std::vector<std::uint32_t> palette;
    std::map<std::uint32_t, int> indexOf;
    std::vector<std::vector<int>> rows; // bottom row first, unless top-down
    if (bits <= 8) {
        for (int r = 0; r < height; ++r) {
            const int y = topDown ? r : height - 1 - r;
            std::vector<int> row;
            for (int x = 0; x < width; ++x) {
                // The top byte is dropped so that values differing only there share one palette
                // entry.
                const std::uint32_t c = pixel(x, y) & 0xFFFFFF;
                // A colour already seen keeps its first index, as emplace leaves an existing entry
                // alone. A new one gets the palette's size before the push, which is the position
                // it is about to take.
                auto [it, added] = indexOf.emplace(c, int(palette.size()));
                if (added) {
                    palette.push_back(c);
                }
                row.push_back(it->second);
            }
            rows.push_back(std::move(row));
        }
        if (palette.size() > (std::size_t(1) << bits)) {
            throw std::invalid_argument("writeBmp: too many colours for the kind");
        }
    }

    std::string bitsOut;
    if (rle) {
        bitsOut = rleBits(rows, bits == 4);
    } else {
        // Bytes in a row, rounded up to a multiple of 4. Five pixels of 24 bits are 120 bits: (120
        // + 31) / 32 is 4, times 4 gives 16 bytes for 15 of data.
        const int stride = (width * bits + 31) / 32 * 4;
        for (int r = 0; r < height; ++r) {
            const int y = topDown ? r : height - 1 - r;
            std::string row;
            if (bits <= 8) {
                std::uint32_t acc = 0;
                int used = 0;
                for (int x = 0; x < width; ++x) {
                    // Earlier pixels move up as later ones come in, so the leftmost ends in the
                    // highest bits of the byte.
                    acc = acc << bits | std::uint32_t(rows[std::size_t(r)][std::size_t(x)]);
                    used += bits;
                    if (used == 8) {
                        row += char(acc);
                        acc = 0;
                        used = 0;
                    }
                }
                if (used > 0) {
                    // A last byte that is not full is moved up to keep its first pixel on top:
                    // indices 1, 0, 1 at one bit give 101, shifted by 5 to 0xA0.
                    row += char(acc << (8 - used));
                }
            } else {
                for (int x = 0; x < width; ++x) {
                    const std::uint32_t c = pixel(x, y);
                    const unsigned red = (c >> 16) & 0xFF, green = (c >> 8) & 0xFF, blue = c & 0xFF;
                    if (kind == BmpKind::Rgb555) {
                        // Low bits are cut off, not rounded: 0xFF8000 gives 31, 16, 0 and so
                        // 0x7E00.
                        put16(row, (red >> 3) << 10 | (green >> 3) << 5 | blue >> 3);
                    } else if (kind == BmpKind::Rgb565) {
                        put16(row, (red >> 3) << 11 | (green >> 2) << 5 | blue >> 3);
                    } else {
                        row += char(blue);
                        row += char(green);
                        row += char(red);
                        if (bits == 32) {
                            row += '\0';
                        }
                    }
                }
            }
            row.resize(std::size_t(stride), '\0');
            bitsOut += row;
        }
    }

    std::string info;
    if (os2) {
        put32(info, 12);
        put16(info, unsigned(width));
        put16(info, unsigned(height));
        put16(info, 1);
        put16(info, unsigned(bits));
        // The 12-byte header has no field for the number of colours, so the table is filled up to
        // all 256 entries with black. The 24-bit kind writes none.
        for (std::size_t i = 0; i < (bits <= 8 ? std::size_t(1) << bits : 0); ++i) {
            const std::uint32_t c = i < palette.size() ? palette[i] : 0;
            info += char(c & 0xFF);
            info += char((c >> 8) & 0xFF);
            info += char((c >> 16) & 0xFF);
        }
    } else {
        put32(info, 40);
        put32(info, std::uint32_t(width));
        // A negative height marks rows stored from the top; it goes out in two's complement, -2 as
        // 0xFFFFFFFE.
        put32(info, std::uint32_t(topDown ? -height : height));
        put16(info, 1);
        put16(info, unsigned(bits));
        // 1 and 2 are the run-length codings, 3 says that colour masks follow the header, and 0 is
        // plain data, which at 16 bits means 5-5-5.
        const std::uint32_t compression = kind == BmpKind::Rle8     ? 1
                                          : kind == BmpKind::Rle4   ? 2
                                          : kind == BmpKind::Rgb565 ? 3
                                                                    : 0;
        put32(info, compression);
        put32(info, std::uint32_t(bitsOut.size()));
        put32(info, 3780); // 96 dots to the inch
        put32(info, 3780);
        // The real number of entries, so the table below may be shorter than the bit depth allows.
        put32(info, bits <= 8 ? std::uint32_t(palette.size()) : 0);
        put32(info, 0);
        // The masks lie between header and pixels and count in the size of info, which moves the
        // pixel offset on by 12.
        if (kind == BmpKind::Rgb565) {
            put32(info, 0xF800);
            put32(info, 0x07E0);
            put32(info, 0x001F);
        }
        for (const std::uint32_t c : palette) {
            put32(info, c & 0xFFFFFF);
        }
    }
    std::string file = "BM";
    // The file header is 14 bytes: the two letters, the file size, four reserved bytes and the
    // offset of the pixels.
    put32(file, std::uint32_t(14 + info.size() + bitsOut.size()));
    put32(file, 0);
    put32(file, std::uint32_t(14 + info.size()));
    return file + info + bitsOut;
}

std::string dibOf(const std::string& bmpFile) {
    return bmpFile.substr(14);
}

} // namespace fixtures

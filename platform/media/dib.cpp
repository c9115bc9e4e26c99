#include "platform/media/dib.h"

#include "platform/system/failure.h"

#include <algorithm>
#include <array>
#include <bit>

namespace platform {

namespace {

constexpr std::size_t fileHeaderSize = 14;
constexpr QRgb black = 0xFF000000u;

std::uint16_t le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

enum class Verdict { Bitmap, NotABitmap, TooLarge };

enum class Coding { Plain, Rle8, Rle4, BitFields };

// The sizes of an info header: the old 12-byte one (16-bit sides), the OS/2 one, which may end
// after any of its fields up to 64 bytes, and the Windows ones.
bool isWindowsHeader(std::uint32_t size) {
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}
bool isKnownHeader(std::uint32_t size) {
    return size == 12 || (size >= 16 && size <= 64) || isWindowsHeader(size);
}

struct Size {
    std::int64_t width = 0;
    std::int64_t rows = 0;
    bool topDown = false;
};

// The picture's size as an info header of which `size` bytes are there declares it.
Verdict declaredSize(const std::uint8_t* info, std::size_t size, Size& out) {
    if (size < 4 || !isKnownHeader(le32(info))) {
        return Verdict::NotABitmap;
    }
    const std::uint32_t header = le32(info);
    std::int64_t height = 0;
    if (header == 12) {
        if (size < 8) {
            return Verdict::NotABitmap;
        }
        out.width = le16(info + 4);
        height = le16(info + 6);
    } else {
        if (size < 12) {
            return Verdict::NotABitmap;
        }
        out.width = std::int32_t(le32(info + 4));
        height = std::int32_t(le32(info + 8));
    }
    out.topDown = height < 0;
    out.rows = height < 0 ? -height : height;
    if (out.width <= 0 || out.rows <= 0) {
        return Verdict::NotABitmap;
    }
    if (out.width > MaxBitmapSide || out.rows > MaxBitmapSide ||
        out.width * out.rows > MaxBitmapPixels) {
        return Verdict::TooLarge;
    }
    return Verdict::Bitmap;
}

// What the headers of a bitmap say: enough to hold its picture and fill it.
struct Layout {
    Size size;
    int bits = 0;
    Coding coding = Coding::Plain;
    std::array<std::uint32_t, 3> masks{}; // red, green, blue
    std::size_t colours = 0;              // entries of the colour table
    std::size_t entrySize = 4;            // bytes of one entry: 3 after the old header
    std::size_t tableAt = 0;              // from the header's start: past the header and masks
};

// Reads the info header at `info`, of which `size` bytes are there, and the masks after it.
Verdict readLayout(const std::uint8_t* info, std::size_t size, Layout& layout) {
    if (const Verdict verdict = declaredSize(info, size, layout.size); verdict != Verdict::Bitmap) {
        return verdict;
    }
    const std::uint32_t header = le32(info);
    if (size < header) {
        return Verdict::NotABitmap;
    }
    std::uint32_t compression = 0, used = 0;
    if (header == 12) {
        layout.bits = le16(info + 10);
        layout.entrySize = 3;
    } else {
        layout.bits = le16(info + 14);
        compression = header >= 20 ? le32(info + 16) : 0;
        used = header >= 36 ? le32(info + 32) : 0;
    }
    const int bits = layout.bits;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 &&
        bits != 32) {
        return Verdict::NotABitmap;
    }
    // Compressions 3 and 4 of the OS/2 header are Huffman and 24-bit run-length coding, which
    // no program of the time wrote for Windows; 4 and 5 of the Windows ones carry a JPEG or PNG
    // picture for printers.
    std::size_t maskCount = 0;
    if (compression == 0) {
        layout.coding = Coding::Plain;
    } else if (compression == 1 && bits == 8) {
        layout.coding = Coding::Rle8;
    } else if (compression == 2 && bits == 4) {
        layout.coding = Coding::Rle4;
    } else if ((compression == 3 || compression == 6) && isWindowsHeader(header) &&
               (bits == 16 || bits == 32)) {
        layout.coding = Coding::BitFields;
        maskCount = compression == 3 ? 3 : 4; // the fourth is alpha
    } else {
        return Verdict::NotABitmap;
    }
    layout.tableAt = header;
    if (layout.coding == Coding::BitFields) {
        // A plain info header is followed by the masks; the later headers hold them.
        const std::uint8_t* masks = info + 40;
        if (header == 40) {
            layout.tableAt += maskCount * 4;
            if (size < layout.tableAt) {
                return Verdict::NotABitmap;
            }
        }
        layout.masks = {le32(masks), le32(masks + 4), le32(masks + 8)};
    }
    if (layout.coding != Coding::BitFields || layout.masks == std::array<std::uint32_t, 3>{}) {
        layout.masks = bits == 16 ? std::array<std::uint32_t, 3>{0x7C00, 0x03E0, 0x001F}
                                  : std::array<std::uint32_t, 3>{0xFF0000, 0xFF00, 0xFF};
    }
    if (bits <= 8) {
        const std::size_t most = std::size_t(1) << bits;
        layout.colours = used == 0 || used > most ? most : used;
    } else {
        // A table that only helps a display of few colours; it is passed over.
        layout.colours = std::min<std::size_t>(used, 256);
    }
    return Verdict::Bitmap;
}

// A channel of a bit field, turned into 8 bits. Fewer bits are spread over the byte, so that
// the top step is full intensity as the display showed it; more are cut to their top 8.
class Channel {
public:
    explicit Channel(std::uint32_t mask) : mask_(mask) {
        if (mask == 0) {
            return;
        }
        shift_ = std::countr_zero(mask);
        const int width = 32 - std::countl_zero(mask) - shift_;
        drop_ = std::max(0, width - 8);
        const int kept = width - drop_;
        for (int value = 0; value < 1 << kept; ++value) {
            const int top = value << (8 - kept);
            int spread = 0;
            for (int s = 0; s < 8; s += kept) {
                spread |= top >> s;
            }
            level_[std::size_t(value)] = std::uint8_t(spread);
        }
    }
    QRgb operator()(std::uint32_t pixel) const {
        return level_[((pixel & mask_) >> shift_) >> drop_];
    }

private:
    std::uint32_t mask_;
    int shift_ = 0;
    int drop_ = 0;
    std::array<std::uint8_t, 256> level_{};
};

// The colours an index can take: the palette, and black beyond it.
using Lookup = std::array<QRgb, 256>;

// The rows of the picture in the order the bitmap stores them.
class Rows {
public:
    Rows(QImage& image, bool topDown)
        : first_(reinterpret_cast<QRgb*>(image.bits())), perLine_(image.bytesPerLine() / 4),
          rows_(image.height()), topDown_(topDown) {}
    QRgb* operator[](std::int64_t stored) const {
        return first_ + (topDown_ ? stored : rows_ - 1 - stored) * perLine_;
    }

private:
    QRgb* first_;
    std::int64_t perLine_;
    std::int64_t rows_;
    bool topDown_;
};

// Rows of whole bytes or pixels, each padded to four bytes. False when the bytes do not hold
// them; the last row's padding may be missing.
bool decodePlain(const Layout& layout, const Lookup& lookup, const std::uint8_t* data,
                 std::size_t size, const Rows& rows) {
    const std::int64_t width = layout.size.width;
    const int bits = layout.bits;
    const std::int64_t stride = (width * bits + 31) / 32 * 4;
    const std::int64_t last = (width * bits + 7) / 8;
    if ((layout.size.rows - 1) * stride + last > std::int64_t(size)) {
        return false;
    }
    const Channel red(layout.masks[0]), green(layout.masks[1]), blue(layout.masks[2]);
    for (std::int64_t r = 0; r < layout.size.rows; ++r) {
        const std::uint8_t* s = data + r * stride;
        QRgb* d = rows[r];
        switch (bits) {
        case 1:
        case 2:
        case 4: {
            const int perByte = 8 / bits;
            const unsigned mask = (1u << bits) - 1;
            for (std::int64_t x = 0; x < width; ++x) {
                const int shift = 8 - bits * int(x % perByte + 1);
                d[x] = lookup[(s[x / perByte] >> shift) & mask];
            }
            break;
        }
        case 8:
            for (std::int64_t x = 0; x < width; ++x) {
                d[x] = lookup[s[x]];
            }
            break;
        case 16:
            for (std::int64_t x = 0; x < width; ++x) {
                const std::uint32_t v = le16(s + x * 2);
                d[x] = black | red(v) << 16 | green(v) << 8 | blue(v);
            }
            break;
        case 24:
            for (std::int64_t x = 0; x < width; ++x, s += 3) {
                d[x] = black | QRgb(s[2]) << 16 | QRgb(s[1]) << 8 | s[0];
            }
            break;
        default:
            if (layout.coding == Coding::Plain) {
                for (std::int64_t x = 0; x < width; ++x, s += 4) {
                    d[x] = black | QRgb(s[2]) << 16 | QRgb(s[1]) << 8 | s[0];
                }
            } else {
                for (std::int64_t x = 0; x < width; ++x) {
                    const std::uint32_t v = le32(s + x * 4);
                    d[x] = black | red(v) << 16 | green(v) << 8 | blue(v);
                }
            }
            break;
        }
    }
    return true;
}

// Run-length coded rows, as far as the bytes go. Pixels that the runs leave out (past an early
// end of a line or of the bitmap, or jumped over by a delta) keep the first colour; pixels past
// the end of a line are dropped.
void decodeRle(const Layout& layout, const Lookup& lookup, const std::uint8_t* data,
               std::size_t size, const Rows& rows) {
    const bool four = layout.coding == Coding::Rle4;
    const std::int64_t width = layout.size.width;
    const std::int64_t height = layout.size.rows;
    std::int64_t x = 0, y = 0;
    std::size_t at = 0;
    while (at + 2 <= size && y < height) {
        const unsigned count = data[at];
        const unsigned second = data[at + 1];
        at += 2;
        if (count > 0) {
            QRgb* row = rows[y];
            for (unsigned i = 0; i < count && x + i < width; ++i) {
                row[x + i] = lookup[four ? (i % 2 ? second & 0xF : second >> 4) : second];
            }
            x = std::min(width, x + std::int64_t(count));
        } else if (second == 0) {
            x = 0;
            ++y;
        } else if (second == 1) {
            return;
        } else if (second == 2) {
            if (at + 2 > size) {
                return;
            }
            x = std::min(width, x + data[at]);
            y += data[at + 1];
            at += 2;
        } else {
            // Absolute mode: `second` pixels as they are, padded to a whole word.
            const std::size_t bytes = four ? (second + 1) / 2 : second;
            if (at + bytes > size) {
                return;
            }
            QRgb* row = rows[y];
            for (unsigned i = 0; i < second && x + i < width; ++i) {
                const std::uint8_t b = data[at + (four ? i / 2 : i)];
                row[x + i] = lookup[four ? (i % 2 ? b & 0xF : b >> 4) : b];
            }
            x = std::min(width, x + std::int64_t(second));
            at += (bytes + 1) & ~std::size_t(1);
        }
    }
}

Lookup lookupOf(const std::vector<QRgb>& palette) {
    Lookup lookup;
    lookup.fill(black);
    std::copy_n(palette.begin(), std::min<std::size_t>(palette.size(), lookup.size()),
                lookup.begin());
    return lookup;
}

// The picture of a bitmap whose pixels start at `data`; null when they are not all there.
QImage decode(const Layout& layout, const std::vector<QRgb>& palette, const std::uint8_t* data,
              std::size_t size) {
    QImage image(int(layout.size.width), int(layout.size.rows), QImage::Format_RGB32);
    if (image.isNull()) {
        throw Failure(code::OutOfMemory);
    }
    const Lookup lookup = lookupOf(palette);
    const Rows rows(image, layout.size.topDown);
    if (layout.coding == Coding::Rle8 || layout.coding == Coding::Rle4) {
        image.fill(lookup[0]);
        decodeRle(layout, lookup, data, size, rows);
    } else if (!decodePlain(layout, lookup, data, size, rows)) {
        return {};
    }
    return image;
}

std::vector<QRgb> coloursOf(const std::uint8_t* table, std::size_t count, std::size_t entrySize) {
    std::vector<QRgb> colours(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = table + i * entrySize;
        colours[i] = qRgb(e[2], e[1], e[0]);
    }
    return colours;
}

[[noreturn]] void invalid() {
    throw Failure(code::InvalidPictureOrAnimation);
}

bool isBmpFile(const std::uint8_t* file, std::size_t size) {
    return size >= fileHeaderSize && file[0] == 'B' && file[1] == 'M';
}

} // namespace

void checkBmpSize(const std::uint8_t* start, std::size_t size) {
    Size declared;
    if (isBmpFile(start, size) && declaredSize(start + fileHeaderSize, size - fileHeaderSize,
                                               declared) == Verdict::TooLarge) {
        throw Failure(code::OutOfMemory);
    }
}

QImage readBmp(const std::uint8_t* file, std::size_t size) {
    if (!isBmpFile(file, size)) {
        invalid();
    }
    Layout layout;
    switch (readLayout(file + fileHeaderSize, size - fileHeaderSize, layout)) {
    case Verdict::TooLarge:
        throw Failure(code::OutOfMemory);
    case Verdict::NotABitmap:
        invalid();
    case Verdict::Bitmap:
        break;
    }
    // The file header says where the pixels start: right after the colours, after a gap, or
    // before the colours the header counts, which then are fewer. An offset inside the headers
    // is no offset at all; the pixels then follow the colours.
    const std::size_t tableAt = fileHeaderSize + layout.tableAt;
    const std::size_t offset = le32(file + 10);
    std::size_t colours = layout.colours;
    std::size_t pixelsAt = tableAt + colours * layout.entrySize;
    if (offset >= pixelsAt) {
        pixelsAt = offset;
    } else if (offset >= tableAt) {
        colours = (offset - tableAt) / layout.entrySize;
        pixelsAt = offset;
    }
    if (tableAt + colours * layout.entrySize > size || pixelsAt > size) {
        invalid();
    }
    const std::vector<QRgb> palette = layout.bits <= 8
                                          ? coloursOf(file + tableAt, colours, layout.entrySize)
                                          : std::vector<QRgb>();
    QImage image = decode(layout, palette, file + pixelsAt, size - pixelsAt);
    if (image.isNull()) {
        invalid();
    }
    return image;
}

QImage decodeDib(const std::uint8_t* data, std::size_t size, int colorUsage,
                 const std::vector<QColor>& palette) {
    Layout layout;
    if (readLayout(data, size, layout) != Verdict::Bitmap) {
        return {};
    }
    const bool indexed = colorUsage == 1 && layout.bits <= 8;
    const std::size_t entrySize = indexed ? 2 : layout.entrySize;
    const std::size_t pixelsAt = layout.tableAt + layout.colours * entrySize;
    if (pixelsAt > size) {
        return {};
    }
    std::vector<QRgb> colours;
    if (indexed) {
        for (std::size_t i = 0; i < layout.colours; ++i) {
            const std::size_t index = le16(data + layout.tableAt + i * 2);
            colours.push_back(index < palette.size() ? palette[index].rgb() : black);
        }
    } else if (layout.bits <= 8) {
        colours = coloursOf(data + layout.tableAt, layout.colours, layout.entrySize);
    }
    try {
        return decode(layout, colours, data + pixelsAt, size - pixelsAt);
    } catch (const Failure&) {
        return {};
    }
}

} // namespace platform

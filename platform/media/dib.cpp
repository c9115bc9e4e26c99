#include "platform/media/dib.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>

namespace platform {

namespace {

constexpr std::int64_t maxSide = 16384;
constexpr std::int64_t maxPixels = 64ll * 1024 * 1024;

std::uint16_t le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
void put32(QByteArray& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.append(char((v >> (8 * i)) & 0xFF));
    }
}

int maskBits(std::uint32_t mask) {
    int n = 0;
    for (; mask; mask >>= 1) {
        n += int(mask & 1);
    }
    return n;
}

// A channel of `bits` bits that the reader put in the top bits of a byte, spread over the byte.
int widen(int value, int bits) {
    if (bits <= 0 || bits >= 8) {
        return value;
    }
    int out = 0;
    for (int shift = 8 - bits; shift > -bits; shift -= bits) {
        out |= shift >= 0 ? (value >> (8 - bits)) << shift : (value >> (8 - bits)) >> -shift;
    }
    return out & 0xFF;
}

} // namespace

// Whether a BMP file holds the pixels its header declares: a few bytes must not make the reader
// allocate and fill a huge picture.
bool holdsItsPixels(const std::uint8_t* p, std::size_t size) {
    if (size < 26) {
        return false;
    }
    const std::uint32_t header = le32(p + 14);
    std::int64_t width = 0, height = 0, bits = 0, compression = 0;
    if (header == 12) {
        width = le16(p + 18);
        height = le16(p + 20);
        bits = le16(p + 24);
    } else if (size >= 14 + 20) {
        width = std::int32_t(le32(p + 18));
        height = std::int32_t(le32(p + 22));
        bits = le16(p + 28);
        compression = le32(p + 30);
    } else {
        return false;
    }
    height = height < 0 ? -height : height;
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide ||
        width * height > maxPixels) {
        return false;
    }
    if (compression != 0 && compression != 3) {
        return true; // run-length coded: the size alone bounds it
    }
    const std::int64_t stride = (width * bits + 31) / 32 * 4;
    return std::int64_t(le32(p + 10)) + stride * height <= std::int64_t(size);
}

QImage readBmp(const QByteArray& file) {
    if (!holdsItsPixels(reinterpret_cast<const std::uint8_t*>(file.constData()),
                        std::size_t(file.size()))) {
        return {};
    }
    // Qt's reader leaves the pixels a run-length coded file skips as the memory held them: it is
    // handed a picture of the header's size and kind, cleared to the first colour, to fill. Where
    // it cannot tell size and kind before it reads (a header it gets past only when reading), a
    // first reading tells them and a second one fills the cleared picture.
    bool cleared = false;
    const auto read = [&file, &cleared](QImage& image) {
        QByteArray copy = file;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "bmp");
        if (image.isNull() && reader.size().isValid() &&
            reader.imageFormat() != QImage::Format_Invalid) {
            image = QImage(reader.size(), reader.imageFormat());
        }
        if (!image.isNull()) {
            image.fill(0);
            cleared = true;
        }
        return reader.read(&image);
    };
    QImage image;
    if (!read(image)) {
        return {};
    }
    if (!cleared) {
        QImage again(image.size(), image.format());
        if (again.isNull() || !read(again) || again.size() != image.size()) {
            return {};
        }
        image = again;
    }
    if (image.isNull() || file.size() < 14 + 16) {
        return image;
    }
    const auto* p = reinterpret_cast<const std::uint8_t*>(file.constData());
    const std::uint32_t header = le32(p + 14);
    if (header < 40 || le16(p + 14 + 14) != 16) {
        return image;
    }
    int red = 5, green = 5, blue = 5;
    const std::uint32_t compression = le32(p + 14 + 16);
    const std::size_t masksAt = 14 + (header == 40 ? 40 : 40);
    if (compression == 3 && std::size_t(file.size()) >= masksAt + 12) {
        red = maskBits(le32(p + masksAt));
        green = maskBits(le32(p + masksAt + 4));
        blue = maskBits(le32(p + masksAt + 8));
    }
    image = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = row[x];
            row[x] = qRgb(widen(qRed(c), red), widen(qGreen(c), green), widen(qBlue(c), blue));
        }
    }
    return image;
}

QImage decodeDib(const std::uint8_t* data, std::size_t size, int colorUsage,
                 const std::vector<QColor>& palette) {
    if (size < 12) {
        return {};
    }
    const std::uint32_t headerSize = le32(data);
    std::int64_t width = 0, height = 0;
    int bits = 0;
    std::uint32_t compression = 0;
    std::size_t colors = 0;
    std::size_t entrySize = 4;
    if (headerSize == 12) {
        width = le16(data + 4);
        height = le16(data + 6);
        bits = le16(data + 10);
        entrySize = 3;
        colors = bits <= 8 ? std::size_t(1) << bits : 0;
    } else if (headerSize >= 40 && headerSize <= 124 && size >= headerSize) {
        width = std::int32_t(le32(data + 4));
        height = std::int32_t(le32(data + 8));
        bits = le16(data + 14);
        compression = le32(data + 16);
        const std::uint32_t used = le32(data + 32);
        if (bits <= 8) {
            colors = used == 0 || used > (1u << bits) ? std::size_t(1) << bits : used;
        } else {
            colors = std::min<std::size_t>(used, 256);
        }
    } else {
        return {};
    }
    const std::int64_t rows = height < 0 ? -height : height;
    if (width <= 0 || rows <= 0 || width > maxSide || rows > maxSide || width * rows > maxPixels) {
        return {};
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return {};
    }
    // Three colour masks follow a plain info header of a bitfield bitmap.
    const std::size_t masks = headerSize == 40 && compression == 3 ? 12 : 0;
    const bool indexed = colorUsage == 1 && bits <= 8;
    const std::size_t tableBytes = colors * (indexed ? 2 : entrySize);
    const std::size_t bitsAt = headerSize + masks + tableBytes;
    if (bitsAt > size) {
        return {};
    }
    const bool compressed = compression == 1 || compression == 2;
    if (!compressed && compression != 0 && compression != 3) {
        return {};
    }
    if (!compressed) {
        const std::int64_t stride = (width * bits + 31) / 32 * 4;
        if (stride * rows > std::int64_t(size - bitsAt)) {
            return {};
        }
    }

    // A file of the bitmap in memory, for the image reader.
    QByteArray file;
    const std::size_t table = colors * entrySize;
    const std::size_t offset = 14 + headerSize + masks + table;
    const std::size_t pixels = size - bitsAt;
    file.reserve(qsizetype(offset + pixels));
    file.append("BM", 2);
    put32(file, std::uint32_t(offset + pixels));
    put32(file, 0);
    put32(file, std::uint32_t(offset));
    file.append(reinterpret_cast<const char*>(data), qsizetype(headerSize + masks));
    const std::uint8_t* entries = data + headerSize + masks;
    for (std::size_t i = 0; i < colors; ++i) {
        if (indexed) {
            const std::size_t index = le16(entries + i * 2);
            const QColor c = index < palette.size() ? palette[index] : QColor(Qt::black);
            const char rgbq[4] = {char(c.blue()), char(c.green()), char(c.red()), 0};
            file.append(rgbq, 4);
        } else {
            file.append(reinterpret_cast<const char*>(entries + i * entrySize),
                        qsizetype(entrySize));
        }
    }
    file.append(reinterpret_cast<const char*>(data + bitsAt), qsizetype(pixels));

    QImage image = readBmp(file);
    if (image.isNull()) {
        return {};
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace platform

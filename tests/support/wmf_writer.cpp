/*
 * Assembles a Windows metafile record by record in memory. Each call appends its record through
 * recordBytes, which also tracks the largest one; the calls that create objects reserve a slot as
 * well and return its index, to be passed to selectObject, selectClipRegion or deleteObject. Call
 * order is therefore file order, and it decides the object indexes. finish puts the headers in
 * front, since their totals are known only then. Arguments are mostly stored last first, so y
 * comes before x and bottom before left.
 */
#include "tests/support/wmf_writer.h"

#include <algorithm>
#include <stdexcept>

namespace fixtures {

namespace {

// Keeps the low 16 bits, so a negative coordinate comes out in two's complement: -1 is written as
// FF FF.
void put16(std::string& out, unsigned v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// Takes 0xRRGGBB and writes red, green, blue and a zero byte: 0xFF8000 becomes FF 80 00 00.
void putColour(std::string& out, std::uint32_t rgb) {
    out += char((rgb >> 16) & 0xFF);
    out += char((rgb >> 8) & 0xFF);
    out += char(rgb & 0xFF);
    out += '\0';
}
std::string words(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) {
        put16(out, unsigned(v));
    }
    return out;
}
// The DIB's width and height, for the source rectangle of a blit.
std::pair<int, int> dibSize(const std::string& dib) {
    const auto* p = reinterpret_cast<const unsigned char*>(dib.data());
    // Twelve bytes cover the fields read below for both kinds of header.
    if (dib.size() < 12) {
        throw std::invalid_argument("no DIB");
    }
    // The first field is the header's own size. The 12-byte kind has 16-bit width and height; the
    // longer kinds have 32-bit ones at offsets 4 and 8.
    if (p[0] == 12) {
        return {p[4] | p[5] << 8, p[6] | p[7] << 8};
    }
    const auto i32 = [&](int at) {
        return int(p[at] | p[at + 1] << 8 | p[at + 2] << 16 | p[at + 3] << 24);
    };
    // A negative height marks rows stored from the top down; the blit records need the plain
    // count.
    return {i32(4), std::abs(i32(8))};
}

} // namespace

// The base of all records. Sizes count 16-bit words, and the size field and function number take 3
// of them, so four parameters give 3 + 4 = 7. Odd data gets a zero byte, as a record must fill
// whole words.
WmfWriter& WmfWriter::recordBytes(std::uint16_t function, const std::string& bytes) {
    std::string params = bytes;
    if (params.size() % 2) {
        params += '\0';
    }
    const std::uint32_t size = std::uint32_t(3 + params.size() / 2);
    largest_ = std::max(largest_, size);
    put32(records_, size);
    put16(records_, function);
    records_ += params;
    return *this;
}

// Writes the values as they come; the caller puts them in the file's order.
WmfWriter& WmfWriter::record(std::uint16_t function, const std::vector<std::int16_t>& values) {
    std::string bytes;
    for (const std::int16_t v : values) {
        put16(bytes, std::uint16_t(v));
    }
    return recordBytes(function, bytes);
}

// Gives out the lowest free slot, as a player does when it meets a creating record: after 0, 1 and
// 2 are created and 1 deleted, the next object is 1. Every creating call must come through here
// once, or the indexes returned drift from the player's. The table does not shrink, so its size is
// the largest number of objects alive at once.
int WmfWriter::take() {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (!slots_[i]) {
            slots_[i] = true;
            return int(i);
        }
    }
    slots_.push_back(true);
    return int(slots_.size() - 1);
}

WmfWriter& WmfWriter::setMapMode(int mode) {
    return recordBytes(0x0103, words({mode}));
}
// Stored in reverse: setWindowOrg(10, 20) writes 20, then 10.
WmfWriter& WmfWriter::setWindowOrg(int x, int y) {
    return recordBytes(0x020B, words({y, x}));
}
WmfWriter& WmfWriter::setWindowExt(int width, int height) {
    return recordBytes(0x020C, words({height, width}));
}
WmfWriter& WmfWriter::setViewportOrg(int x, int y) {
    return recordBytes(0x020D, words({y, x}));
}
WmfWriter& WmfWriter::setViewportExt(int width, int height) {
    return recordBytes(0x020E, words({height, width}));
}
WmfWriter& WmfWriter::saveDC() {
    return recordBytes(0x001E, {});
}
// A negative value counts back from the current state, -1 being the last one saved.
WmfWriter& WmfWriter::restoreDC(int which) {
    return recordBytes(0x0127, words({which}));
}

int WmfWriter::createPen(int style, int width, std::uint32_t rgb) {
    // The pen's width is stored as a point, of which only x counts; the 0 is its y.
    std::string b = words({style, width, 0});
    putColour(b, rgb);
    recordBytes(0x02FA, b);
    return take();
}

int WmfWriter::createBrush(int style, std::uint32_t rgb, int hatch) {
    std::string b = words({style});
    putColour(b, rgb);
    put16(b, unsigned(hatch));
    recordBytes(0x02FC, b);
    return take();
}

int WmfWriter::createPatternBrush(const std::string& dib) {
    recordBytes(0x0142, words({5, 0}) + dib);
    return take();
}

int WmfWriter::createFont(int height, int weight, bool italic, const std::string& face,
                          int escapement, int pitchAndFamily) {
    // The second word, a width of 0, leaves the character width to the font mapper. The escapement
    // is written twice, the second time as the orientation, so that the letters turn with their
    // line.
    std::string b = words({height, 0, escapement, escapement, weight});
    b += char(italic ? 1 : 0);
    b += '\0'; // underline
    b += '\0'; // strike-out
    b += '\0'; // ANSI
    b += '\0';
    b += '\0';
    b += '\0';
    b += char(pitchAndFamily);
    // Cut to 31 bytes, so that the fixed 32-byte field ends in a zero even for a long name.
    std::string name = face.substr(0, 31);
    name.resize(32, '\0');
    recordBytes(0x02FB, b + name);
    return take();
}

int WmfWriter::createPalette(const std::vector<std::uint32_t>& colours) {
    // The version and the number of entries come first. An entry is three colour bytes and a flag
    // byte, which is the layout putColour writes, with the flags 0.
    std::string b = words({0x0300, int(colours.size())});
    for (const std::uint32_t c : colours) {
        putColour(b, c);
    }
    recordBytes(0x00F7, b);
    return take();
}

int WmfWriter::createRegion(const std::vector<std::vector<int>>& rects) {
    // Starts inside out, so that the first rectangle sets all four bounds.
    int left = 32767, top = 32767, right = -32768, bottom = -32768;
    std::string scans;
    for (const std::vector<int>& r : rects) {
        left = std::min(left, r[0]);
        top = std::min(top, r[1]);
        right = std::max(right, r[2]);
        bottom = std::max(bottom, r[3]);
        // One scan for each rectangle, given as left, top, right, bottom: the number of x values,
        // top, bottom, left, right, and the number again. {10, 20, 30, 40} becomes 2, 20, 40, 10,
        // 30, 2.
        scans += words({2, r[1], r[3], r[0], r[2], 2});
    }
    std::string b = words({0, 6}); // next in chain, object type
    put32(b, 0);                   // object count
    // The region's size in bytes: 22 for the fixed fields, up to and including the bounds, and 12
    // for each scan. One rectangle gives 34.
    put16(b, unsigned(22 + scans.size()));
    b += words({int(rects.size()), 12, left, top, right, bottom});
    recordBytes(0x06FF, b + scans);
    return take();
}

WmfWriter& WmfWriter::selectObject(int index) {
    return recordBytes(0x012D, words({index}));
}
// Frees the slot for the next creating call. An index outside the table frees nothing, but its
// record is written all the same.
WmfWriter& WmfWriter::deleteObject(int index) {
    if (index >= 0 && std::size_t(index) < slots_.size()) {
        slots_[std::size_t(index)] = false;
    }
    return recordBytes(0x01F0, words({index}));
}

WmfWriter& WmfWriter::setBkMode(int mode) {
    return recordBytes(0x0102, words({mode, 0}));
}
WmfWriter& WmfWriter::setBkColor(std::uint32_t rgb) {
    std::string b;
    putColour(b, rgb);
    return recordBytes(0x0201, b);
}
WmfWriter& WmfWriter::setTextColor(std::uint32_t rgb) {
    std::string b;
    putColour(b, rgb);
    return recordBytes(0x0209, b);
}
WmfWriter& WmfWriter::setTextAlign(int align) {
    return recordBytes(0x012E, words({align, 0}));
}
WmfWriter& WmfWriter::setPolyFillMode(int mode) {
    return recordBytes(0x0106, words({mode, 0}));
}
WmfWriter& WmfWriter::setRop2(int rop) {
    return recordBytes(0x0104, words({rop, 0}));
}

WmfWriter& WmfWriter::moveTo(int x, int y) {
    return recordBytes(0x0214, words({y, x}));
}
WmfWriter& WmfWriter::lineTo(int x, int y) {
    return recordBytes(0x0213, words({y, x}));
}
WmfWriter& WmfWriter::rectangle(int left, int top, int right, int bottom) {
    return recordBytes(0x041B, words({bottom, right, top, left}));
}
WmfWriter& WmfWriter::roundRect(int left, int top, int right, int bottom, int width, int height) {
    return recordBytes(0x061C, words({height, width, bottom, right, top, left}));
}
WmfWriter& WmfWriter::ellipse(int left, int top, int right, int bottom) {
    return recordBytes(0x0418, words({bottom, right, top, left}));
}
// The end point goes before the start point, again because the arguments are reversed; chord and
// pie do the same.
WmfWriter& WmfWriter::arc(int left, int top, int right, int bottom, WmfPoint s, WmfPoint e) {
    return recordBytes(0x0817, words({e.y, e.x, s.y, s.x, bottom, right, top, left}));
}
WmfWriter& WmfWriter::chord(int left, int top, int right, int bottom, WmfPoint s, WmfPoint e) {
    return recordBytes(0x0830, words({e.y, e.x, s.y, s.x, bottom, right, top, left}));
}
WmfWriter& WmfWriter::pie(int left, int top, int right, int bottom, WmfPoint s, WmfPoint e) {
    return recordBytes(0x081A, words({e.y, e.x, s.y, s.x, bottom, right, top, left}));
}

namespace {
// Points in an array keep their order in memory, x before y, unlike coordinates passed as
// arguments.
std::string pointWords(const std::vector<WmfPoint>& points) {
    std::string b;
    for (const WmfPoint& p : points) {
        put16(b, unsigned(p.x));
        put16(b, unsigned(p.y));
    }
    return b;
}
} // namespace

WmfWriter& WmfWriter::polygon(const std::vector<WmfPoint>& points) {
    return recordBytes(0x0324, words({int(points.size())}) + pointWords(points));
}
WmfWriter& WmfWriter::polyline(const std::vector<WmfPoint>& points) {
    return recordBytes(0x0325, words({int(points.size())}) + pointWords(points));
}
// All the counts come before all the points: a triangle and a square give 2, 3, 4 and then seven
// points.
WmfWriter& WmfWriter::polyPolygon(const std::vector<std::vector<WmfPoint>>& polygons) {
    std::string b = words({int(polygons.size())});
    for (const auto& p : polygons) {
        put16(b, unsigned(p.size()));
    }
    for (const auto& p : polygons) {
        b += pointWords(p);
    }
    return recordBytes(0x0538, b);
}
WmfWriter& WmfWriter::setPixel(int x, int y, std::uint32_t rgb) {
    std::string b;
    putColour(b, rgb);
    return recordBytes(0x041F, b + words({y, x}));
}

WmfWriter& WmfWriter::textOut(int x, int y, const std::string& text) {
    // The count is the unpadded length. The pad byte has to go here and not at the record's end,
    // because y and x follow the text and start on a word: "abc" gives 3, the letters, a zero
    // byte, y, x.
    std::string b = words({int(text.size())}) + text;
    if (b.size() % 2) {
        b += '\0';
    }
    return recordBytes(0x0521, b + words({y, x}));
}

WmfWriter& WmfWriter::extTextOut(int x, int y, int options, const std::vector<int>& rect,
                                 const std::string& text, const std::vector<int>& dx) {
    std::string b = words({y, x, int(text.size()), options});
    // The rectangle is present only when an option bit, 2 or 4, says that it is used, which is how
    // a reader knows where the text starts. It is stored left, top, right, bottom. `at` throws
    // std::out_of_range when fewer than four values are given.
    if (options & 6) {
        b += words({rect.at(0), rect.at(1), rect.at(2), rect.at(3)});
    }
    b += text;
    if (text.size() % 2) {
        b += '\0';
    }
    // The distances between characters are optional; an empty list adds nothing, and a reader
    // tells by the record's size.
    for (const int d : dx) {
        put16(b, unsigned(d));
    }
    return recordBytes(0x0A32, b);
}

WmfWriter& WmfWriter::intersectClipRect(int left, int top, int right, int bottom) {
    return recordBytes(0x0416, words({bottom, right, top, left}));
}
WmfWriter& WmfWriter::excludeClipRect(int left, int top, int right, int bottom) {
    return recordBytes(0x0415, words({bottom, right, top, left}));
}
WmfWriter& WmfWriter::selectClipRegion(int index) {
    return recordBytes(0x012C, words({index}));
}

WmfWriter& WmfWriter::patBlt(int x, int y, int width, int height, std::uint32_t rop) {
    std::string b;
    put32(b, rop);
    return recordBytes(0x061D, b + words({height, width, y, x}));
}

// The source rectangle is the whole picture, stored as height, width, y, x. The 0 before it, the
// colour usage, is the one parameter that dibStretchBlt does not have.
WmfWriter& WmfWriter::stretchDib(int x, int y, int width, int height, const std::string& dib,
                                 std::uint32_t rop) {
    const auto [w, h] = dibSize(dib);
    std::string b;
    put32(b, rop);
    b += words({0, h, w, 0, 0, height, width, y, x});
    return recordBytes(0x0F43, b + dib);
}

WmfWriter& WmfWriter::dibStretchBlt(int x, int y, int width, int height, const std::string& dib,
                                    std::uint32_t rop) {
    const auto [w, h] = dibSize(dib);
    std::string b;
    put32(b, rop);
    b += words({h, w, 0, 0, height, width, y, x});
    return recordBytes(0x0B41, b + dib);
}

// Drawn without scaling, so one width and height, the picture's own, serve for source and target.
WmfWriter& WmfWriter::dibBitBlt(int x, int y, const std::string& dib, std::uint32_t rop) {
    const auto [w, h] = dibSize(dib);
    std::string b;
    put32(b, rop);
    b += words({0, 0, h, w, y, x});
    return recordBytes(0x0940, b + dib);
}

WmfWriter& WmfWriter::setDibToDev(int x, int y, const std::string& dib) {
    const auto [w, h] = dibSize(dib);
    // From the left: the colour usage, the number of rows, the first row, the source's y and x,
    // then the size and the target. There is no raster operation.
    return recordBytes(0x0D33, words({0, h, 0, 0, 0, h, w, y, x}) + dib);
}

std::string WmfWriter::finish() const {
    // Works on a copy, so records can still be added and finish called again.
    std::string body = records_;
    put32(body, 3);
    put16(body, 0); // the end record
    std::string out;
    if (placeable_) {
        const WmfPlaceable& p = *placeable_;
        std::string h;
        put32(h, 0x9AC6CDD7);
        put16(h, 0);
        h += words({p.left, p.top, p.right, p.bottom, p.unitsPerInch});
        put32(h, 0);
        // The checksum is the exclusive or of the ten words before it, 20 bytes in all.
        unsigned sum = 0;
        for (std::size_t i = 0; i < h.size(); i += 2) {
            sum ^= unsigned(static_cast<unsigned char>(h[i]) | static_cast<unsigned char>(h[i + 1])
                                                                   << 8);
        }
        put16(h, sum);
        out += h;
    }
    std::string header = words({1, 9, 0x0300});
    // The file size in words covers the 18-byte header and the records, but not the placeable
    // header. Without any records it is (18 + 6) / 2 = 12.
    put32(header, std::uint32_t((18 + body.size()) / 2));
    put16(header, unsigned(slots_.size()));
    put32(header, largest_);
    put16(header, 0);
    return out + header + body;
}

} // namespace fixtures

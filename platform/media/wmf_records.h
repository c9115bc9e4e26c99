#pragma once

// The records of a Windows metafile (WMF) as the file holds them: the header sizes, the record
// functions, the parameters of one record and the regions. Shared by the reading of a picture's
// frame and its playing. Platform code only.

#include <QRect>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace platform::wmf {

constexpr std::uint32_t placeableKey = 0x9AC6CDD7;
constexpr std::size_t placeableSize = 22;
constexpr std::size_t headerSize = 18;

inline std::uint16_t u16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}
inline std::int16_t s16(const std::uint8_t* p) {
    return std::int16_t(u16(p));
}
inline std::uint32_t u32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// The parameters of one record: reads past its end give 0.
struct Params {
    const std::uint8_t* data;
    std::size_t size;

    bool has(std::size_t bytes) const { return bytes <= size; }
    std::int16_t s(std::size_t word) const {
        return has(word * 2 + 2) ? s16(data + word * 2) : std::int16_t(0);
    }
    std::uint16_t u(std::size_t word) const {
        return has(word * 2 + 2) ? u16(data + word * 2) : std::uint16_t(0);
    }
    std::uint32_t u32At(std::size_t byte) const {
        return has(byte + 4) ? wmf::u32(data + byte) : 0u;
    }
    Params from(std::size_t byte) const {
        return byte <= size ? Params{data + byte, size - byte} : Params{data + size, 0};
    }
};

namespace fn {
enum : std::uint16_t {
    Eof = 0x0000,
    SaveDC = 0x001E,
    RealizePalette = 0x0035,
    SetPalEntries = 0x0037,
    CreatePalette = 0x00F7,
    SetBkMode = 0x0102,
    SetMapMode = 0x0103,
    SetRop2 = 0x0104,
    SetRelAbs = 0x0105,
    SetPolyFillMode = 0x0106,
    SetStretchBltMode = 0x0107,
    SetTextCharExtra = 0x0108,
    RestoreDC = 0x0127,
    InvertRegion = 0x012A,
    PaintRegion = 0x012B,
    SelectClipRegion = 0x012C,
    SelectObject = 0x012D,
    SetTextAlign = 0x012E,
    ResizePalette = 0x0139,
    DibCreatePatternBrush = 0x0142,
    SetLayout = 0x0149,
    DeleteObject = 0x01F0,
    CreatePatternBrush = 0x01F9,
    SetBkColor = 0x0201,
    SetTextColor = 0x0209,
    SetTextJustification = 0x020A,
    SetWindowOrg = 0x020B,
    SetWindowExt = 0x020C,
    SetViewportOrg = 0x020D,
    SetViewportExt = 0x020E,
    OffsetWindowOrg = 0x020F,
    OffsetViewportOrg = 0x0211,
    LineTo = 0x0213,
    MoveTo = 0x0214,
    OffsetClipRgn = 0x0220,
    FillRegion = 0x0228,
    SetMapperFlags = 0x0231,
    SelectPalette = 0x0234,
    CreatePenIndirect = 0x02FA,
    CreateFontIndirect = 0x02FB,
    CreateBrushIndirect = 0x02FC,
    Polygon = 0x0324,
    Polyline = 0x0325,
    ScaleWindowExt = 0x0410,
    ScaleViewportExt = 0x0412,
    ExcludeClipRect = 0x0415,
    IntersectClipRect = 0x0416,
    Ellipse = 0x0418,
    FloodFill = 0x0419,
    Rectangle = 0x041B,
    SetPixel = 0x041F,
    FrameRegion = 0x0429,
    AnimatePalette = 0x0436,
    TextOut = 0x0521,
    PolyPolygon = 0x0538,
    ExtFloodFill = 0x0548,
    RoundRect = 0x061C,
    PatBlt = 0x061D,
    Escape = 0x0626,
    CreateRegion = 0x06FF,
    Arc = 0x0817,
    Pie = 0x081A,
    Chord = 0x0830,
    BitBlt = 0x0922,
    DibBitBlt = 0x0940,
    ExtTextOut = 0x0A32,
    StretchBlt = 0x0B23,
    DibStretchBlt = 0x0B41,
    SetDibToDev = 0x0D33,
    StretchDib = 0x0F43,
};
} // namespace fn

// Calls `visit(function, params)` for each whole record from offset `first` up to the end
// record, a record of size 0 or one that would reach past the bytes. A `visit` that returns a
// bool ends the walk by returning false.
template <typename Visit>
void forEachRecord(const std::vector<std::uint8_t>& bytes, std::size_t first, Visit&& visit) {
    std::size_t at = first;
    while (at + 6 <= bytes.size()) {
        const std::uint64_t size = std::uint64_t(u32(&bytes[at])) * 2;
        const std::uint16_t function = u16(&bytes[at + 4]);
        if (size < 6 || size > bytes.size() - at || function == fn::Eof) {
            break;
        }
        const Params params{&bytes[at + 6], std::size_t(size - 6)};
        if constexpr (std::is_same_v<decltype(visit(function, params)), bool>) {
            if (!visit(function, params)) {
                break;
            }
        } else {
            visit(function, params);
        }
        at += std::size_t(size);
    }
}

struct Region {
    std::vector<QRect> rects; // logical units, right and bottom excluded
};

inline Region readRegion(const Params& p) {
    Region region;
    const int scans = p.u(5);
    std::size_t at = 22; // past the header and the bounding box
    for (int i = 0; i < scans && p.has(at + 6); ++i) {
        const std::size_t count = u16(p.data + at);
        const int top = s16(p.data + at + 2);
        const int bottom = s16(p.data + at + 4);
        const std::size_t pairs = count / 2;
        if (!p.has(at + 6 + pairs * 4 + 2)) {
            break;
        }
        for (std::size_t k = 0; k < pairs; ++k) {
            const int left = s16(p.data + at + 6 + k * 4);
            const int right = s16(p.data + at + 8 + k * 4);
            if (right > left && bottom > top) {
                region.rects.emplace_back(left, top, right - left, bottom - top);
            }
        }
        at += 6 + pairs * 4 + 2;
    }
    return region;
}

} // namespace platform::wmf

#include "platform/media/wmf_player.h"
#include "platform/media/wmf_records.h"

#include <algorithm>
#include <cmath>

// The frame of a metafile: its headers, the window it sets or the space its drawing covers, and
// the natural size that follows from them.

namespace platform {

using namespace wmf;

namespace {

// Beyond these a picture is shown smaller: a damaged header must not make the player allocate
// without bound.
constexpr int maxSide = 8192;
constexpr double maxArea = 16.0 * 1024 * 1024;

} // namespace

bool Metafile::looksLikeMetafile(const std::uint8_t* data, std::size_t size) {
    if (size >= 4 && u32(data) == placeableKey) {
        return true;
    }
    if (size < headerSize) {
        return false;
    }
    const std::uint16_t type = u16(data);
    const std::uint16_t words = u16(data + 2);
    const std::uint16_t version = u16(data + 4);
    return (type == 1 || type == 2) && words == 9 && (version == 0x0100 || version == 0x0300);
}

namespace {

// The space a plain file without a window extent draws in: from the origin to the farthest
// point of its shapes.
QRect drawnSpace(const std::vector<std::uint8_t>& bytes, std::size_t first) {
    int right = 0, bottom = 0;
    const auto take = [&](int x, int y) {
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    };
    forEachRecord(bytes, first, [&](std::uint16_t function, const Params& p) {
        switch (function) {
        case fn::Rectangle:
        case fn::Ellipse:
        case fn::IntersectClipRect:
            take(p.s(1), p.s(0));
            take(p.s(3), p.s(2));
            break;
        case fn::RoundRect:
            take(p.s(3), p.s(2));
            break;
        case fn::Arc:
        case fn::Pie:
        case fn::Chord:
            take(p.s(5), p.s(4));
            break;
        case fn::LineTo:
        case fn::MoveTo:
            take(p.s(1), p.s(0));
            break;
        case fn::Polygon:
        case fn::Polyline:
            for (std::size_t i = 0; i < p.u(0) && p.has(2 + i * 4 + 4); ++i) {
                take(p.s(1 + i * 2), p.s(2 + i * 2));
            }
            break;
        default:
            break;
        }
    });
    return QRect(0, 0, std::max(1, right), std::max(1, bottom));
}

// The first window origin and extent a plain file sets; an empty rectangle when it sets none.
QRect windowOf(const std::vector<std::uint8_t>& bytes, std::size_t first, std::size_t& records) {
    QPoint origin;
    QRect window;
    records = 0;
    forEachRecord(bytes, first, [&](std::uint16_t function, const Params& p) {
        ++records;
        if (function == fn::SetWindowOrg && window.isNull()) {
            origin = QPoint(p.s(1), p.s(0));
        } else if (function == fn::SetWindowExt && window.isNull() && p.s(1) != 0 && p.s(0) != 0) {
            window = QRect(origin.x(), origin.y(), p.s(1), p.s(0));
        }
    });
    return window;
}

} // namespace

std::optional<Metafile> Metafile::read(std::vector<std::uint8_t> bytes, QSize screen) {
    if (!looksLikeMetafile(bytes.data(), bytes.size())) {
        return std::nullopt;
    }
    Metafile m;
    std::size_t header = 0;
    QRect box;
    int inch = 96;
    if (u32(bytes.data()) == placeableKey) {
        if (bytes.size() < placeableSize + headerSize) {
            return std::nullopt;
        }
        const std::uint8_t* p = bytes.data();
        const int left = s16(p + 6), top = s16(p + 8), right = s16(p + 10), bottom = s16(p + 12);
        inch = u16(p + 14) == 0 ? 1440 : u16(p + 14);
        box = QRect(left, top, right - left, bottom - top);
        header = placeableSize;
        m.info_.placeable = true;
        const std::uint16_t type = u16(p + header);
        if ((type != 1 && type != 2) || u16(p + header + 2) != 9) {
            return std::nullopt;
        }
    }
    m.objectCount_ = u16(bytes.data() + header + 10);
    m.firstRecord_ = header + headerSize;
    std::size_t records = 0;
    const QRect window = windowOf(bytes, m.firstRecord_, records);
    m.info_.recordCount = records;
    QRect frame = box;
    const bool plain = !m.info_.placeable || box.width() == 0 || box.height() == 0;
    if (plain) {
        frame = !window.isNull() ? window : drawnSpace(bytes, m.firstRecord_);
        inch = 96;
    }
    m.info_.unitsPerInch = inch;
    m.info_.frame = frame;
    double w = std::abs(double(frame.width())) * 96 / inch;
    double h = std::abs(double(frame.height())) * 96 / inch;
    w = std::max(1.0, w);
    h = std::max(1.0, h);
    double shrink = std::min({1.0, maxSide / w, maxSide / h, std::sqrt(maxArea / (w * h))});
    if (plain && screen.width() > 0 && screen.height() > 0) {
        // A plain file's extent is in whatever units its maker drew in (hundredths of a
        // millimetre, twips), often far beyond the pixels it stands for.
        shrink = std::min({shrink, screen.width() / w, screen.height() / h});
    }
    m.info_.naturalSize =
        QSize(std::max(1, int(std::lround(w * shrink))), std::max(1, int(std::lround(h * shrink))));
    m.bytes_ = std::move(bytes);
    return m;
}

} // namespace platform

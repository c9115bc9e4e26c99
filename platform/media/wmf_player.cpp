/*
 * Draws a metafile on a QPainter by carrying out its records one after the other. Metafile::play
 * makes a fresh Interpreter for each playing and hands it the records, which change the device
 * context, fill or use the object table, or draw. Coordinates go through one scale and offset per
 * axis, renewed by updateMapping whenever the mapping state changes. Shapes meet in shape(), which
 * sets clip and raster operation and tries whole-pixel shortcuts before the painter's primitives.
 * Text, bitmaps and region fills take their own way and set the composition mode themselves, since
 * shape() leaves its mode on the painter.
 */
#include "platform/media/wmf_player.h"

#include "platform/dos/text_encoding.h"
#include "platform/forms/font_fallback.h"
#include "platform/media/dib.h"
#include "platform/media/wmf_records.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QStaticText>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

namespace platform {

using namespace wmf;

namespace {

// Far outside any picture: geometry beyond this is clamped, so that the rasteriser's work
// stays bounded whatever the file's numbers and mapping.
constexpr double deviceLimit = 1 << 20;
// SaveDC records past this depth are ignored, so a file that saves without end cannot grow the
// stack without bound.
constexpr int maxSavedStates = 1024;
// Bounds the object table both when it is sized from the header's count and when addObject grows
// it.
constexpr int maxObjects = 65535;
// A longer text is cut to this many bytes, but the record's full count is still used to find what
// follows the text.
constexpr int maxTextLength = 8192;

// The values are compared with the numbers in SetMapMode records, so they must run from 1 to 8.
// The order from MmLoMetric to MmTwips is also the order of the perInch table in updateMapping.
enum MapMode {
    MmText = 1,
    MmLoMetric,
    MmHiMetric,
    MmLoEnglish,
    MmHiEnglish,
    MmTwips,
    MmIsotropic,
    MmAnisotropic
};

// The width is in logical units and is scaled only when qpen makes the painter's pen, so a pen
// follows a mapping that changes after it was selected. The comparison lets strokes() tell whether
// its ready-made pen still fits.
struct Pen {
    int style = 0; // PS_SOLID
    int width = 0;
    QColor color = Qt::black;
    bool operator==(const Pen&) const = default;
};
// fillsOf chooses by style: 1 fills nothing, 2 uses hatch and color, 3, 5 and 6 use pattern, and
// the rest fill with color.
struct Brush {
    int style = 0; // BS_SOLID
    QColor color = Qt::white;
    int hatch = 0;
    QImage pattern;
};
// Height and width are in logical units, and the sign of the height matters to makeFont.
// Escapement is in tenths of a degree. The comparison decides whether text() can keep its made
// font and the texts laid out with it.
struct Font {
    int height = 0;
    int width = 0;
    int escapement = 0;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int charSet = 0;
    int pitchAndFamily = 0;
    QString face = "System";
    bool operator==(const Font&) const = default;
};
struct Palette {
    std::vector<QColor> entries;
};
using Object = std::variant<std::monostate, Pen, Brush, Font, Palette, Region>;

// The state that SaveDC copies whole and RestoreDC puts back. Pen, brush and font are held by
// value, so deleting their table objects leaves the selected ones usable; the palette is held by
// index, so a change to its entries shows at the next colour looked up.
struct DeviceContext {
    int mapMode = MmAnisotropic; // a player of placed pictures sets it before playing
    QPointF windowOrg, windowExt, viewportOrg, viewportExt;
    Pen pen;
    Brush brush;
    Font font;
    int palette = -1; // index of the selected palette in the object table
    QColor textColor = Qt::black;
    QColor bkColor = Qt::white;
    bool bkOpaque = true;
    int textAlign = 0;
    bool winding = false;
    int rop2 = 13;    // R2_COPYPEN
    QPointF position; // the current position, logical
    bool clipped = false;
    // Fixed in pixels when the clip record is carried out, so later mapping changes do not move
    // it. It counts only while clipped is true.
    QRegion clip; // device pixels
};

// Raster operations of the blits as they occur in real files.
namespace rop {
// The third byte from the low end carries the operation's truth table, and blit chooses by it:
// 0x00F00021 >> 16 gives 0xF0, a pattern fill that needs no source.
inline constexpr std::uint32_t SrcCopy = 0x00CC0020, SrcPaint = 0x00EE0086, SrcAnd = 0x008800C6,
                               SrcInvert = 0x00660046, SrcErase = 0x00440328,
                               NotSrcCopy = 0x00330008, NotSrcErase = 0x001100A6,
                               MergePaint = 0x00BB0226, PatCopy = 0x00F00021,
                               PatInvert = 0x005A0049, DstInvert = 0x00550009,
                               Blackness = 0x00000042, Whiteness = 0x00FF0062;
} // namespace rop

// Infinite and not-a-number results become 0, because std::clamp would pass a NaN on and
// converting it to int later would be undefined. Other values are held within 1048576 pixels
// either side of zero.
double clampDevice(double v) {
    if (!std::isfinite(v)) {
        return 0;
    }
    return std::clamp(v, -deviceLimit, deviceLimit);
}

// A shape as QPainter's own primitives draw it, each with its fast path in the raster engine; a
// path only for the shapes that have none (arcs, chords, pies, rounded rectangles, polygon sets).
struct Figure {
    // The kind tells which of the fields below is filled. It starts as Path, so makers of arcs,
    // rounded rectangles and polygon sets need to set only path.
    enum class Kind { Rect, Ellipse, Line, Polygon, Polyline, Path };
    Kind kind = Kind::Path;
    QRectF rect;
    QLineF line;
    QPolygonF points;
    QPainterPath path;
    // Used for Polygon only; a Path carries its fill rule within itself.
    Qt::FillRule rule = Qt::OddEvenFill;
};

// The font a text record asks for, made once for a run of records that ask for the same.
struct MadeFont {
    // This font and the two sizes below are the key that text() compares. The sizes are in device
    // pixels, so the same logical font is made anew when the scale changes.
    Font font;
    double height = -1;
    double width = -1;
    QFont qfont;
    QFontMetricsF metrics{QFont()};
    // Texts laid out in this font, each once: a picture writes the same words again and again.
    std::unordered_map<QString, QStaticText> laidOut;
};

// Carries out the records one after the other on a painter: the device context with its
// mapping, the object table, and the drawing of each shape, text and bitmap.
class Interpreter {
public:
    // Starts with window and viewport both equal to the frame, so that the file's frame fills the
    // target until a record changes the mapping. The table is sized from the header's count, with
    // each slot empty.
    Interpreter(QPainter& painter, const QRect& target, const QRectF& frame, int unitsPerInch,
                std::size_t objectCount)
        : painter_(painter), target_(target), frame_(frame), unitsPerInch_(unitsPerInch) {
        objects_.resize(std::min<std::size_t>(objectCount, maxObjects));
        dc_.windowOrg = dc_.viewportOrg = frame.topLeft();
        dc_.windowExt = dc_.viewportExt = QPointF(frame.width(), frame.height());
        // Without a clip of its own the drawing is bounded by the whole device, not by the target;
        // regions are cut to this too.
        deviceBounds_ = painter.device()
                            ? QRect(0, 0, painter.device()->width(), painter.device()->height())
                            : target;
        // Must come after the window and viewport are set, since the scales are worked out from
        // them.
        updateMapping();
    }

    // Carries out one record. The parameters mostly stand last argument first, so for a point word
    // 0 is y and word 1 is x, and for a rectangle words 3, 2, 1, 0 are left, top, right, bottom.
    void record(std::uint16_t function, const Params& p);

private:
    // Mapping: logical to the file's device units, then to the target's pixels.
    void updateMapping();
    // Turns a logical point into target pixels. Both coordinates are clamped here, so shapes built
    // from mapped points stay within the device limit.
    QPointF map(double x, double y) const {
        return {clampDevice(x * ax_ + bx_), clampDevice(y * ay_ + by_)};
    }
    // Normalised because a mapping with y growing upward, or a negative extent, swaps the edges;
    // the file may also give the corners in either order.
    QRectF mapRect(double left, double top, double right, double bottom) const {
        return QRectF(map(left, top), map(right, bottom)).normalized();
    }
    // The scales without their sign, for sizes such as pen widths and font heights, which stay
    // positive when an axis is mirrored.
    double scaleX() const { return std::abs(ax_); }
    double scaleY() const { return std::abs(ay_); }

    QColor color(const Params& p, std::size_t byte) const;
    int addObject(Object object);
    // Gives null for an index outside the table, including the -1 of no palette; an empty slot is
    // still returned and has to be told by its type. The pointer holds only until addObject grows
    // the table.
    Object* object(int index) {
        return index >= 0 && std::size_t(index) < objects_.size() ? &objects_[std::size_t(index)]
                                                                  : nullptr;
    }

    // Drawing with the selected pen and brush, in device pixels.
    bool applyRop2();
    QPen qpen() const;
    int fillsOf(const Brush& brush, QBrush (&fills)[2]);
    int strokes(QPen (&pens)[2]);
    void fillPath(const QPainterPath& path, const Brush& brush);
    void drawFigure(const Figure& figure);
    bool plainRect(const QRectF& r, const QBrush* fill, const QPen* pen);
    QImage* plainTarget();
    bool plainEllipse(const QRect& r, const QBrush* fill, const QPen* pen);
    void usePen(const QPen& pen);
    void useBrush(const QBrush& brush);
    void shape(const Figure& figure, bool fill);
    QPainterPath arcPath(const Params& p, int kind) const;
    void polygon(const Params& p, bool fill);
    void polyPolygon(const Params& p);
    void text(double x, double y, const QByteArray& bytes, int options, const QRectF* rect,
              const std::vector<double>* dx);
    void blit(const QImage& image, QRectF source, const QRectF& dest, std::uint32_t op);
    void patBlt(const QRectF& dest, std::uint32_t op);
    QRegion regionOf(const Region& region) const;
    void applyClip();
    // The region that IntersectClipRect and ExcludeClipRect start from. Without a clip it is the
    // whole device, so excluding a rectangle leaves the rest of the picture.
    QRegion currentClip() const { return dc_.clipped ? dc_.clip : QRegion(deviceBounds_); }
    std::vector<QColor> paletteColors() const;

    QPainter& painter_;
    QRect target_;
    QRectF frame_;
    int unitsPerInch_;
    QRect deviceBounds_;
    DeviceContext dc_;
    std::vector<DeviceContext> saved_;
    // Records name objects by their slot here, so the slot that addObject picks decides what later
    // selections mean.
    std::vector<Object> objects_;
    std::optional<MadeFont> madeFont_;
    bool fontOnPainter_ = false; // the made font is the painter's
    // The pen and brush last handed to the painter: one equal to them is handed over as the same
    // object, which the painter takes for no change of its state.
    QPen painterPen_;
    QBrush painterBrush_;
    // The painter's pen made of the selected pen, made again only when that or what it depends
    // on changes; and the brush of the last solid colour.
    struct {
        // The three values here are the key. The -1 of rop2 and scale can match no real state, as
        // the operation is an unsigned word and the scale an absolute value, so the first use
        // makes the pen.
        Pen pen;
        int rop2 = -1;
        double scale = -1;
        QPen made;
    } penMade_;
    struct {
        QColor color;
        QBrush made;
    } solidMade_;
    // A logical x becomes the pixel x * ax_ + bx_, and y likewise. Either scale is negative where
    // its axis is mirrored.
    double ax_ = 1, bx_ = 0, ay_ = 1, by_ = 0;
    // Set by each change of the clip and answered by applyClip. It starts true, so the first
    // drawing puts the painter's clip in step with the device context.
    bool clipDirty_ = true;
};

// Folds both steps of the mapping into one scale and offset per axis. With a frame of 0 to 1000, a
// target 200 wide at 0 and a window extent of 2000, lx is 1000 / 2000 = 0.5 and dx 0.2, so ax_ is
// 0.1 and logical 2000 lands on pixel 200. Any change to the map mode, window or viewport has to
// be followed by this call.
void Interpreter::updateMapping() {
    // Logical to device: the window onto the viewport, or a fixed scale.
    double lx = 1, ly = 1;
    switch (dc_.mapMode) {
    case MmText:
        break;
    case MmLoMetric:
    case MmHiMetric:
    case MmLoEnglish:
    case MmHiEnglish:
    case MmTwips: {
        // Logical units to the inch for each fixed mode. With 1440 file units to the inch, MmTwips
        // gives a scale of 1 and MmLoMetric 1440 / 254, about 5.67.
        static constexpr double perInch[] = {254, 2540, 100, 1000, 1440};
        lx = unitsPerInch_ / perInch[dc_.mapMode - MmLoMetric];
        ly = -lx; // y grows upward
        break;
    }
    default: {
        // An extent of 0 counts as 1, so that the division gives a finite scale.
        const double wx = dc_.windowExt.x() == 0 ? 1 : dc_.windowExt.x();
        const double wy = dc_.windowExt.y() == 0 ? 1 : dc_.windowExt.y();
        lx = dc_.viewportExt.x() / wx;
        ly = dc_.viewportExt.y() / wy;
        if (dc_.mapMode == MmIsotropic) {
            // Both axes take the smaller scale, so circles stay round, and each keeps its own
            // sign, so a mirrored axis stays mirrored. Scales of 0.5 and -0.2 become 0.2 and -0.2.
            const double m = std::min(std::abs(lx), std::abs(ly));
            lx = std::copysign(m, lx);
            ly = std::copysign(m, ly);
        }
        break;
    }
    }
    // Device to the target: the frame fills it.
    const double fw = frame_.width() == 0 ? 1 : frame_.width();
    const double fh = frame_.height() == 0 ? 1 : frame_.height();
    const double dx = target_.width() / fw;
    const double dy = target_.height() / fh;
    ax_ = lx * dx;
    // The window's origin falls on the viewport's origin, and the frame's left edge is then moved
    // to the target's. For x equal to windowOrg the lx terms cancel, which leaves (viewportOrg -
    // frame left) * dx + target left.
    bx_ = (dc_.viewportOrg.x() - dc_.windowOrg.x() * lx - frame_.left()) * dx + target_.left();
    ay_ = ly * dy;
    by_ = (dc_.viewportOrg.y() - dc_.windowOrg.y() * ly - frame_.top()) * dy + target_.top();
}

// Reads four bytes as red, green, blue and a flag; a flag of 1 makes the first two bytes a palette
// index, low byte first, so 02 00 00 01 is entry 2. The colour is settled as the record is read,
// so pens and brushes already made keep theirs when the palette changes. A short record, a missing
// palette or an index past its end gives black.
QColor Interpreter::color(const Params& p, std::size_t byte) const {
    if (!p.has(byte + 4)) {
        return Qt::black;
    }
    const std::uint8_t* c = p.data + byte;
    if (c[3] == 0x01) {
        // An index into the selected palette.
        const int index = c[0] | c[1] << 8;
        if (dc_.palette >= 0 && std::size_t(dc_.palette) < objects_.size()) {
            if (const auto* palette = std::get_if<Palette>(&objects_[std::size_t(dc_.palette)])) {
                if (std::size_t(index) < palette->entries.size()) {
                    return palette->entries[std::size_t(index)];
                }
            }
        }
        return Qt::black;
    }
    return QColor(c[0], c[1], c[2]);
}

// A copy of the selected palette for decodeDib, empty when none is selected or its slot no longer
// holds a palette.
std::vector<QColor> Interpreter::paletteColors() const {
    if (dc_.palette >= 0 && std::size_t(dc_.palette) < objects_.size()) {
        if (const auto* palette = std::get_if<Palette>(&objects_[std::size_t(dc_.palette)])) {
            return palette->entries;
        }
    }
    return {};
}

// Puts the object in the lowest empty slot, which is how the file itself numbers its objects: with
// slots 0, 1 and 3 taken, the next one made gets 2. Any other choice would make later selections
// pick the wrong object. Returns -1, and drops the object, when the table is full.
int Interpreter::addObject(Object object) {
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        if (std::holds_alternative<std::monostate>(objects_[i])) {
            objects_[i] = std::move(object);
            return int(i);
        }
    }
    // Writers that count their objects wrong are common; the table grows, within bounds.
    if (objects_.size() < maxObjects) {
        objects_.push_back(std::move(object));
        return int(objects_.size() - 1);
    }
    return -1;
}

// Sets the composition mode for the drawing mode and returns false when nothing is to be drawn.
// Modes 1 and 16 take the default branch, because ropColor has already turned their colours to
// black and white, which a plain copy then paints.
bool Interpreter::applyRop2() {
    switch (dc_.rop2) {
    case 11: // R2_NOP
        return false;
    case 4: // R2_NOTCOPYPEN
        painter_.setCompositionMode(QPainter::RasterOp_NotSource);
        break;
    case 6: // R2_NOT
        painter_.setCompositionMode(QPainter::RasterOp_NotDestination);
        break;
    case 7: // R2_XORPEN
        painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        break;
    case 9: // R2_MASKPEN
        painter_.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        break;
    case 10: // R2_NOTXORPEN
        painter_.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        break;
    case 15: // R2_MERGEPEN
        painter_.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
        break;
    default:
        painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    }
    return true;
}

QColor ropColor(int rop2, const QColor& color) {
    if (rop2 == 1) {
        return Qt::black; // R2_BLACK
    }
    if (rop2 == 16) {
        return Qt::white; // R2_WHITE
    }
    return color;
}

// Builds the painter's pen from the selected one. The style word holds three fields: 0x2201 gives
// a dashed line from its low four bits, a flat cap from 0x0200 and a mitred join from 0x2000.
QPen Interpreter::qpen() const {
    const Pen& pen = dc_.pen;
    const int style = pen.style & 0x0F;
    QPen q(ropColor(dc_.rop2, pen.color));
    // A width of 20 at a scale of 0.1 makes 2 pixels. A line is at least 1 pixel wide, so that it
    // does not vanish in a small picture, and at most 4096.
    const double width = std::min(pen.width * scaleX(), 4096.0);
    q.setWidthF(width < 1 ? 1 : width);
    // Only thin pens have dashes.
    const bool thin = pen.width <= 1 || width <= 1.5;
    switch (style) {
    case 1:
        q.setStyle(thin ? Qt::DashLine : Qt::SolidLine);
        break;
    case 2:
        q.setStyle(thin ? Qt::DotLine : Qt::SolidLine);
        break;
    case 3:
        q.setStyle(thin ? Qt::DashDotLine : Qt::SolidLine);
        break;
    case 4:
        q.setStyle(thin ? Qt::DashDotDotLine : Qt::SolidLine);
        break;
    case 5:
        q.setStyle(Qt::NoPen);
        break;
    default:
        q.setStyle(Qt::SolidLine);
        break;
    }
    switch (pen.style & 0x0F00) {
    case 0x0100:
        q.setCapStyle(Qt::SquareCap);
        break;
    case 0x0200:
        q.setCapStyle(Qt::FlatCap);
        break;
    default:
        q.setCapStyle(Qt::RoundCap);
        break;
    }
    switch (pen.style & 0xF000) {
    case 0x1000:
        q.setJoinStyle(Qt::BevelJoin);
        break;
    case 0x2000:
        q.setJoinStyle(Qt::MiterJoin);
        break;
    default:
        q.setJoinStyle(Qt::RoundJoin);
        break;
    }
    return q;
}

// A rectangle's or an ellipse's outline lies inside its right and bottom edges, as the device
// drew it.
QRectF shapeRect(const QRectF& r) {
    // A rectangle mapped from 10 to 20 becomes 10 to 19, so that its outline takes the ten pixels
    // 10 to 19. A shape under one pixel gets size 0, not a negative one.
    return QRectF(r.left(), r.top(), std::max(0.0, r.width() - 1), std::max(0.0, r.height() - 1));
}

// The same on whole device pixels, as the device had them: the raster engine fills and outlines
// a rectangle or an ellipse on whole pixels without building a path. Corners fall on the pixels
// whose centres the outline's edges cross, as they did when drawn from the path.
QRect devicePixels(const QRectF& r) {
    // Rounds halves upward for negative values too, so a shape keeps its pixel size wherever it
    // lies: -0.5 gives 0 and 0.5 gives 1. The size is the difference of the rounded edges, not a
    // rounded size, so neighbouring shapes meet.
    const auto whole = [](double v) { return int(std::floor(v + 0.5)); };
    const int left = whole(r.left()), top = whole(r.top());
    return QRect(left, top, std::max(0, whole(r.right()) - left),
                 std::max(0, whole(r.bottom()) - top));
}

// The paints that fill a shape with `brush`, in their order: the gaps of a hatch first where
// the background is opaque. None for the null brush.
int Interpreter::fillsOf(const Brush& brush, QBrush (&fills)[2]) {
    switch (brush.style) {
    case 1: // BS_NULL
        return 0;
    case 2: { // BS_HATCHED: the gaps take the background colour when it is opaque
        int count = 0;
        if (dc_.bkOpaque) {
            fills[count++] = QBrush(ropColor(dc_.rop2, dc_.bkColor));
        }
        // Indexed by the file's hatch number, so the order matters; a number outside 0 to 5 falls
        // back to horizontal lines.
        static constexpr Qt::BrushStyle hatches[] = {Qt::HorPattern,   Qt::VerPattern,
                                                     Qt::FDiagPattern, Qt::BDiagPattern,
                                                     Qt::CrossPattern, Qt::DiagCrossPattern};
        const Qt::BrushStyle hatch =
            brush.hatch >= 0 && brush.hatch < 6 ? hatches[brush.hatch] : Qt::HorPattern;
        // The hatch paints only its lines, so it has to come after the background fill, which
        // would cover it otherwise.
        fills[count++] = QBrush(ropColor(dc_.rop2, brush.color), hatch);
        return count;
    }
    case 3:
    case 5:
    case 6:
        fills[0] =
            !brush.pattern.isNull() ? QBrush(brush.pattern) : QBrush(ropColor(dc_.rop2, Qt::black));
        return 1;
    default: {
        const QColor color = ropColor(dc_.rop2, brush.color);
        // A default QBrush has the style NoBrush, which marks the cache as still empty. Runs of
        // shapes in one colour then share a brush, which also lets useBrush find it equal at
        // little cost.
        if (solidMade_.made.style() == Qt::NoBrush || solidMade_.color != color) {
            solidMade_.color = color;
            solidMade_.made = QBrush(color);
        }
        fills[0] = solidMade_.made;
        return 1;
    }
    }
}

// The pens that outline a shape, in their order: the gaps of a dashed pen first where the
// background is opaque. None for the null pen.
int Interpreter::strokes(QPen (&pens)[2]) {
    // The made pen depends on the selected pen, the drawing mode through ropColor, and the
    // horizontal scale through the width. Anything else that qpen comes to use has to join this
    // test, or a stale pen is drawn.
    if (!(penMade_.pen == dc_.pen) || penMade_.rop2 != dc_.rop2 || penMade_.scale != scaleX()) {
        penMade_.pen = dc_.pen;
        penMade_.rop2 = dc_.rop2;
        penMade_.scale = scaleX();
        penMade_.made = qpen();
    }
    const QPen& pen = penMade_.made;
    if (pen.style() == Qt::NoPen) {
        return 0;
    }
    int count = 0;
    // The solid copy in the background colour goes down first and the dashes over it, so two pens
    // come back. With a transparent background the dashed pen comes alone and the gaps show the
    // picture.
    if (pen.style() != Qt::SolidLine && dc_.bkOpaque) {
        pens[count] = pen;
        pens[count].setStyle(Qt::SolidLine);
        pens[count++].setColor(ropColor(dc_.rop2, dc_.bkColor));
    }
    pens[count++] = pen;
    return count;
}

// Paints in whatever composition mode the caller has set, so that patBlt can use it for copying
// and inverting alike.
void Interpreter::fillPath(const QPainterPath& path, const Brush& brush) {
    QBrush fills[2];
    const int count = fillsOf(brush, fills);
    for (int i = 0; i < count; ++i) {
        painter_.fillPath(path, fills[i]);
    }
}

// A rectangle of a solid fill and a thin solid pen, the most common shape of all, as fills of
// whole pixels: the very pixels the raster engine's own rectangle takes (the fill those whose
// centres it covers, the outline those its edges run through), without its stroker's setting up
// for each shape. False for what it does not draw so: the painter's own rectangle draws that.
bool Interpreter::plainRect(const QRectF& r, const QBrush* fill, const QPen* pen) {
    // The arithmetic below is in device pixels, so it holds only while the painter does not scale
    // or turn. Below 2 pixels the outline's sides would meet or overlap.
    if (r.width() < 2 || r.height() < 2 || !painter_.deviceTransform().isIdentity() ||
        (fill && fill->style() != Qt::SolidPattern) ||
        (pen && (pen->style() != Qt::SolidLine || pen->widthF() > 1))) {
        return false;
    }
    if (fill) {
        // For a rectangle from 10 to 19 the fill covers pixels 10 to 18 and the outline below runs
        // on 10 and 19. Without a pen the shape is thus one pixel smaller to the right and bottom.
        const auto centre = [](double v) { return int(std::floor(v + 0.5)); };
        const int left = centre(r.left()), top = centre(r.top());
        const int right = centre(r.right()), bottom = centre(r.bottom());
        if (right > left && bottom > top) {
            painter_.fillRect(QRect(left, top, right - left, bottom - top), fill->color());
        }
    }
    if (pen) {
        const int left = int(std::floor(r.left())), top = int(std::floor(r.top()));
        const int right = int(std::floor(r.right())), bottom = int(std::floor(r.bottom()));
        const QColor c = pen->color();
        // The top and bottom rows take the corners and the sides start one row further in, so the
        // outline touches each pixel once. Under an inverting raster operation a pixel painted
        // twice would turn back.
        painter_.fillRect(QRect(left, top, right - left + 1, 1), c);
        painter_.fillRect(QRect(left, bottom, right - left + 1, 1), c);
        painter_.fillRect(QRect(left, top + 1, 1, bottom - top - 1), c);
        painter_.fillRect(QRect(right, top + 1, 1, bottom - top - 1), c);
    }
    return true;
}

// The picture itself, where spans of whole pixels may be written into it straight: 32-bit pixels
// the painter holds alone, drawn onto without a clip, a turn, a scale or a raster operation.
QImage* Interpreter::plainTarget() {
    // Each test guards the straight writing in plainEllipse, which skips the painter's clip,
    // transform and composition. The image must be detached because scanLine would otherwise copy
    // a shared one, and the formats are those whose opaque pixel is the same 32-bit value.
    QPaintDevice* device = painter_.device();
    if (!device || device->devType() != QInternal::Image) {
        return nullptr;
    }
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
         format != QImage::Format_ARGB32_Premultiplied) ||
        !image->isDetached() || painter_.hasClipping() ||
        !painter_.deviceTransform().isIdentity() ||
        painter_.compositionMode() != QPainter::CompositionMode_SourceOver) {
        return nullptr;
    }
    return image;
}

// An ellipse of a solid fill and a thin solid pen, written into the picture as one span of
// whole pixels a row, its outline the pixels where each row's span ends and those that join it
// to the rows above and below, as a device draws an ellipse on its pixels. False where the
// painter draws it.
bool Interpreter::plainEllipse(const QRect& r, const QBrush* fill, const QPen* pen) {
    // Colours have to be opaque because spans are written over the pixels without blending. The
    // size limit bounds the work and the two row tables, since mapped shapes may reach far outside
    // the picture.
    if (r.width() < 2 || r.height() < 2 || r.width() > 4096 || r.height() > 4096 ||
        (fill && (fill->style() != Qt::SolidPattern || fill->color().alpha() != 255)) ||
        (pen &&
         (pen->style() != Qt::SolidLine || pen->widthF() > 1 || pen->color().alpha() != 255))) {
        return false;
    }
    QImage* image = plainTarget();
    if (!image) {
        return false;
    }
    // The ellipse through the pixels of the rectangle's edges, both edges included, as the
    // painter's own ellipse on whole pixels takes them.
    const int rows = r.height() + 1;
    // With a rectangle of 4 by 4 at 0, a, b and both centres are 2. Row 0 gives dy = (2 - 0.5) / 2
    // = 0.75 and half about 1.32, so its span is 1 to 3; row 1 gives dy = 0.25 and half about
    // 1.94, so its span is 0 to 4.
    const double a = r.width() / 2.0, b = r.height() / 2.0;
    const double cx = r.left() + a, cy = r.top() + b;
    std::vector<int> left(static_cast<std::size_t>(rows)), right(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        // How far the ellipse reaches within the row: at its edge nearer the middle.
        const double dy = std::max(0.0, std::abs(r.top() + i - cy) - 0.5) / b;
        const double half = a * std::sqrt(std::max(0.0, 1 - dy * dy));
        left[std::size_t(i)] = int(std::lround(cx - half));
        right[std::size_t(i)] = int(std::lround(cx + half));
    }
    const int width = image->width(), height = image->height();
    // Cuts the span to the image before writing. The write goes straight to memory, so rows and
    // columns outside the picture have to be dropped here.
    const auto span = [&](int y, int x0, int x1, QRgb colour) {
        if (y < 0 || y >= height) {
            return;
        }
        x0 = std::max(x0, 0);
        x1 = std::min(x1, width - 1);
        if (x0 > x1) {
            return;
        }
        auto* line = reinterpret_cast<QRgb*>(image->scanLine(y));
        std::fill(line + x0, line + x1 + 1, colour);
    };
    if (fill) {
        const QRgb colour = fill->color().rgba() | 0xFF000000u;
        for (int i = 0; i < rows; ++i) {
            span(r.top() + i, left[std::size_t(i)], right[std::size_t(i)], colour);
        }
    }
    // The outline goes over the fill, so its pixels are simply overwritten.
    if (pen) {
        const QRgb colour = pen->color().rgba() | 0xFF000000u;
        for (int i = 0; i < rows; ++i) {
            const std::size_t k = std::size_t(i);
            // Out to the span of the row above or below where that reaches further in.
            int innerLeft = left[k], innerRight = right[k];
            for (const int j : {i - 1, i + 1}) {
                if (j >= 0 && j < rows) {
                    // Where the row above starts at 5 and this one at 2, the left outline runs
                    // from 2 to 4, so that it joins the neighbour's first pixel without a gap. On
                    // the right the same holds mirrored.
                    innerLeft = std::max(innerLeft, left[std::size_t(j)] - 1);
                    innerRight = std::min(innerRight, right[std::size_t(j)] + 1);
                }
            }
            // The first and last rows are outline over their whole span, as they close the ellipse
            // at top and bottom.
            if (i == 0 || i == rows - 1) {
                span(r.top() + i, left[k], right[k], colour);
            } else {
                // The ends are held within the row's own span, so a narrow row whose two outline
                // parts meet does not spill outside it.
                span(r.top() + i, left[k], std::min(innerLeft, right[k]), colour);
                span(r.top() + i, std::max(innerRight, left[k]), right[k], colour);
            }
        }
    }
    return true;
}

// Draws with the pen and brush that the painter holds, so usePen and useBrush come first. An
// ellipse is rounded to whole pixels here just as it is for plainEllipse, so both ways draw the
// same place and size.
void Interpreter::drawFigure(const Figure& figure) {
    switch (figure.kind) {
    case Figure::Kind::Rect:
        painter_.drawRect(figure.rect);
        break;
    case Figure::Kind::Ellipse:
        painter_.drawEllipse(devicePixels(figure.rect));
        break;
    case Figure::Kind::Line:
        painter_.drawLine(figure.line);
        break;
    case Figure::Kind::Polygon:
        painter_.drawPolygon(figure.points, figure.rule);
        break;
    case Figure::Kind::Polyline:
        painter_.drawPolyline(figure.points);
        break;
    case Figure::Kind::Path:
        painter_.drawPath(figure.path);
        break;
    }
}

// Hands the clip over only when something is about to be drawn, so a run of clip records costs one
// change. Everything that draws has to call it first, or it draws under the clip of an earlier
// state.
void Interpreter::applyClip() {
    if (!clipDirty_) {
        return;
    }
    clipDirty_ = false;
    if (dc_.clipped) {
        painter_.setClipRegion(dc_.clip);
    } else {
        painter_.setClipping(false);
    }
}

// A shape filled with the brush (when `fill`) and outlined with the pen; in one call of the
// painter where one paint fills and one pen outlines, as they mostly do.
void Interpreter::shape(const Figure& figure, bool fill) {
    // Clip and raster operation come before the shortcuts: plainRect paints in the mode set here,
    // and plainTarget looks at both on the painter to decide whether pixels may be written
    // straight.
    applyClip();
    if (!applyRop2()) {
        return;
    }
    QBrush fills[2];
    const int fillCount = fill ? fillsOf(dc_.brush, fills) : 0;
    QPen pens[2];
    const int penCount = strokes(pens);
    // The shortcuts take at most one fill and one pen. An opaque hatch or a dashed pen with opaque
    // gaps gives two, which have to be laid over each other further down.
    if (figure.kind == Figure::Kind::Rect && fillCount <= 1 && penCount <= 1 &&
        plainRect(figure.rect, fillCount == 1 ? &fills[0] : nullptr,
                  penCount == 1 ? &pens[0] : nullptr)) {
        return;
    }
    if (figure.kind == Figure::Kind::Ellipse && fillCount <= 1 && penCount <= 1 &&
        plainEllipse(devicePixels(figure.rect), fillCount == 1 ? &fills[0] : nullptr,
                     penCount == 1 ? &pens[0] : nullptr)) {
        return;
    }
    const bool open = figure.kind == Figure::Kind::Line || figure.kind == Figure::Kind::Polyline;
    if (fillCount <= 1 && penCount <= 1) {
        if (!open) { // a line takes no brush
            useBrush(fillCount == 1 ? fills[0] : QBrush(Qt::NoBrush));
        }
        usePen(penCount == 1 ? pens[0] : QPen(Qt::NoPen));
        drawFigure(figure);
        return;
    }
    // With several paints each goes down alone: the fills without an outline, then the outlines
    // without a fill, so that no later fill covers the pen.
    usePen(QPen(Qt::NoPen));
    for (int i = 0; i < fillCount; ++i) {
        useBrush(fills[i]);
        drawFigure(figure);
    }
    useBrush(QBrush(Qt::NoBrush));
    for (int i = 0; i < penCount; ++i) {
        usePen(pens[i]);
        drawFigure(figure);
    }
}

// The painter is told even when the pen is equal, because text() sets its own pen on the painter
// without going through here. Leaving the call out would draw the next outline in the text's
// colour.
void Interpreter::usePen(const QPen& pen) {
    if (!(pen == painterPen_)) {
        painterPen_ = pen;
    }
    painter_.setPen(painterPen_);
}

// Keeps the old object when the new brush is equal, and hands that same object to the painter
// again.
void Interpreter::useBrush(const QBrush& brush) {
    if (!(brush == painterBrush_)) {
        painterBrush_ = brush;
    }
    painter_.setBrush(painterBrush_);
}

// Arc (0), chord (1) and pie (2): from the start radial to the end radial, counter-clockwise
// as seen on the screen.
QPainterPath Interpreter::arcPath(const Params& p, int kind) const {
    // Words 7 to 4 hold left, top, right and bottom of the whole ellipse, words 3 and 2 the start
    // point, words 1 and 0 the end point. The two points give only directions from the centre and
    // need not lie on the curve.
    const QRectF box = mapRect(p.s(7), p.s(6), p.s(5), p.s(4));
    const QRectF r(box.left(), box.top(), std::max(0.0, box.width() - 1),
                   std::max(0.0, box.height() - 1));
    const QPointF start = map(p.s(3), p.s(2));
    const QPointF end = map(p.s(1), p.s(0));
    const QPointF c = r.center();
    // Kept above zero so that a flat box does not divide by zero in the angles.
    const double rx = std::max(r.width() / 2, 1e-9);
    const double ry = std::max(r.height() / 2, 1e-9);
    // Qt's angles are those of the ellipse's parameter, not of the radial line.
    const auto angle = [&](const QPointF& point) {
        // In a box 200 wide and 100 high, the point 100 right of and 50 above the centre gives
        // atan2(1, 1), 45 degrees, while the line to it rises by about 27. The y difference is
        // negated because pixels count downward and Qt's angles go up.
        return std::atan2(-(point.y() - c.y()) / ry, (point.x() - c.x()) / rx) * 180 /
               std::numbers::pi;
    };
    const double a0 = angle(start);
    double sweep = angle(end) - a0;
    // Makes the sweep counter-clockwise: from 90 to 0 degrees is -90 and becomes 270. Equal start
    // and end give 0 and become 360, the whole ellipse.
    while (sweep <= 0) {
        sweep += 360;
    }
    QPainterPath path;
    if (kind == 2) {
        path.moveTo(c);
        path.arcTo(r, a0, sweep);
        path.closeSubpath();
    } else {
        path.arcMoveTo(r, a0);
        path.arcTo(r, a0, sweep);
        if (kind == 1) {
            path.closeSubpath();
        }
    }
    return path;
}

void Interpreter::polygon(const Params& p, bool fill) {
    const std::size_t count = p.u(0);
    // A count word is followed by four bytes a point, so 3 points need 14 bytes. A record shorter
    // than its count draws nothing, and neither does a single point.
    if (count < 2 || !p.has(2 + count * 4)) {
        return;
    }
    QPolygonF points;
    points.reserve(qsizetype(count));
    for (std::size_t i = 0; i < count; ++i) {
        points << map(p.s(1 + i * 2), p.s(2 + i * 2));
    }
    Figure figure;
    figure.kind = fill ? Figure::Kind::Polygon : Figure::Kind::Polyline;
    figure.points = std::move(points);
    figure.rule = dc_.winding ? Qt::WindingFill : Qt::OddEvenFill;
    shape(figure, fill);
}

// The count of polygons comes first, then the number of points of each, then all points. With
// polygons of 3 and 4 points the points start at word 3 and the second polygon's at word 9. They
// go into one path, so that the fill rule works across them and one can cut a hole in another.
void Interpreter::polyPolygon(const Params& p) {
    const std::size_t polygons = p.u(0);
    if (!p.has(2 + polygons * 2)) {
        return;
    }
    std::size_t point = 1 + polygons; // word index of the first point
    QPainterPath path;
    path.setFillRule(dc_.winding ? Qt::WindingFill : Qt::OddEvenFill);
    for (std::size_t i = 0; i < polygons; ++i) {
        const std::size_t count = p.u(1 + i);
        // A record that breaks off keeps the polygons that were whole before it.
        if (!p.has((point + count * 2) * 2)) {
            break;
        }
        QPolygonF points;
        for (std::size_t k = 0; k < count; ++k) {
            points << map(p.s(point + k * 2), p.s(point + k * 2 + 1));
        }
        // Moves on even for a polygon too short to be drawn, as its points still stand in the
        // record.
        point += count * 2;
        if (points.size() >= 2) {
            path.addPolygon(points);
            path.closeSubpath();
        }
    }
    Figure figure;
    figure.path = std::move(path);
    shape(figure, true);
}

// Makes a Qt font for a metafile font at a size in pixels. A face name that is recognised decides
// the kind of font; otherwise the family bits do, with fixed pitch overriding them.
QFont makeFont(const Font& f, double pixelHeight, double pixelWidth) {
    FontKind kind = FontKind::Unknown;
    switch (f.pitchAndFamily & 0xF0) {
    case 0x10:
        kind = FontKind::Serif;
        break;
    case 0x20:
        kind = FontKind::Sans;
        break;
    case 0x30:
        kind = FontKind::Mono;
        break;
    case 0x40:
        kind = FontKind::Script;
        break;
    case 0x50:
        kind = FontKind::Decorative;
        break;
    }
    if ((f.pitchAndFamily & 3) == 1) {
        kind = FontKind::Mono;
    }
    const FontKind named = fontKindOfName(f.face);
    QFont font = fallbackFont(f.face, named != FontKind::Unknown ? named : kind);
    font.setWeight(QFont::Weight(std::clamp(f.weight == 0 ? 400 : f.weight, 100, 900)));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    // A positive height is the character cell's, a negative one the character's own.
    double em = std::clamp(pixelHeight, 1.0, 2048.0);
    // A trial size of 100 gives the ratio of cell to character size for this font. If its cell is
    // then 120 pixels, a wanted cell of 24 needs 24 * 100 / 120 = 20. Negative and zero heights
    // skip this and use the size as it is.
    font.setPixelSize(100);
    if (f.height > 0) {
        const QFontMetricsF m(font);
        if (m.height() > 0) {
            em *= 100 / m.height();
        }
    }
    font.setPixelSize(std::max(1, int(std::lround(em))));
    // The stretch is the wanted average width in percent of the font's own: 6 pixels wanted where
    // the font has 8 gives 75. It has to be measured after the final size is set.
    if (pixelWidth > 0) {
        const QFontMetricsF m(font);
        if (m.averageCharWidth() > 0) {
            font.setStretch(
                std::clamp(int(std::lround(pixelWidth / m.averageCharWidth() * 100)), 1, 4000));
        }
    }
    return font;
}

QString decodeText(const QByteArray& bytes) {
    return QString::fromStdString(
        cp1252ToUtf8(std::string_view(bytes.constData(), std::size_t(bytes.size()))));
}

// Draws one text at a logical position. The rectangle and the character widths in dx come already
// in device pixels. It paints in plain source-over whatever the drawing mode, as shape() may have
// left another mode on the painter.
void Interpreter::text(double x, double y, const QByteArray& bytes, int options, const QRectF* rect,
                       const std::vector<double>* dx) {
    applyClip();
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const bool updateCp = dc_.textAlign & 1;
    // When the text goes by the current position, the record's own coordinates are not used, and
    // the position is moved on at the end.
    if (updateCp) {
        x = dc_.position.x();
        y = dc_.position.y();
    }
    const Font& f = dc_.font;
    // A height of 0 stands for 12 logical units.
    const double height = f.height == 0 ? 12 * scaleY() : std::abs(f.height) * scaleY();
    const double pixelWidth = std::abs(f.width) * scaleX();
    // A change of font or size also drops the texts laid out in the old font, as they live in the
    // same object.
    if (!madeFont_ || !(madeFont_->font == f) || madeFont_->height != height ||
        madeFont_->width != pixelWidth) {
        QFont made = makeFont(f, height, pixelWidth);
        madeFont_.emplace(MadeFont{f, height, pixelWidth, made, QFontMetricsF(made), {}});
        fontOnPainter_ = false;
    }
    const QFont& font = madeFont_->qfont;
    const QFontMetricsF& metrics = madeFont_->metrics;
    const QString s = decodeText(bytes);

    std::vector<double> offsets; // of each character from the start, device pixels
    double width = 0;
    if (dx && !dx->empty()) {
        // Each width moves the next character: widths 8, 5 and 7 give offsets 0, 8 and 13 and a
        // text 20 wide. Characters past the end of the list add nothing.
        for (qsizetype i = 0; i < s.size(); ++i) {
            offsets.push_back(width);
            width += std::size_t(i) < dx->size() ? (*dx)[std::size_t(i)] : 0;
        }
    } else if ((dc_.textAlign & 6) != 0 || dc_.bkOpaque || updateCp) {
        width = metrics.horizontalAdvance(s); // only where the text's width matters
    }
    const QPointF at = map(x, y);
    const double angle = f.escapement / 10.0;

    double left = 0;
    // The centre setting contains the bit of right alignment, so the whole field has to be
    // compared before that bit is tested. The same goes for baseline and bottom below.
    if ((dc_.textAlign & 6) == 6) {
        left = -width / 2;
    } else if (dc_.textAlign & 2) {
        left = -width;
    }
    // The distance from the given point down to the text's baseline: the ascent when the point is
    // the top, 0 when it is the baseline, and minus the descent when it is the bottom.
    double baseline = metrics.ascent();
    if ((dc_.textAlign & 24) == 24) {
        baseline = 0;
    } else if (dc_.textAlign & 8) {
        baseline = -metrics.descent();
    }

    if (rect && (options & 0x0002)) { // ETO_OPAQUE
        painter_.fillRect(*rect, dc_.bkColor);
    }
    // Turned or clipped text draws in a state of its own; level text, the most of it, straight
    // where it goes, in the font already set when the one before had it.
    const bool ownState = angle != 0 || (rect && (options & 0x0004));
    QPointF origin = at;
    if (ownState) {
        painter_.save();
        if (rect && (options & 0x0004)) { // ETO_CLIPPED
            // Set before the painter is moved and turned, since the rectangle is in the picture's
            // pixels and must not turn with the text.
            painter_.setClipRect(*rect, Qt::IntersectClip);
        }
        painter_.translate(at);
        if (angle != 0) {
            // Qt turns clockwise for positive angles and the escapement counts counter-clockwise,
            // hence the sign.
            painter_.rotate(-angle);
        }
        origin = QPointF(0, 0);
        fontOnPainter_ = false;
    }
    if (dc_.bkOpaque) {
        painter_.fillRect(QRectF(origin.x() + left, origin.y() + baseline - metrics.ascent(), width,
                                 metrics.height()),
                          dc_.bkColor);
    }
    if (!fontOnPainter_) {
        painter_.setFont(font);
        // A font set inside the saved state goes away with restore(), so only level text may leave
        // the mark set.
        fontOnPainter_ = !ownState;
    }
    painter_.setPen(dc_.textColor);
    if (offsets.empty()) {
        auto [entry, made] = madeFont_->laidOut.try_emplace(s);
        if (made) {
            // Keeps the cache to 256 texts by starting over. Clearing invalidates the entry just
            // made, so the text is put in again before it is used.
            if (madeFont_->laidOut.size() > 256) {
                madeFont_->laidOut.clear();
                entry = madeFont_->laidOut.try_emplace(s).first;
            }
            entry->second.setText(s);
            entry->second.setTextFormat(Qt::PlainText);
            entry->second.setPerformanceHint(QStaticText::AggressiveCaching);
            entry->second.prepare(QTransform(), font);
        }
        // A static text is placed by its top left corner and not by its baseline, so the ascent is
        // taken off; drawText below takes the baseline itself.
        painter_.drawStaticText(origin + QPointF(left, baseline - metrics.ascent()), entry->second);
    } else {
        for (qsizetype i = 0; i < s.size(); ++i) {
            painter_.drawText(origin + QPointF(left + offsets[std::size_t(i)], baseline),
                              QString(s[i]));
        }
    }
    if (ownState) {
        painter_.restore();
        // The painter's clip has just been put back by restore(), so the next drawing sets it
        // again from the device context.
        clipDirty_ = true;
    }
    if (updateCp) {
        // Turns the pixel width back into logical units, as the position is logical: 50 pixels at
        // a scale of 0.5 move it by 100. A scale of 0 leaves it where it is.
        const double advance = ax_ != 0 ? width / ax_ : 0;
        dc_.position.setX(dc_.position.x() + advance);
    }
}

// The painter's mode for each operation that combines source and picture. SrcCopy has no case of
// its own, as the default paints the source over the picture.
QPainter::CompositionMode blitMode(std::uint32_t op) {
    switch (op) {
    case rop::SrcPaint:
        return QPainter::RasterOp_SourceOrDestination;
    case rop::SrcAnd:
        return QPainter::RasterOp_SourceAndDestination;
    case rop::SrcInvert:
        return QPainter::RasterOp_SourceXorDestination;
    case rop::SrcErase:
        return QPainter::RasterOp_SourceAndNotDestination;
    case rop::NotSrcCopy:
        return QPainter::RasterOp_NotSource;
    case rop::NotSrcErase:
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case rop::MergePaint:
        return QPainter::RasterOp_NotSourceOrDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

// Draws part of a bitmap into a rectangle of device pixels. A negative width or height of dest
// means that the picture is mirrored, so callers must not normalise it.
void Interpreter::blit(const QImage& image, QRectF source, const QRectF& dest, std::uint32_t op) {
    if (image.isNull()) {
        patBlt(dest, op);
        return;
    }
    // Only raster operations that involve the source come here with a picture.
    const std::uint8_t code = std::uint8_t(op >> 16);
    if (code == 0xF0 || code == 0x5A || code == 0x55 || code == 0x00 || code == 0xFF) {
        patBlt(dest, op);
        return;
    }
    // Cut to the bitmap first, so that the mirrored position below is worked out from a rectangle
    // inside it.
    source = source.intersected(QRectF(image.rect()));
    if (source.isEmpty() || dest.width() == 0 || dest.height() == 0) {
        return;
    }
    applyClip();
    painter_.setCompositionMode(blitMode(op));
    QImage picture = image;
    if (dest.width() < 0 || dest.height() < 0) {
        // The part wanted moves with the mirroring: in a bitmap 100 wide, a source from 10 to 40
        // is found from 60 to 90 afterwards.
        picture = image.mirrored(dest.width() < 0, dest.height() < 0);
        if (dest.width() < 0) {
            source.moveLeft(image.width() - source.right());
        }
        if (dest.height() < 0) {
            source.moveTop(image.height() - source.bottom());
        }
    }
    painter_.drawImage(dest.normalized(), picture, source);
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Carries out the operations that need no source bitmap: black, white, inverting, and the brush
// either copied or combined by exclusive or.
void Interpreter::patBlt(const QRectF& dest, std::uint32_t op) {
    applyClip();
    QPainterPath path;
    path.addRect(dest.normalized());
    switch (op) {
    case rop::Blackness:
        painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter_.fillPath(path, Qt::black);
        break;
    case rop::Whiteness:
        painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter_.fillPath(path, Qt::white);
        break;
    case rop::DstInvert:
        painter_.setCompositionMode(QPainter::RasterOp_NotDestination);
        // Inverting looks only at what is already there, so the colour given here does not matter.
        painter_.fillPath(path, Qt::black);
        break;
    case rop::PatInvert:
        painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        fillPath(path, dc_.brush);
        break;
    case rop::PatCopy:
    default: // what else a file may ask for is drawn as the pattern
        painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
        fillPath(path, dc_.brush);
        break;
    }
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Maps the region's logical rectangles to whole pixels under the present mapping. Each is widened
// to the pixels it touches and cut to the device grown by one pixel, which bounds the work and
// puts the edge made by the cut outside the picture, where a one-pixel frame along it is not seen.
QRegion Interpreter::regionOf(const Region& region) const {
    std::vector<QRect> rects;
    rects.reserve(region.rects.size());
    for (const QRect& r : region.rects) {
        const QRectF d = mapRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
        const QRect pixels = d.toAlignedRect().intersected(deviceBounds_.adjusted(-1, -1, 1, 1));
        if (!pixels.isEmpty()) {
            rects.push_back(pixels);
        }
    }
    QRegion out;
    // Rectangles in bands, as regions hold them, make the region at once; others are united.
    std::sort(rects.begin(), rects.end(), [](const QRect& a, const QRect& b) {
        return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
    });
    for (const QRect& r : rects) {
        out += r;
    }
    return out;
}

void Interpreter::record(std::uint16_t function, const Params& p) {
    switch (function) {
    case fn::SaveDC:
        if (saved_.size() < maxSavedStates) {
            saved_.push_back(dc_);
        }
        break;
    case fn::RestoreDC: {
        const int n = p.s(0);
        const int size = int(saved_.size());
        // A negative number counts back from the newest state and a positive one names a state
        // from the oldest. With three saved, -1 gives the third and -2 the second. That state and
        // the later ones leave the stack; 0 and numbers out of range change nothing.
        const int instance = n < 0 ? size + 1 + n : n;
        if (instance >= 1 && instance <= size) {
            dc_ = saved_[std::size_t(instance - 1)];
            saved_.resize(std::size_t(instance - 1));
            // The scales and the painter's clip are kept outside the device context, so both have
            // to be brought in step with the state put back.
            updateMapping();
            clipDirty_ = true;
        }
        break;
    }
    case fn::SetBkMode:
        dc_.bkOpaque = p.u(0) == 2;
        break;
    case fn::SetMapMode:
        // The bounds matter beyond the choice of mode, as updateMapping uses the mode as a table
        // index.
        if (p.u(0) >= MmText && p.u(0) <= MmAnisotropic) {
            dc_.mapMode = p.u(0);
            updateMapping();
        }
        break;
    case fn::SetRop2:
        dc_.rop2 = p.u(0);
        break;
    case fn::SetPolyFillMode:
        dc_.winding = p.u(0) == 2;
        break;
    case fn::SetTextAlign:
        dc_.textAlign = p.u(0);
        break;
    case fn::SetBkColor:
        dc_.bkColor = color(p, 0);
        break;
    case fn::SetTextColor:
        dc_.textColor = color(p, 0);
        break;
    case fn::SetWindowOrg:
        dc_.windowOrg = QPointF(p.s(1), p.s(0));
        updateMapping();
        break;
    case fn::SetWindowExt:
        dc_.windowExt = QPointF(p.s(1), p.s(0));
        updateMapping();
        break;
    case fn::SetViewportOrg:
        dc_.viewportOrg = QPointF(p.s(1), p.s(0));
        updateMapping();
        break;
    case fn::SetViewportExt:
        dc_.viewportExt = QPointF(p.s(1), p.s(0));
        updateMapping();
        break;
    case fn::OffsetWindowOrg:
        dc_.windowOrg += QPointF(p.s(1), p.s(0));
        updateMapping();
        break;
    case fn::OffsetViewportOrg:
        dc_.viewportOrg += QPointF(p.s(1), p.s(0));
        updateMapping();
        break;
    case fn::ScaleWindowExt:
    case fn::ScaleViewportExt: {
        // An extent of 1000 with 1 over 2 becomes 500. A denominator of 0 leaves both axes as they
        // were.
        const int xNum = p.s(3), xDenom = p.s(2), yNum = p.s(1), yDenom = p.s(0);
        if (xDenom == 0 || yDenom == 0) {
            break;
        }
        QPointF& ext = function == fn::ScaleWindowExt ? dc_.windowExt : dc_.viewportExt;
        ext = QPointF(ext.x() * xNum / xDenom, ext.y() * yNum / yDenom);
        updateMapping();
        break;
    }
    case fn::MoveTo:
        dc_.position = QPointF(p.s(1), p.s(0));
        break;
    case fn::LineTo: {
        const QPointF to(p.s(1), p.s(0));
        Figure line;
        line.kind = Figure::Kind::Line;
        // The start is mapped now and not when MoveTo was read, so a mapping changed in between
        // applies to both ends.
        line.line = QLineF(map(dc_.position.x(), dc_.position.y()), map(to.x(), to.y()));
        shape(line, false);
        // Moved on even when the pen or the drawing mode draws nothing, since the next line starts
        // here.
        dc_.position = to;
        break;
    }
    case fn::Rectangle: {
        Figure rect;
        rect.kind = Figure::Kind::Rect;
        rect.rect = shapeRect(mapRect(p.s(3), p.s(2), p.s(1), p.s(0)));
        shape(rect, true);
        break;
    }
    case fn::RoundRect: {
        const QRectF r = mapRect(p.s(5), p.s(4), p.s(3), p.s(2));
        // The record gives the full width and height of the corner ellipse, and the path wants
        // radii: 40 at a scale of 0.5 gives 10 pixels.
        const double rw = std::abs(p.s(1) * ax_) / 2;
        const double rh = std::abs(p.s(0) * ay_) / 2;
        Figure rounded;
        rounded.path.addRoundedRect(shapeRect(r), rw, rh);
        shape(rounded, true);
        break;
    }
    case fn::Ellipse: {
        Figure ellipse;
        ellipse.kind = Figure::Kind::Ellipse;
        ellipse.rect = shapeRect(mapRect(p.s(3), p.s(2), p.s(1), p.s(0)));
        shape(ellipse, true);
        break;
    }
    case fn::Arc:
    case fn::Chord:
    case fn::Pie: {
        Figure arc;
        arc.path = arcPath(p, function == fn::Arc ? 0 : function == fn::Chord ? 1 : 2);
        shape(arc, function != fn::Arc);
        break;
    }
    case fn::Polygon:
        polygon(p, true);
        break;
    case fn::Polyline:
        polygon(p, false);
        break;
    case fn::PolyPolygon:
        polyPolygon(p);
        break;
    case fn::SetPixel: {
        applyClip();
        painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
        const QPointF at = map(p.s(3), p.s(2));
        // One device pixel whatever the scale. The colour takes the first two words, so the point
        // stands in words 2 and 3.
        painter_.fillRect(QRectF(std::floor(at.x()), std::floor(at.y()), 1, 1), color(p, 0));
        break;
    }
    case fn::TextOut: {
        const std::size_t length = std::min<std::size_t>(p.u(0), maxTextLength);
        // The text is padded to an even length, so 5 characters take 6 bytes and the position
        // follows them. This uses the count in the record and not the cut length, or a long text
        // would be followed by the wrong words.
        const std::size_t padded = (std::size_t(p.u(0)) + 1) / 2 * 2;
        if (!p.has(2 + padded + 4)) {
            break;
        }
        const QByteArray bytes(reinterpret_cast<const char*>(p.data + 2), qsizetype(length));
        const Params rest = p.from(2 + padded);
        text(rest.s(1), rest.s(0), bytes, 0, nullptr, nullptr);
        break;
    }
    case fn::ExtTextOut: {
        const int y = p.s(0), x = p.s(1);
        const std::size_t count = p.u(2);
        const int options = p.u(3);
        std::size_t at = 8;
        QRectF rect;
        // The rectangle stands in the record only when the text fills or is clipped to it;
        // otherwise the characters follow at once. Unlike in most records its words run left, top,
        // right, bottom.
        const bool hasRect = options & 0x0006;
        if (hasRect) {
            if (!p.has(at + 8)) {
                break;
            }
            const Params r = p.from(at);
            rect = mapRect(r.s(0), r.s(1), r.s(2), r.s(3));
            at += 8;
        }
        const std::size_t length = std::min<std::size_t>(count, maxTextLength);
        if (!p.has(at + count)) {
            break;
        }
        const QByteArray bytes(reinterpret_cast<const char*>(p.data + at), qsizetype(length));
        at += (count + 1) / 2 * 2;
        std::vector<double> dx;
        // The character widths are optional and are used only when they are there for the whole
        // text; otherwise the font's own spacing applies. They are scaled with the sign of the
        // axis, as text() adds them up in pixels.
        if (p.has(at + length * 2) && length > 0) {
            for (std::size_t i = 0; i < length; ++i) {
                dx.push_back(s16(p.data + at + i * 2) * ax_);
            }
        }
        text(x, y, bytes, options, hasRect ? &rect : nullptr, dx.empty() ? nullptr : &dx);
        break;
    }
    case fn::CreatePenIndirect: {
        Pen pen;
        pen.style = p.u(0);
        // Word 2 is skipped: it belongs to the width, which takes two words, and the colour starts
        // at byte 6.
        pen.width = std::abs(p.s(1));
        pen.color = color(p, 6);
        addObject(pen);
        break;
    }
    case fn::CreateBrushIndirect: {
        Brush brush;
        brush.style = p.u(0);
        brush.color = color(p, 2);
        brush.hatch = p.u(3);
        if (brush.style == 3 || brush.style == 5 || brush.style == 6) {
            brush.style = 0; // a pattern needs its bitmap: the colour stands in
        }
        addObject(brush);
        break;
    }
    case fn::DibCreatePatternBrush: {
        Brush brush;
        brush.style = 5;
        const int usage = p.u(0) == 3 ? 0 : p.u(1);
        brush.pattern = decodeDib(p.data + 4, p.size >= 4 ? p.size - 4 : 0, usage, paletteColors());
        // A bitmap that cannot be decoded still makes a brush, a black one, so that the slot is
        // taken and later object numbers stay right.
        if (brush.pattern.isNull()) {
            brush.style = 0;
            brush.color = Qt::black;
        }
        addObject(brush);
        break;
    }
    case fn::CreatePatternBrush:
        addObject(Brush{0, Qt::black, 0, {}}); // keeps the table's numbering
        break;
    case fn::CreateFontIndirect: {
        Font font;
        font.height = p.s(0);
        font.width = p.s(1);
        font.escapement = p.s(2);
        font.weight = p.s(4);
        // The flags and the face name follow the five words of sizes. A record without them keeps
        // the defaults, with "System" as its face.
        if (p.has(18)) {
            const std::uint8_t* b = p.data + 10;
            font.italic = b[0];
            font.underline = b[1];
            font.strikeOut = b[2];
            font.charSet = b[3];
            font.pitchAndFamily = b[7];
            std::string face;
            // The name ends at a zero byte, after 32 bytes or with the record, whichever comes
            // first.
            for (std::size_t i = 18; i < p.size && i < 18 + 32 && p.data[i]; ++i) {
                face += char(p.data[i]);
            }
            font.face = QString::fromStdString(cp1252ToUtf8(face));
        }
        addObject(font);
        break;
    }
    case fn::CreatePalette: {
        Palette palette;
        const std::size_t count = p.u(1);
        // Reads as many entries as the record really holds, whatever its count says.
        for (std::size_t i = 0; i < count && p.has(4 + i * 4 + 4); ++i) {
            const std::uint8_t* e = p.data + 4 + i * 4;
            palette.entries.emplace_back(e[0], e[1], e[2]);
        }
        addObject(palette);
        break;
    }
    case fn::SetPalEntries:
    case fn::AnimatePalette: {
        if (Object* o = object(dc_.palette)) {
            if (auto* palette = std::get_if<Palette>(o)) {
                const std::size_t start = p.u(0);
                const std::size_t count = p.u(1);
                for (std::size_t i = 0; i < count && p.has(4 + i * 4 + 4); ++i) {
                    // Entries past the palette's end are dropped: with 12 entries, a start of 10
                    // and a count of 3, entries 10 and 11 change.
                    if (start + i < palette->entries.size()) {
                        const std::uint8_t* e = p.data + 4 + i * 4;
                        palette->entries[start + i] = QColor(e[0], e[1], e[2]);
                    }
                }
            }
        }
        break;
    }
    case fn::ResizePalette:
        if (Object* o = object(dc_.palette)) {
            if (auto* palette = std::get_if<Palette>(o)) {
                // Bounded so that a file cannot ask for a huge table; entries that are added start
                // black.
                palette->entries.resize(std::min<std::size_t>(p.u(0), 4096), Qt::black);
            }
        }
        break;
    case fn::CreateRegion:
        addObject(readRegion(p));
        break;
    case fn::SelectObject:
        // One record selects every sort of object, and the type in the slot decides what is
        // replaced. An empty slot or a number outside the table leaves the selection as it is.
        // Selecting a region sets the clip.
        if (Object* o = object(p.u(0))) {
            if (const auto* pen = std::get_if<Pen>(o)) {
                dc_.pen = *pen;
            } else if (const auto* brush = std::get_if<Brush>(o)) {
                dc_.brush = *brush;
            } else if (const auto* font = std::get_if<Font>(o)) {
                dc_.font = *font;
            } else if (const auto* region = std::get_if<Region>(o)) {
                dc_.clip = regionOf(*region);
                dc_.clipped = true;
                clipDirty_ = true;
            } else if (std::holds_alternative<Palette>(*o)) {
                dc_.palette = p.u(0);
            }
        }
        break;
    case fn::SelectPalette:
        if (Object* o = object(p.u(0)); o && std::holds_alternative<Palette>(*o)) {
            dc_.palette = p.u(0);
        }
        break;
    case fn::DeleteObject:
        if (Object* o = object(p.u(0))) {
            *o = std::monostate{};
            // Only the palette is selected by index. Without this, a new palette that takes the
            // freed slot would become the selected one by itself.
            if (dc_.palette == p.u(0)) {
                dc_.palette = -1;
            }
        }
        break;
    case fn::SelectClipRegion: {
        const Object* o = object(p.u(0));
        const auto* region = o ? std::get_if<Region>(o) : nullptr;
        // A number that names no region takes the clip away, so this is also how a file returns to
        // drawing without one.
        dc_.clipped = region != nullptr;
        dc_.clip = region ? regionOf(*region) : QRegion();
        clipDirty_ = true;
        break;
    }
    case fn::OffsetClipRgn:
        if (dc_.clipped) {
            // The offset is scaled but not shifted, as it is a distance. The clip itself is
            // already in pixels.
            dc_.clip.translate(int(std::lround(clampDevice(p.s(1) * ax_))),
                               int(std::lround(clampDevice(p.s(0) * ay_))));
            clipDirty_ = true;
        }
        break;
    case fn::IntersectClipRect:
    case fn::ExcludeClipRect: {
        const QRect r = mapRect(p.s(3), p.s(2), p.s(1), p.s(0)).toRect();
        dc_.clip = function == fn::IntersectClipRect ? currentClip().intersected(r)
                                                     : currentClip().subtracted(r);
        dc_.clipped = true;
        clipDirty_ = true;
        break;
    }
    case fn::FillRegion:
    case fn::FrameRegion:
    case fn::PaintRegion:
    case fn::InvertRegion: {
        const Object* o = object(p.u(0));
        const auto* region = o ? std::get_if<Region>(o) : nullptr;
        if (!region) {
            break;
        }
        Brush brush = dc_.brush;
        // These two name their own brush in word 1 and draw nothing when that slot holds none;
        // PaintRegion uses the selected brush.
        if (function == fn::FillRegion || function == fn::FrameRegion) {
            const Object* b = object(p.u(1));
            const auto* chosen = b ? std::get_if<Brush>(b) : nullptr;
            if (!chosen) {
                break;
            }
            brush = *chosen;
        }
        applyClip();
        QRegion area = regionOf(*region);
        if (function == fn::FrameRegion) {
            // The frame's thickness in pixels, at least 1 each way, so that a thin frame does not
            // vanish when the picture is scaled down.
            const int w = std::max(1, int(std::lround(std::abs(p.s(3) * ax_))));
            const int h = std::max(1, int(std::lround(std::abs(p.s(2) * ay_))));
            QRegion inner;
            for (const QRect& r : area) {
                inner += r.adjusted(w, h, -w, -h);
            }
            area -= inner;
        }
        QPainterPath path;
        path.addRegion(area);
        // Inverting takes no brush, so it is painted directly and not through fillPath.
        if (function == fn::InvertRegion) {
            painter_.setCompositionMode(QPainter::RasterOp_NotDestination);
            painter_.fillPath(path, Qt::black);
        } else {
            painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
            fillPath(path, brush);
        }
        painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    }
    case fn::PatBlt:
        // The size is added to the corner before the mapping, so that both corners are rounded and
        // mirrored by the same rule.
        patBlt(mapRect(p.s(5), p.s(4), p.s(5) + p.s(3), p.s(4) + p.s(2)), p.u32At(0));
        break;
    case fn::DibBitBlt:
    case fn::DibStretchBlt: {
        const bool stretch = function == fn::DibStretchBlt;
        const std::uint32_t op = p.u32At(0);
        // Without a bitmap the record has one word more before the destination, and no source.
        const std::size_t plainWords = stretch ? 10 : 8;
        const bool withBitmap = p.size > (plainWords + 1) * 2;
        std::size_t w = 2; // the word after the raster operation
        int srcH = 0, srcW = 0;
        if (stretch) {
            srcH = p.s(w++);
            srcW = p.s(w++);
        }
        const int ySrc = p.s(w++);
        const int xSrc = p.s(w++);
        if (!withBitmap) {
            ++w;
        }
        const int destH = p.s(w++);
        const int destW = p.s(w++);
        const int yDest = p.s(w++);
        const int xDest = p.s(w++);
        if (!stretch) {
            srcW = destW;
            srcH = destH;
        }
        // Made from two mapped corners without normalising, so that a negative size or a mirrored
        // axis reaches blit as a negative width or height. mapRect would lose it.
        const QRectF dest(map(xDest, yDest), map(xDest + destW, yDest + destH));
        if (!withBitmap) {
            patBlt(dest, op);
            break;
        }
        const QImage image = decodeDib(p.data + w * 2, p.size - w * 2, 0, paletteColors());
        blit(image, QRectF(xSrc, ySrc, srcW, srcH), dest, op);
        break;
    }
    case fn::StretchDib:
    case fn::SetDibToDev: {
        std::uint32_t op = rop::SrcCopy;
        int usage = 0, srcH = 0, srcW = 0, ySrc = 0, xSrc = 0, destH = 0, destW = 0, yDest = 0,
            xDest = 0;
        std::size_t dib = 0;
        if (function == fn::StretchDib) {
            op = p.u32At(0);
            usage = p.u(2);
            srcH = p.s(3);
            srcW = p.s(4);
            ySrc = p.s(5);
            xSrc = p.s(6);
            destH = p.s(7);
            destW = p.s(8);
            yDest = p.s(9);
            xDest = p.s(10);
            // The bitmap begins after eleven words: two of the operation, one of usage and eight
            // of rectangles. The other record has no operation and nine words, hence 18 below.
            dib = 22;
        } else {
            usage = p.u(0);
            ySrc = p.s(3);
            xSrc = p.s(4);
            srcH = destH = p.s(5);
            srcW = destW = p.s(6);
            yDest = p.s(7);
            xDest = p.s(8);
            dib = 18;
        }
        if (!p.has(dib)) {
            break;
        }
        const QImage image = decodeDib(p.data + dib, p.size - dib, usage, paletteColors());
        // The source rectangle of these two counts from the bitmap's bottom row.
        const QRectF source(xSrc, image.height() - ySrc - srcH, srcW, srcH);
        blit(image, source, QRectF(map(xDest, yDest), map(xDest + destW, yDest + destH)), op);
        break;
    }
    default:
        // Records that change nothing on the picture, and those the player does not know.
        break;
    }
}

} // namespace

// Saves the painter's state and puts it back, so the clip, pen and modes left by the records do
// not reach the caller. Shapes are drawn without smoothing, which the whole-pixel shortcuts rely
// on to match the painter's own shapes, while text is smoothed.
void Metafile::play(QPainter& painter, const QRect& target, std::stop_token stop) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const QRect& f = info_.frame;
    // Made anew each time, so every playing starts from the default state and an empty object
    // table, and the metafile itself stays unchanged.
    Interpreter interpreter(painter, target, QRectF(f.x(), f.y(), f.width(), f.height()),
                            info_.unitsPerInch, objectCount_);
    forEachRecord(bytes_, firstRecord_, [&](std::uint16_t function, const Params& p) {
        interpreter.record(function, p);
        // Looked at after each record, so a stop takes effect between records and what has been
        // drawn until then stays.
        return !stop.stop_requested();
    });
    painter.restore();
}

} // namespace platform

#include "platform/forms/caption_layout.h"

#include <QFontMetricsF>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// The places, in the owner's coordinates, of the visible controls drawn above it: its siblings
// made after it, and the controls it holds.
std::vector<QRect> controlsAbove(const QWidget& owner) {
    std::vector<QRect> covers;
    for (const QObject* child : owner.children()) {
        const auto* inside = qobject_cast<const QWidget*>(child);
        if (inside && !inside->isHidden() && !inside->isWindow()) {
            covers.push_back(inside->geometry());
        }
    }
    const QWidget* parent = owner.parentWidget();
    if (!parent) {
        return covers;
    }
    bool above = false;
    for (const QObject* child : parent->children()) {
        if (child == &owner) {
            above = true;
            continue;
        }
        const auto* sibling = qobject_cast<const QWidget*>(child);
        if (above && sibling && !sibling->isHidden() && !sibling->isWindow()) {
            covers.push_back(sibling->geometry().translated(-owner.pos()));
        }
    }
    return covers;
}

} // namespace

void drawCaption(QPainter& painter, const QWidget& owner, const QRect& box, Qt::Alignment alignment,
                 const QString& caption) {
    const QFontMetricsF metrics(painter.font());
    const int flags =
        int((alignment & Qt::AlignVertical_Mask) | Qt::AlignLeft | Qt::TextSingleLine);
    double x = box.left();
    if (alignment & Qt::AlignHCenter) {
        x = box.left() + (box.width() - metrics.horizontalAdvance(caption)) / 2.0;
    } else if (alignment & Qt::AlignRight) {
        x = box.right() + 1 - metrics.horizontalAdvance(caption);
    }
    const std::vector<QRect> covers = controlsAbove(owner);
    // The caption in pieces: each run of two or more blanks after a word ends a piece.
    qsizetype start = 0;
    double shift = 0;
    while (start < caption.size()) {
        qsizetype end = start;
        while (end < caption.size() &&
               !(caption[end] == u' ' && end + 1 < caption.size() && caption[end + 1] == u' ' &&
                 end > start && caption[end - 1] != u' ')) {
            ++end;
        }
        while (end < caption.size() && caption[end] == u' ') {
            ++end;
        }
        const QString piece = caption.mid(start, end - start);
        const double pieceLeft = x + metrics.horizontalAdvance(caption.left(start)) + shift;
        painter.drawText(QRectF(pieceLeft, box.top(), box.right() + 1 - pieceLeft, box.height()),
                         flags, piece);
        // A control over this piece's trailing blanks pushes the next piece past its right edge.
        const double wordEnd = pieceLeft + metrics.horizontalAdvance(piece.trimmed());
        const double blanksEnd = pieceLeft + metrics.horizontalAdvance(piece);
        for (const QRect& cover : covers) {
            const bool onLine = cover.top() < box.bottom() && cover.bottom() > box.top();
            if (onLine && end < caption.size() && cover.left() >= wordEnd - 1 &&
                cover.left() < blanksEnd && cover.right() + 3 > blanksEnd) {
                shift += cover.right() + 3 - blanksEnd;
            }
        }
        start = end;
    }
}

} // namespace platform

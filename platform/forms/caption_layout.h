#pragma once

// How the 3-D controls draw their one-line captions; platform code only.

#include <QPainter>
#include <QRect>
#include <QString>
#include <QWidget>

namespace platform {

// Draws a one-line caption of `owner` in `box`. A caption may leave a run of blanks for a control
// placed over it ("Loop          times" with a list in the gap): when a later sibling control,
// or a control the owner holds, covers the blanks, the words after them move right to clear it,
// so that the row still reads as one sentence whatever the width of the font's blank.
void drawCaption(QPainter& painter, const QWidget& owner, const QRect& box, Qt::Alignment alignment,
                 const QString& caption);

} // namespace platform

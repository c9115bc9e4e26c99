#include "platform/forms/frame.h"

#include "platform/forms/control_impl.h"

#include <QGroupBox>
#include <QPainter>

namespace platform {

namespace {

// A 3-D frame: an etched box from the control's top edge with the caption set into its top
// line, so that controls placed near the top stay inside the box.
class EtchedFrame : public QGroupBox {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        const int top = metrics.height() / 2;
        const QRect box = rect().adjusted(0, top, -1, -1);
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        painter.setPen(palette().color(QPalette::Light));
        painter.drawRect(box.adjusted(1, 1, 0, 0));
        const QString caption = title();
        if (caption.isEmpty()) {
            return;
        }
        const QRect text(8, 0, metrics.horizontalAdvance(caption) + 4, metrics.height());
        painter.fillRect(text, palette().color(QPalette::Window));
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::WindowText));
        painter.drawText(text, Qt::AlignCenter, caption);
    }
};

} // namespace

Frame::Frame(ControlParent parent, const Rect& twips, const std::string& caption)
    : Control(parent, twips, std::make_unique<Impl>(new EtchedFrame)) {
    setCaption(caption);
}

void Frame::setCaption(const std::string& caption) {
    widgetOf<QGroupBox>(*this)->setTitle(QString::fromStdString(caption));
}

} // namespace platform

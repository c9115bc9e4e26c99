#include "platform/media/picture_box.h"

#include "platform/dos/machine.h"
#include "platform/forms/control_impl.h"
#include "platform/forms/form.h"
#include "platform/media/dib.h"
#include "platform/media/media_file.h"
#include "platform/media/wmf_player.h"
#include "platform/system/failure.h"
#include "platform/system/log.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <optional>

namespace platform {

namespace {

// The largest bitmap the box holds, with room for its headers, colours and a gap.
constexpr std::size_t maxFileBytes = std::size_t(MaxBitmapPixels) * 4 + 1024 * 1024;
// The start of a file, as far as a bitmap's size goes.
constexpr std::size_t headerBytes = 64;

[[noreturn]] void invalid() {
    throw Failure(code::InvalidPictureOrAnimation);
}

// A bitmap too large to hold is refused from its header, before the rest of it is read.
std::vector<std::uint8_t> readPictureFile(const Machine& machine, const std::string& dosPath,
                                          std::string& dos) {
    const std::vector<std::uint8_t> start = readMediaFileStart(machine, dosPath, headerBytes, &dos);
    checkBmpSize(start.data(), start.size());
    return readMediaFile(machine, dosPath, maxFileBytes, false, &dos);
}

// The screen the box shows on, in logical pixels.
QSize screenSize(const QWidget& widget) {
    const QScreen* screen = widget.screen();
    return screen ? screen->size() : QSize();
}

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

class PictureWidget;

struct PictureBox::View : Control::Impl {
    View();
    PictureWidget* picture() const;
    void render();

    QImage image;                     // what the box shows: the bitmap, or the played metafile
    std::optional<Metafile> metafile; // played again when the back colour changes
    QSize natural;                    // logical pixels
    bool border = false;
    std::string file;     // the DOS path of what shows, for the log
    bool pending = false; // a newly opened picture has not reached the screen yet
};

class PictureWidget : public QWidget {
public:
    explicit PictureWidget(PictureBox::View& view) : view_(view) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        const QColor back = palette().color(QPalette::Window);
        painter.fillRect(event->rect(), back);
        const int inset = view_.border ? 1 : 0;
        if (!view_.image.isNull()) {
            painter.drawImage(QPoint(inset, inset), view_.image);
        }
        if (view_.border) {
            painter.setPen(Qt::black);
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
        if (hasFocus() && oneOfSeveralStops()) {
            // Within the border, over the picture: the style's focus frame, twice as thick.
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            for (int ring = 0; ring < 2; ++ring) {
                focus.rect =
                    rect().adjusted(inset + ring, inset + ring, -inset - ring, -inset - ring);
                style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
            }
        }
        if (view_.pending) {
            view_.pending = false;
            char t[32];
            std::snprintf(t, sizeof t, "%.6f", steadySeconds());
            log::write(log::Category::Media, "{\"event\":\"shown\",\"file\":" +
                                                 log::jsonString(view_.file) + ",\"t\":" + t + "}");
        }
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::PaletteChange && view_.metafile) {
            view_.render();
            update();
        }
    }
    // The box takes the pointer's events itself, those over its label too; they do not pass to
    // the form.
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

private:
    // Whether Tab also stops at another control of the window: the focus is worth showing. The
    // lone box of a full-screen show takes every key and shows nothing over its picture.
    bool oneOfSeveralStops() const {
        for (const QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
            if (w->window() == window() && w->isVisible() && w->isEnabled() &&
                (w->focusPolicy() & Qt::TabFocus)) {
                return true;
            }
        }
        return false;
    }

    PictureBox::View& view_;
};

PictureBox::View::View() : Control::Impl(new PictureWidget(*this)) {}

PictureWidget* PictureBox::View::picture() const {
    return static_cast<PictureWidget*>(widget.data());
}

// A metafile is played onto the back colour, at the screen's own resolution.
void PictureBox::View::render() {
    if (!metafile) {
        return;
    }
    const qreal ratio = picture()->devicePixelRatioF();
    QImage out(natural * ratio, QImage::Format_RGB32);
    if (out.isNull()) {
        throw Failure(code::OutOfMemory);
    }
    out.setDevicePixelRatio(ratio);
    out.fill(picture()->palette().color(QPalette::Window));
    QPainter painter(&out);
    metafile->play(painter, QRect(QPoint(0, 0), natural));
    painter.end();
    image = std::move(out);
}

PictureBox::PictureBox(ControlParent parent, const Rect& place, const Machine& machine)
    : Control(parent, place, std::make_unique<View>()), machine_(machine) {
    setBackColor(Color::rgb(0xFF, 0xFF, 0xFF));
}

PictureBox::~PictureBox() = default;

PictureBox::View& PictureBox::view() {
    return static_cast<View&>(impl());
}
const PictureBox::View& PictureBox::view() const {
    return static_cast<const View&>(const_cast<PictureBox*>(this)->impl());
}

void PictureBox::setPicture(const std::string& dosPath) {
    View& v = view();
    if (dosPath.find_first_not_of(' ') == std::string::npos) {
        v.image = QImage();
        v.metafile.reset();
        v.natural = QSize();
        path_.clear();
        v.picture()->update();
        return;
    }
    std::string dos = dosPath;
    try {
        std::vector<std::uint8_t> bytes = readPictureFile(machine_, dosPath, dos);
        QImage image;
        std::optional<Metafile> metafile;
        const char* kind = "bmp";
        if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
            image = readBmp(bytes.data(), bytes.size());
        } else if ((metafile = Metafile::read(std::move(bytes), screenSize(*v.picture())))) {
            kind = "wmf";
        } else {
            invalid();
        }
        const QSize natural = metafile ? metafile->info().naturalSize : image.size();
        std::optional<Metafile> previous = std::move(v.metafile);
        const QImage previousImage = v.image;
        const QSize previousNatural = v.natural;
        v.metafile = std::move(metafile);
        v.natural = natural;
        try {
            if (v.metafile) {
                v.render();
            } else {
                v.image = std::move(image);
            }
        } catch (...) {
            v.metafile = std::move(previous);
            v.image = previousImage;
            v.natural = previousNatural;
            throw;
        }
        path_ = dos;
        v.file = dos;
        v.pending = true;
        log::write(log::Category::Media,
                   "{\"event\":\"open\",\"file\":" + log::jsonString(dos) + ",\"kind\":\"" + kind +
                       "\",\"width\":" + std::to_string(natural.width()) +
                       ",\"height\":" + std::to_string(natural.height()) + "}");
    } catch (const Failure& failure) {
        log::write(log::Category::Media, "{\"event\":\"fail\",\"file\":" + log::jsonString(dos) +
                                             ",\"code\":" + std::to_string(failure.code()) + "}");
        throw;
    }
    if (autoSize_) {
        const int inset = v.border ? 2 : 0;
        v.picture()->resize(v.natural.width() + inset, v.natural.height() + inset);
    }
    v.picture()->update();
}

void PictureBox::setAutoSize(bool on) {
    autoSize_ = on;
    View& v = view();
    if (on && !v.natural.isEmpty()) {
        const int inset = v.border ? 2 : 0;
        v.picture()->resize(v.natural.width() + inset, v.natural.height() + inset);
    }
}

void PictureBox::setBorder(bool single) {
    view().border = single;
    view().picture()->update();
}

int PictureBox::ScaleWidth() const {
    const int inset = view().border ? 2 : 0;
    return std::max(0, view().picture()->width() - inset) * form().unitsPerPixel();
}

int PictureBox::ScaleHeight() const {
    const int inset = view().border ? 2 : 0;
    return std::max(0, view().picture()->height() - inset) * form().unitsPerPixel();
}

} // namespace platform

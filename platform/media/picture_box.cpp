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
#include <memory>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>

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

// What stands over the box while its new picture is drawn: the colour behind the box, so that
// neither the box nor what it holds (an overlay text) shows before the picture does.
class Curtain : public QWidget {
public:
    explicit Curtain(QWidget* box) : QWidget(box) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent* event) override;
};

struct PictureBox::View : Control::Impl {
    View();
    ~View() override;
    PictureWidget* picture() const;
    QImage canvas() const;
    void draw(QImage out, bool curtain);
    void stopDrawing();
    void drawn(unsigned number, QImage out);

    QImage image; // what the box shows: the bitmap, or the played metafile
    std::shared_ptr<const Metafile> metafile; // played again when the back colour changes
    QSize natural;                            // logical pixels
    bool border = false;
    std::string file;     // the DOS path of what shows, for the log
    bool pending = false; // a newly opened picture has not reached the screen yet
    Curtain* curtain = nullptr;

    // A metafile is played on a worker, so that input is answered while a large one draws. The
    // picture comes back to this thread through `receiver`; only the drawing of number `drawing`
    // is taken. The worker ends before `receiver` does, so nothing it posts outlives the box.
    QObject receiver;
    std::jthread worker;
    unsigned drawing = 0;
};

void Curtain::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QWidget* behind = parentWidget()->parentWidget();
    painter.fillRect(event->rect(), behind ? behind->palette().color(behind->backgroundRole())
                                           : QColor(Qt::black));
}

class PictureWidget : public QWidget {
public:
    explicit PictureWidget(PictureBox::View& view) : view_(view) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (view_.curtain) {
            view_.curtain->setGeometry(rect());
        }
    }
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
            // Played again onto the new colour; the old one shows until then.
            try {
                view_.draw(view_.canvas(), !view_.curtain->isHidden());
            } catch (const Failure&) {
                // No memory for another picture: the one drawn stays.
            }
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

PictureBox::View::View() : Control::Impl(new PictureWidget(*this)) {
    curtain = new Curtain(widget);
}

PictureBox::View::~View() {
    stopDrawing();
}

PictureWidget* PictureBox::View::picture() const {
    return static_cast<PictureWidget*>(widget.data());
}

// The picture a metafile is played into: its natural size at the screen's own resolution. Made
// here, so that a picture too large for the memory fails where the file is loaded.
QImage PictureBox::View::canvas() const {
    const qreal ratio = picture()->devicePixelRatioF();
    QImage out(natural * ratio, QImage::Format_RGB32);
    if (out.isNull()) {
        throw Failure(code::OutOfMemory);
    }
    out.setDevicePixelRatio(ratio);
    return out;
}

// Plays the metafile into `out` on a worker, onto the back colour; the drawing before is dropped.
// With `curtain`, nothing of the box shows until the picture does.
void PictureBox::View::draw(QImage out, bool withCurtain) {
    stopDrawing();
    const unsigned number = ++drawing;
    if (withCurtain) {
        curtain->setGeometry(picture()->rect());
        curtain->raise();
        curtain->show();
    }
    const QColor back = picture()->palette().color(QPalette::Window);
    const QRect target(QPoint(0, 0), natural);
    try {
        worker = std::jthread([this, number, out = std::move(out), back, target,
                               played = metafile](std::stop_token stop) mutable {
            try {
                out.fill(back);
                QPainter painter(&out);
                played->play(painter, target, stop);
            } catch (...) {
                // Out of memory in the middle: the picture shows as far as it was drawn.
            }
            try {
                if (!stop.stop_requested()) {
                    QMetaObject::invokeMethod(
                        &receiver, [this, number, out = std::move(out)] { drawn(number, out); },
                        Qt::QueuedConnection);
                }
            } catch (...) {
                // Out of memory to post it: the slide stays away.
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: the system is out of what it needs, as it is out of memory.
        curtain->hide();
        throw Failure(code::OutOfMemory);
    }
}

// Ends the drawing at hand, if any, and waits for its worker: it stops after the record it is
// playing. What it may have posted is not taken.
void PictureBox::View::stopDrawing() {
    if (worker.joinable()) {
        worker.request_stop();
        worker.join();
    }
    ++drawing;
}

void PictureBox::View::drawn(unsigned number, QImage out) {
    if (number != drawing || !widget) {
        return;
    }
    if (worker.joinable()) {
        worker.join(); // it has posted its last
    }
    image = std::move(out);
    pending = pending || !curtain->isHidden();
    curtain->hide();
    picture()->update();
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
        v.stopDrawing();
        v.curtain->hide();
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
        if (metafile) {
            // The picture is drawn on a worker and shows when drawn; until then the box shows
            // nothing of it, nor of the picture before.
            const QSize previousNatural = v.natural;
            std::shared_ptr<const Metafile> previous = v.metafile;
            v.natural = natural;
            try {
                QImage out = v.canvas();
                v.metafile = std::make_shared<const Metafile>(std::move(*metafile));
                v.draw(std::move(out), true);
            } catch (...) {
                v.natural = previousNatural;
                v.metafile = std::move(previous);
                throw;
            }
            v.pending = false;
            v.image = QImage(); // under the curtain: its memory goes at once
        } else {
            v.stopDrawing();
            v.curtain->hide();
            v.metafile.reset();
            v.natural = natural;
            v.image = std::move(image);
            v.pending = true;
        }
        path_ = dos;
        v.file = dos;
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

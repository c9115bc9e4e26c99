#include "platform/media/animation.h"

#include "platform/dos/machine.h"
#include "platform/forms/control_impl.h"
#include "platform/forms/form_impl.h"
#include "platform/media/bench_face.h"
#include "platform/media/flic_reader.h"
#include "platform/media/frame_clock.h"
#include "platform/media/property_number.h"
#include "platform/media/shm_presenter.h"
#include "platform/media/sound.h"
#include "platform/system/failure.h"
#include "platform/system/log.h"
#include "platform/system/runtime_internal.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace platform {

using TimePoint = FrameClock::TimePoint;

namespace {

// How often a fade steps between frames, so that it runs smoothly at any frame rate.
constexpr double fadeStepSeconds = 0.016;

// The picture of the 320 x 200 video mode filled a 4:3 screen: the largest 4:3 box inside the
// window, centred.
QRect fullScreenBox(const QSize& window) {
    int w = window.width();
    int h = window.height();
    if (w * 3 > h * 4) {
        w = (h * 4 + 1) / 3;
    } else {
        h = (w * 3 + 2) / 4;
    }
    return QRect((window.width() - w) / 2, (window.height() - h) / 2, w, h);
}

} // namespace

class AnimationView;
class FullScreenSurface;

// The state of one control: the open file, its frames on the clock and what is on the screen.
struct Animation::Playback : Control::Impl, FrameClock::Pictures {
    Playback(Animation& owner, const Machine& machine);
    ~Playback() override;

    Animation& owner;
    const Machine& machine;
    AnimationView* view;
    QPointer<FullScreenSurface> surface;
    FrameClock clock;
    std::unique_ptr<ShmPresenter> presenter; // null where pictures go through Qt

    // Properties.
    int frameDelayMs = 0;
    int loopCount = 0;
    int fadeIn = 0;
    int fadeOut = 0;
    int fadeInTime = 0;
    int fadeOutTime = 0;
    bool fullScreenMode = false;

    // The open file.
    std::unique_ptr<FlicReader> reader;
    int shownPosition = -1; // of the frame on the screen, in its pass

    // On the clock, frame `sequence` counts from the file's start over all passes.
    bool passesDone = false; // the passes are done; PlaybackEnded is due or raised
    bool endRaised = false;
    int pass = 0;
    long long sequence = 0; // of the frame decoded next
    QRect dirty;            // what the frame in hand changes on the screen
    int generation = 0;     // counts files and restarts, so that a late event finds out it is stale

    // What was last turned into pixels, so that unchanged rows are left alone.
    QImage image;
    std::array<QRgb, 256> colours{};
    bool imageValid = false; // the picture shows the reader's frame as of its last changes
    bool imageFullScreen = false;

    // Milliseconds from one frame to the next.
    double delay() const {
        if (frameDelayMs > 0) {
            return frameDelayMs;
        }
        return reader ? reader->info().delayMs : 100.0;
    }
    bool fullScreen() const {
        return fullScreenMode && reader && reader->info().width == 320 &&
               reader->info().height == 200;
    }
    // Milliseconds from the file's start to a moment.
    double sinceStart(TimePoint at) const { return clock.position(at) * delay(); }
    // Milliseconds from the file's start to its end, or none without a loop count.
    std::optional<double> playLength() const {
        if (loopCount <= 0 || !reader) {
            return std::nullopt;
        }
        return delay() * double(reader->info().frameCount) * double(loopCount);
    }
    // The brightness at a moment of the file, 0 (black) to 1.
    double level(double atMs) const;
    bool fading(double atMs) const;

    void open(const std::string& dosPath);
    void close();
    void startPlaying();

    // The frames on the clock.
    std::optional<TimePoint> start(const FrameClock::Due& next) override;
    std::optional<FrameClock::Due> next() override;
    bool take() override { return advance(); }
    void prepare() override;
    void show() override { display(dirty, true); }
    void ended(long long number) override;
    std::optional<TimePoint> betweenAt(TimePoint now) override;
    void between(TimePoint now) override { present(sinceStart(now), false); }

    bool advance();
    void present(double atMs, bool isFrame);
    void readyToShow(const QRect& dirty);
    void display(const QRect& dirty, bool isFrame);
    QRect convert(double levelNow);
    void placeSurface();
    void raiseEnded();
};

// The control's own window: the frame at its own size, or nothing while the surface shows it.
class AnimationView : public QWidget {
public:
    explicit AnimationView(Animation::Playback& playback) : playback_(playback) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (window()->focusWidget() == nullptr || window()->focusWidget() == window()) {
            setFocus(Qt::OtherFocusReason);
        }
        playback_.placeSurface();
    }
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        playback_.placeSurface();
    }
    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        playback_.placeSurface();
    }
    // The control takes the pointer's events itself; they do not pass to the form.
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

private:
    Animation::Playback& playback_;
};

// In full-screen mode: the whole window, black, with the picture in its 4:3 box. Pointer events
// are the control's, in the control's own coordinates.
class FullScreenSurface : public QWidget {
public:
    FullScreenSurface(Animation::Playback& playback, QWidget* window)
        : QWidget(window), playback_(playback) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
        setMouseTracking(true);
        window->installEventFilter(this);
    }

protected:
    // The surface follows its window's size.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
        }
        return false;
    }
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override { forward(event); }
    void mousePressEvent(QMouseEvent* event) override { forward(event); }

private:
    void forward(QMouseEvent* event) {
        QWidget* view = playback_.widget;
        const QPointF at = view->mapFromGlobal(mapToGlobal(event->position()));
        QMouseEvent copy(event->type(), at, event->globalPosition(), event->button(),
                         event->buttons(), event->modifiers());
        QCoreApplication::sendEvent(view, &copy);
        event->accept();
    }

    Animation::Playback& playback_;
};

void AnimationView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (playback_.fullScreen() || playback_.image.isNull() || playback_.imageFullScreen) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    painter.fillRect(event->rect(), Qt::black);
    painter.drawImage(QPoint(0, 0), playback_.image);
}

void FullScreenSurface::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect box = fullScreenBox(size());
    const QRegion bars = QRegion(event->rect()).subtracted(box);
    for (const QRect& r : bars) {
        painter.fillRect(r, Qt::black);
    }
    if (!playback_.image.isNull() && playback_.imageFullScreen &&
        playback_.image.size() == box.size()) {
        const QRect part = event->rect().intersected(box);
        painter.drawImage(part.topLeft(), playback_.image, part.translated(-box.topLeft()));
    } else {
        painter.fillRect(event->rect().intersected(box), Qt::black);
    }
}

Animation::Playback::Playback(Animation& owner, const Machine& machine)
    : Control::Impl(new AnimationView(*this)), owner(owner), machine(machine),
      view(static_cast<AnimationView*>(widget.data())), clock(*view, *this),
      presenter(ShmPresenter::make()) {}

Animation::Playback::~Playback() {
    delete surface.data();
}

double Animation::Playback::level(double atMs) const {
    double l = 1.0;
    if (fadeIn && fadeInTime > 0) {
        l = std::min(l, std::max(0.0, atMs / fadeInTime));
    }
    if (fadeOut && fadeOutTime > 0) {
        if (const auto length = playLength()) {
            l = std::min(l, std::max(0.0, (*length - atMs) / fadeOutTime));
        }
    }
    return l;
}

bool Animation::Playback::fading(double atMs) const {
    if (fadeIn && fadeInTime > 0 && atMs < fadeInTime) {
        return true;
    }
    if (fadeOut && fadeOutTime > 0) {
        if (const auto length = playLength()) {
            return atMs > *length - fadeOutTime;
        }
    }
    return false;
}

void Animation::Playback::open(const std::string& dosPath) {
    close();
    try {
        reader = std::make_unique<FlicReader>(machine, dosPath);
    } catch (const Failure& failure) {
        log::write(log::Category::Media,
                   "{\"event\":\"fail\",\"file\":" + log::jsonString(dosPath) +
                       ",\"code\":" + std::to_string(failure.code()) + "}");
        throw;
    }
    const FlicInfo& i = reader->info();
    char delay[32];
    std::snprintf(delay, sizeof delay, "%.3f", i.delayMs);
    log::write(log::Category::Media,
               "{\"event\":\"open\",\"file\":" + log::jsonString(reader->path()) + ",\"kind\":\"" +
                   (i.flc ? "flc" : "fli") + "\",\"width\":" + std::to_string(i.width) +
                   ",\"height\":" + std::to_string(i.height) +
                   ",\"frames\":" + std::to_string(i.frameCount) + ",\"delayMs\":" + delay + "}");
    startPlaying();
}

void Animation::Playback::close() {
    clock.setPlaying(false);
    reader.reset();
    ++generation;
    passesDone = endRaised = false;
    shownPosition = -1;
    image = QImage();
    imageValid = false;
    placeSurface();
    view->update();
}

// From the first frame of the first pass; time starts when the control can be seen.
void Animation::Playback::startPlaying() {
    if (!reader) {
        return;
    }
    ++generation;
    reader->restart();
    pass = 0;
    sequence = 0;
    passesDone = endRaised = false;
    shownPosition = -1;
    imageValid = false;
    clock.setPeriod(delay() / 1000.0);
    clock.restart();
    clock.setPlaying(true);
}

// Time starts, or resumes where it stood: the frame due next is due now.
std::optional<TimePoint> Animation::Playback::start(const FrameClock::Due& next) {
    placeSurface();
    return clock.anchorFor(double(next.number), FrameClock::now());
}

std::optional<FrameClock::Due> Animation::Playback::next() {
    return FrameClock::Due{sequence, passesDone};
}

// The frame is made ready ahead of its time, so that it reaches the screen on time whatever
// the colours cost.
void Animation::Playback::prepare() {
    dirty = shownPosition >= 0 ? convert(level(double(sequence - 1) * delay())) : QRect();
    readyToShow(dirty);
}

void Animation::Playback::ended(long long) {
    // What the last frames left is shown at the end's brightness.
    if (shownPosition >= 0) {
        present(double(sequence) * delay(), false);
    }
    raiseEnded();
}

// While a fade runs, it steps between frames.
std::optional<TimePoint> Animation::Playback::betweenAt(TimePoint now) {
    const double nextMs = double(sequence) * delay();
    if (fading(sinceStart(now)) || (playLength() && fading(nextMs))) {
        return now + FrameClock::span(fadeStepSeconds);
    }
    return std::nullopt;
}

// Decodes the frame due next; false when the passes are done.
bool Animation::Playback::advance() {
    if (passesDone) {
        return false;
    }
    if (!reader->next()) {
        // The end of a pass.
        ++pass;
        if (loopCount > 0 && pass >= loopCount) {
            passesDone = true;
            return false;
        }
        reader->nextPass();
        if (!reader->next()) {
            passesDone = true; // nothing decodes any more
            return false;
        }
    }
    shownPosition = reader->position() - 1;
    ++sequence;
    return true;
}

void Animation::Playback::present(double atMs, bool isFrame) {
    if (shownPosition < 0) {
        return;
    }
    const QRect changed = convert(level(atMs));
    readyToShow(changed);
    display(changed, isFrame);
}

// Copies what convert() changed to where the presenter puts it on the screen, if it can.
void Animation::Playback::readyToShow(const QRect& changed) {
    // The picture is made at the control's logical pixels, which are the screen's only at a
    // device pixel ratio of 1.
    if (!presenter || changed.isEmpty() || view->devicePixelRatioF() != 1.0) {
        return;
    }
    if (fullScreen() && surface) {
        presenter->prepare(image, changed, *surface, fullScreenBox(surface->size()).topLeft());
    } else {
        presenter->prepare(image, changed, *view);
    }
}

// Puts what convert() changed on the screen.
void Animation::Playback::display(const QRect& dirty, bool isFrame) {
    const bool put = presenter && presenter->present();
    if (!put && !dirty.isEmpty()) {
        if (fullScreen() && surface) {
            surface->repaint(dirty.translated(fullScreenBox(surface->size()).topLeft()));
        } else {
            view->repaint(dirty);
        }
    }
    if (isFrame && log::enabled(log::Category::Frames)) {
        char t[32];
        std::snprintf(t, sizeof t, "%.6f",
                      FrameClock::seconds(put ? presenter->handedOver() : FrameClock::now()));
        log::write(log::Category::Frames, std::string("{\"t\":") + t +
                                              ",\"frame\":" + std::to_string(shownPosition) +
                                              ",\"file\":" + log::jsonString(reader->path()) + "}");
    }
}

// Turns the indexed frame into the picture on the screen, at the given brightness: only the
// rows that changed, unless the colours did.
QRect Animation::Playback::convert(double levelNow) {
    const IndexedFrame& shown = reader->frame();
    const int fw = shown.width;
    const int fh = shown.height;
    const bool full = fullScreen() && surface;
    const QSize target = full ? fullScreenBox(surface->size()).size() : QSize(fw, fh);
    if (target.isEmpty()) {
        return {};
    }
    std::array<QRgb, 256> next{};
    for (std::size_t i = 0; i < next.size(); ++i) {
        const std::uint32_t c = shown.palette[i];
        const auto scale = [levelNow](std::uint32_t v) {
            return int(std::lround(double(v & 0xFF) * levelNow));
        };
        next[i] = qRgb(scale(c >> 16), scale(c >> 8), scale(c));
    }
    const bool all =
        !imageValid || image.size() != target || imageFullScreen != full || next != colours;
    if (image.size() != target) {
        image = QImage(target, QImage::Format_RGB32);
    }
    imageFullScreen = full;
    colours = next;

    std::vector<int> columns;
    if (full) {
        columns.resize(std::size_t(target.width()));
        for (int x = 0; x < target.width(); ++x) {
            columns[std::size_t(x)] = int(std::int64_t(x) * fw / target.width());
        }
    }
    const std::vector<std::uint8_t>& changed = reader->changedRows();
    int firstRow = target.height();
    int lastRow = -1;
    for (int y = 0; y < fh; ++y) {
        if (!all && !changed[std::size_t(y)]) {
            continue;
        }
        const std::uint8_t* src = &shown.pixels[std::size_t(y) * std::size_t(fw)];
        if (!full) {
            firstRow = std::min(firstRow, y);
            lastRow = y;
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < fw; ++x) {
                out[x] = colours[src[x]];
            }
            continue;
        }
        // Every screen row whose nearest source row this is.
        const int from = int((std::int64_t(y) * target.height() + fh - 1) / fh);
        const int to = int((std::int64_t(y + 1) * target.height() + fh - 1) / fh);
        if (from >= to) {
            continue;
        }
        firstRow = std::min(firstRow, from);
        lastRow = to - 1;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(from));
        for (int x = 0; x < target.width(); ++x) {
            out[x] = colours[src[columns[std::size_t(x)]]];
        }
        for (int row = from + 1; row < to; ++row) {
            std::memcpy(image.scanLine(row), out, std::size_t(target.width()) * sizeof(QRgb));
        }
    }
    reader->clearChanges();
    imageValid = true;
    if (lastRow < firstRow) {
        return {};
    }
    return QRect(0, firstRow, target.width(), lastRow - firstRow + 1);
}

// The surface covers the window while full-screen mode shows a file, and only then.
void Animation::Playback::placeSurface() {
    QWidget* window = view->window();
    const bool wanted = fullScreen() && view->isVisibleTo(window) && window != view;
    if (!wanted) {
        if (surface) {
            surface->hide();
        }
        return;
    }
    if (!surface) {
        surface = new FullScreenSurface(*this, window);
    }
    surface->setGeometry(window->rect());
    surface->raise();
    surface->show();
}

void Animation::Playback::raiseEnded() {
    passesDone = true;
    clock.setPlaying(false);
    if (clock.inSoundWait()) {
        // No handler runs while a sound plays: the event comes when it has ended.
        QTimer::singleShot(0, view, [this, g = generation] {
            if (g == generation) {
                raiseEnded();
            }
        });
        return;
    }
    if (endRaised) {
        return;
    }
    endRaised = true;
    if (owner.onPlaybackEnded) {
        detail::dispatch([this] { owner.onPlaybackEnded(0); });
    }
}

Animation::Animation(ControlParent parent, const Rect& place, const Machine& machine)
    : Control(parent, place, std::make_unique<Playback>(*this, machine)) {}

Animation::~Animation() = default;

Animation::Playback& Animation::playback() {
    return static_cast<Playback&>(impl());
}
const Animation::Playback& Animation::playback() const {
    return static_cast<const Playback&>(const_cast<Animation*>(this)->impl());
}

void Animation::setAnimFile(const std::string& dosPath) {
    try {
        playback().open(dosPath);
    } catch (...) {
        playback().close();
        throw;
    }
}
std::string Animation::AnimFile() const {
    return playback().reader ? playback().reader->path() : std::string();
}
void Animation::setPlay(bool play) {
    if (play) {
        playback().startPlaying();
    }
}

int Animation::FrameWidth() const {
    return playback().reader ? playback().reader->info().width : 0;
}
int Animation::FrameHeight() const {
    return playback().reader ? playback().reader->info().height : 0;
}
int Animation::FrameCount() const {
    return playback().reader ? playback().reader->info().frameCount : 0;
}

namespace {
constexpr int maxInteger = 32767;
}

void Animation::setFrameDelayMs(int ms) {
    Playback& p = playback();
    p.frameDelayMs = checkedNumber(ms, 0, maxInteger);
    // The frame due next keeps its time; the new delay counts from there.
    p.clock.setPeriod(p.delay() / 1000.0, double(p.sequence));
}
void Animation::setFrameDelayMs(const std::string& text) {
    setFrameDelayMs(propertyNumber(text, 0, maxInteger));
}
void Animation::setLoopCount(int passes) {
    playback().loopCount = checkedNumber(passes, 0, maxInteger);
}
void Animation::setLoopCount(const std::string& text) {
    setLoopCount(propertyNumber(text, 0, maxInteger));
}
void Animation::setFadeIn(int on) {
    playback().fadeIn = checkedNumber(on, 0, 1);
}
void Animation::setFadeIn(const std::string& text) {
    setFadeIn(propertyNumber(text, 0, 1));
}
void Animation::setFadeOut(int on) {
    playback().fadeOut = checkedNumber(on, 0, 1);
}
void Animation::setFadeOut(const std::string& text) {
    setFadeOut(propertyNumber(text, 0, 1));
}
void Animation::setFadeInTime(int ms) {
    playback().fadeInTime = checkedNumber(ms, 0, maxInteger);
}
void Animation::setFadeInTime(const std::string& text) {
    setFadeInTime(propertyNumber(text, 0, maxInteger));
}
void Animation::setFadeOutTime(int ms) {
    playback().fadeOutTime = checkedNumber(ms, 0, maxInteger);
}
void Animation::setFadeOutTime(const std::string& text) {
    setFadeOutTime(propertyNumber(text, 0, maxInteger));
}
void Animation::setFullScreenMode(bool on) {
    playback().fullScreenMode = on;
    playback().placeSurface();
}

int Animation::FrameDelayMs() const {
    return playback().frameDelayMs;
}
int Animation::LoopCount() const {
    return playback().loopCount;
}
int Animation::FadeIn() const {
    return playback().fadeIn;
}
int Animation::FadeOut() const {
    return playback().fadeOut;
}
int Animation::FadeInTime() const {
    return playback().fadeInTime;
}
int Animation::FadeOutTime() const {
    return playback().fadeOutTime;
}
bool Animation::FullScreenMode() const {
    return playback().fullScreenMode;
}

} // namespace platform

namespace platform::bench {

double presentUnpaced(Animation& animation, int frames, Stage stage) {
    Animation::Playback& p = animation.playback();
    p.clock.setPlaying(false); // the schedule stands aside
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < frames; ++n) {
        if (!p.advance()) {
            p.passesDone = false;
            p.pass = 0;
            p.reader->restart();
            if (!p.advance()) {
                break;
            }
        }
        if (stage == Stage::Display) {
            p.present(0, true);
        } else if (stage == Stage::Convert) {
            p.convert(1.0);
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace platform::bench

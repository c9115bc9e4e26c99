#include "platform/media/animation.h"

#include "platform/dos/machine.h"
#include "platform/forms/control_impl.h"
#include "platform/forms/form_impl.h"
#include "platform/media/bench_face.h"
#include "platform/media/flic_reader.h"
#include "platform/media/property_number.h"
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
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

namespace platform {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

namespace {

// The timer wakes this much before a frame is due, the frame is made ready, and the last
// stretch is slept exactly: a timer of the event loop may be a millisecond late, a sleep is not.
constexpr Millis wakeEarly{4.0};
// How often a fade steps between frames, so that it runs smoothly at any frame rate.
constexpr Millis fadeStep{16.0};
// Further behind than this (the machine was suspended, say), the schedule starts anew instead
// of rushing through the frames it missed.
constexpr Millis giveUpCatchingUp{1000.0};

double monotonicSeconds(Clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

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

// The state of one control: the open file, the schedule and what is on the screen.
struct Animation::Playback : Control::Impl {
    Playback(Animation& owner, const Machine& machine);
    ~Playback() override;

    Animation& owner;
    const Machine& machine;
    AnimationView* view;
    QPointer<FullScreenSurface> surface;
    QTimer timer;
    int soundHook = 0;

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

    // The schedule: frame `sequence` (counted from the file's start over all passes) is due at
    // anchor + sequence * delay.
    bool playing = false; // asked to play
    bool running = false; // playing, and visible, so time runs
    bool ended = false;   // the passes are done; PlaybackEnded is due or raised
    bool endRaised = false;
    int pass = 0;
    long long sequence = 0; // of the frame due next
    Clock::time_point anchor;
    bool inSoundWait = false;
    int generation = 0; // counts files and restarts, so that a late event finds out it is stale

    // What was last turned into pixels, so that unchanged rows are left alone.
    QImage image;
    std::array<QRgb, 256> colours{};
    bool imageValid = false; // the picture shows the reader's frame as of its last changes
    bool imageFullScreen = false;

    Millis delay() const {
        if (frameDelayMs > 0) {
            return Millis(frameDelayMs);
        }
        return Millis(reader ? reader->info().delayMs : 100.0);
    }
    bool fullScreen() const {
        return fullScreenMode && reader && reader->info().width == 320 &&
               reader->info().height == 200;
    }
    Clock::time_point due(long long n) const {
        return anchor + std::chrono::duration_cast<Clock::duration>(delay() * double(n));
    }
    // Milliseconds from the file's start to its end, or none without a loop count.
    std::optional<double> playLength() const {
        if (loopCount <= 0 || !reader) {
            return std::nullopt;
        }
        return delay().count() * double(reader->info().frameCount) * double(loopCount);
    }
    // The brightness at a moment of the file, 0 (black) to 1.
    double level(double atMs) const;
    bool fading(double atMs) const;

    void open(const std::string& dosPath);
    void close();
    void startPlaying();
    void updateRunning();
    void schedule();
    void step();
    bool advance();
    void present(double atMs, bool isFrame);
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
        playback_.updateRunning();
    }
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        playback_.updateRunning();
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
      view(static_cast<AnimationView*>(widget.data())) {
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [this] { step(); });
    // While a sound plays the event loop stands still; frames keep coming through this hook.
    soundHook = addSoundWaitHook([this] {
        if (running && !ended && Clock::now() + wakeEarly >= due(sequence)) {
            inSoundWait = true;
            step();
            inSoundWait = false;
        }
    });
}

Animation::Playback::~Playback() {
    removeSoundWaitHook(soundHook);
    timer.stop();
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
    timer.stop();
    reader.reset();
    ++generation;
    playing = running = ended = endRaised = false;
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
    timer.stop();
    ++generation;
    reader->restart();
    pass = 0;
    sequence = 0;
    ended = endRaised = false;
    shownPosition = -1;
    imageValid = false;
    playing = true;
    running = false;
    updateRunning();
}

void Animation::Playback::updateRunning() {
    placeSurface();
    const bool visible = view->isVisible();
    if (playing && !ended && visible && !running) {
        running = true;
        // Resume where it stood: the frame due next is due now.
        anchor =
            Clock::now() - std::chrono::duration_cast<Clock::duration>(delay() * double(sequence));
        step();
    } else if (running && !visible) {
        running = false;
        timer.stop();
    }
}

// The next wake: a little before the next frame, or the next step of a fade.
void Animation::Playback::schedule() {
    if (!running || ended) {
        return;
    }
    const Clock::time_point now = Clock::now();
    Clock::time_point wake = due(sequence) - std::chrono::duration_cast<Clock::duration>(wakeEarly);
    const double nowMs = Millis(now - anchor).count();
    if (fading(nowMs) || (playLength() && fading(Millis(due(sequence) - anchor).count()))) {
        wake = std::min(wake, now + std::chrono::duration_cast<Clock::duration>(fadeStep));
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
    timer.start(int(std::clamp<long long>(ms, 0, 1 << 30)));
}

// Shows what is due: the next frame when its time has come, else the next step of a fade.
void Animation::Playback::step() {
    if (!running || ended) {
        return;
    }
    const Clock::time_point frameDue = due(sequence);
    Clock::time_point now = Clock::now();
    if (now < frameDue - std::chrono::duration_cast<Clock::duration>(wakeEarly)) {
        // A fade step between frames.
        present(Millis(now - anchor).count(), false);
        schedule();
        return;
    }
    if (now > frameDue + std::chrono::duration_cast<Clock::duration>(giveUpCatchingUp)) {
        anchor += now - frameDue;
    } else {
        // Frames whose time has passed already are decoded but not shown.
        while (!ended && now >= due(sequence + 1) && advance()) {
        }
    }
    // The frame is made ready ahead of its time, so that it reaches the screen on time whatever
    // the decoding and the colours cost.
    const bool more = advance();
    const Clock::time_point at = due(more ? sequence - 1 : sequence);
    const QRect dirty = shownPosition >= 0 ? convert(level(Millis(at - anchor).count())) : QRect();
    std::this_thread::sleep_until(at);
    display(dirty, more);
    if (!more) {
        raiseEnded();
        return;
    }
    schedule();
}

// Decodes the frame due next; false when the passes are done.
bool Animation::Playback::advance() {
    if (ended) {
        return false;
    }
    if (!reader->next()) {
        // The end of a pass.
        ++pass;
        if (loopCount > 0 && pass >= loopCount) {
            ended = true;
            return false;
        }
        reader->nextPass();
        if (!reader->next()) {
            ended = true; // nothing decodes any more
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
    display(convert(level(atMs)), isFrame);
}

// Puts what convert() changed on the screen.
void Animation::Playback::display(const QRect& dirty, bool isFrame) {
    if (!dirty.isEmpty()) {
        if (fullScreen() && surface) {
            surface->repaint(dirty.translated(fullScreenBox(surface->size()).topLeft()));
        } else {
            view->repaint(dirty);
        }
    }
    if (isFrame && log::enabled(log::Category::Frames)) {
        char t[32];
        std::snprintf(t, sizeof t, "%.6f", monotonicSeconds(Clock::now()));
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
    ended = true;
    running = false;
    timer.stop();
    if (inSoundWait) {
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
    const Clock::time_point next = p.due(p.sequence);
    p.frameDelayMs = checkedNumber(ms, 0, maxInteger);
    if (p.running) {
        // The frame due next keeps its time; the new delay counts from there.
        p.anchor =
            next - std::chrono::duration_cast<Clock::duration>(p.delay() * double(p.sequence));
        p.schedule();
    }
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
    p.timer.stop();
    p.running = false; // the schedule stands aside
    const Clock::time_point start = Clock::now();
    for (int n = 0; n < frames; ++n) {
        if (!p.advance()) {
            p.ended = false;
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
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace platform::bench

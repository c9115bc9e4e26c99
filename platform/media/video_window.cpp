#include "platform/media/video_window.h"

#include "platform/dos/machine.h"
#include "platform/forms/control_impl.h"
#include "platform/media/property_number.h"
#include "platform/media/sound.h"
#include "platform/media/video_frames.h"
#include "platform/media/video_reader.h"
#include "platform/media/video_sound.h"
#include "platform/system/failure.h"
#include "platform/system/log.h"
#include "platform/system/runtime_internal.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace platform {

using Clock = std::chrono::steady_clock;

namespace {

// The timer wakes this much before a picture is due and the last stretch is slept exactly: a
// timer of the event loop may be a millisecond late, a sleep is not.
constexpr auto wakeEarly = std::chrono::milliseconds(4);
// Drawing a picture takes a while (into the window's buffer, then on to the X server): it starts
// this much ahead, the middle of what the last ones took, so that the picture is there on time.
constexpr std::size_t drawCostsKept = 16;
constexpr double mostDrawLead = 0.010;
// Further behind than this (the machine was suspended, say), the schedule starts anew instead
// of rushing through the pictures it missed.
constexpr double giveUpCatchingUp = 1.0;
// The pictures follow the sound. A sound server's word on where it is wavers by tens of
// milliseconds from one report to the next, so the pictures keep to the middle of what it said
// over the last pictures, and take up a difference at most half a millisecond a picture, which
// no eye sees; only a large one (the sound has just started) at once.
constexpr std::size_t followOver = 15;
constexpr double followStep = 0.0005;
constexpr double followAtOnce = 0.025;
// A sound this far behind the pictures came late (a device waking up, a server that stalls): it
// catches up with them rather than hold them, a few times at most.
constexpr double soundFarBehind = 0.150;
constexpr int soundCatchUps = 3;
// What the sound said longer ago than this no longer tells where it is.
constexpr auto heardTooLongAgo = std::chrono::milliseconds(250);

constexpr int maxZoom = 32767;
constexpr int maxSpeed = 1'000'000;

enum class PlayMode { NotReady, Stopped, Playing, Paused };

const char* modeName(PlayMode mode) {
    switch (mode) {
    case PlayMode::NotReady:
        return "not ready";
    case PlayMode::Stopped:
        return "stopped";
    case PlayMode::Playing:
        return "playing";
    case PlayMode::Paused:
        return "paused";
    }
    return "";
}

// The media control interface's numbers of the modes.
int modeNumber(PlayMode mode) {
    switch (mode) {
    case PlayMode::NotReady:
        return 524;
    case PlayMode::Stopped:
        return 525;
    case PlayMode::Playing:
        return 526;
    case PlayMode::Paused:
        return 529;
    }
    return 0;
}

Clock::duration seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

double monotonicSeconds(Clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

std::string lowerCased(std::string text) {
    for (char& c : text) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

} // namespace

class VideoView;

// The state of one control: the open file, the schedule and the picture on the screen.
struct VideoWindow::Playback : Control::Impl {
    Playback(VideoWindow& owner, const Machine& machine);
    ~Playback() override;

    VideoWindow& owner;
    const Machine& machine;
    VideoView* view;
    // Receives the decoding thread's news on this thread; it outlives the thread.
    QObject notifier;
    QTimer timer;
    int soundHook = 0;

    int zoom = 100;
    int speed = 1000;

    // The open file.
    std::string path;
    VideoInfo info;
    std::unique_ptr<VideoFrames> frames;
    std::unique_ptr<VideoSound> sound;
    PlayMode mode = PlayMode::NotReady;
    int position = 0;
    int endPosition = 0;
    bool onScreen = false; // the picture of `position` is the one shown
    bool atEnd = false;    // the pictures have run out; playing again needs them made anew
    int failure = 0;       // what ended the last pass when the file could not be read again
    bool everPlayed = false;
    QImage shown;

    // The schedule: picture n is due at anchor + n / (rate * speed / 1000).
    bool running = false; // playing, and visible, so time runs
    bool anchored = false;
    Clock::time_point anchor;
    bool inSoundWait = false;
    int generation = 0; // counts files and ends, so that a late event finds out it is stale
    // Where the sound put the schedule's start, at the last pictures (seconds of the clock).
    std::vector<double> soundAnchors;
    int soundCaughtUp = 0;
    std::vector<double> drawCosts; // seconds the last pictures took to draw

    double rate() const { return info.frameRate > 0 ? info.frameRate : 15.0; }
    double tempo() const { return speed / 1000.0; }
    Clock::time_point due(int frame) const { return anchor + seconds(frame / rate() / tempo()); }
    // When to start drawing a picture so that it is on the screen when it is due.
    Clock::time_point drawAt(int frame) const { return due(frame) - seconds(drawLead()); }
    double drawLead() const;
    QSize zoomed() const {
        return QSize(int(std::int64_t(info.width) * zoom / 100),
                     int(std::int64_t(info.height) * zoom / 100));
    }

    void open(const std::string& dosPath);
    void close();
    void play();
    void halt(PlayMode next);
    void seek(int frame);
    void changeSpeed(int next);
    void updateRunning();
    void step();
    void follow(Clock::time_point now);
    void present(VideoPicture picture);
    void finish(const VideoPicture& end);
    void setMode(PlayMode next, bool fromLoop);
    QSize pixelSize() const;
    void resized();
};

// The control's own window: the picture scaled to its size, black until it first plays.
class VideoView : public QWidget {
public:
    explicit VideoView(VideoWindow::Playback& playback) : playback_(playback) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Keys go to the form around it.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        const QImage& image = playback_.shown;
        if (!playback_.everPlayed || image.isNull()) {
            painter.fillRect(event->rect(), Qt::black);
        } else if (image.deviceIndependentSize().toSize() == size()) {
            painter.drawImage(QPoint(0, 0), image);
        } else {
            // Made for the size before a change; the next picture comes at the new one.
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(rect(), image);
        }
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        playback_.resized();
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        playback_.updateRunning();
    }
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        playback_.updateRunning();
    }
    // The pointer's events over the video are the control's own; they do not reach the form.
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }

private:
    VideoWindow::Playback& playback_;
};

VideoWindow::Playback::Playback(VideoWindow& owner, const Machine& machine)
    : Control::Impl(new VideoView(*this)), owner(owner), machine(machine),
      view(static_cast<VideoView*>(widget.data())) {
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [this] { step(); });
    // While a sound plays the event loop stands still; pictures keep coming through this hook.
    soundHook = addSoundWaitHook([this] {
        if (!running) {
            return;
        }
        const std::optional<VideoPicture> next = frames->peek();
        if (next && (!anchored || Clock::now() + wakeEarly >= drawAt(next->frame))) {
            inSoundWait = true;
            step();
            inSoundWait = false;
        }
    });
}

VideoWindow::Playback::~Playback() {
    removeSoundWaitHook(soundHook);
    timer.stop();
    // The threads end before what they report to.
    frames.reset();
    sound.reset();
}

void VideoWindow::Playback::open(const std::string& dosPath) {
    close();
    std::unique_ptr<VideoReader> reader;
    try {
        reader = std::make_unique<VideoReader>(machine, dosPath);
    } catch (const Failure& failure) {
        log::write(log::Category::Media,
                   "{\"event\":\"fail\",\"file\":" + log::jsonString(dosPath) +
                       ",\"code\":" + std::to_string(failure.code()) + "}");
        throw;
    }
    info = reader->info();
    path = reader->path();
    if (!info.audioCodec.empty()) {
        sound = VideoSound::open(reader->hostPath(), soundOutputFactory());
    }
    frames = std::make_unique<VideoFrames>(std::move(reader), [this] {
        QMetaObject::invokeMethod(
            &notifier, [this] { step(); }, Qt::QueuedConnection);
    });
    ++generation;
    mode = PlayMode::Stopped;
    position = 0;
    endPosition = info.frameCount;
    view->resize(zoomed());
    frames->setSize(pixelSize());
    frames->restart(0);

    char rateText[32];
    std::snprintf(rateText, sizeof rateText, "%.3f", info.frameRate);
    log::write(
        log::Category::Media,
        "{\"event\":\"open\",\"file\":" + log::jsonString(path) + ",\"kind\":\"avi\",\"width\":" +
            std::to_string(info.width) + ",\"height\":" + std::to_string(info.height) +
            ",\"frames\":" + std::to_string(info.frameCount) + ",\"rate\":" + rateText +
            ",\"codec\":" + log::jsonString(info.codec) + ",\"audio\":" +
            (info.audioCodec.empty() ? std::string("null") : log::jsonString(info.audioCodec)) +
            "}");
}

void VideoWindow::Playback::close() {
    timer.stop();
    frames.reset();
    sound.reset();
    ++generation;
    path.clear();
    info = VideoInfo{};
    mode = PlayMode::NotReady;
    position = endPosition = 0;
    running = anchored = onScreen = atEnd = everPlayed = false;
    failure = 0;
    shown = QImage();
    view->update();
}

void VideoWindow::Playback::play() {
    if (!frames) {
        throw Failure(code::MediaDeviceNotOpen);
    }
    if (failure != 0) {
        throw Failure(failure); // the file has gone since: nothing can play it again
    }
    if (mode == PlayMode::Playing) {
        return;
    }
    if (atEnd) {
        // From the end nothing is left to play: it ends again at once.
        frames->restart(position);
        atEnd = false;
        onScreen = false;
    }
    everPlayed = true;
    setMode(PlayMode::Playing, false);
    updateRunning();
}

void VideoWindow::Playback::halt(PlayMode next) {
    if (!frames) {
        throw Failure(code::MediaDeviceNotOpen);
    }
    if (mode == next) {
        return;
    }
    setMode(next, false);
    updateRunning();
}

void VideoWindow::Playback::seek(int frame) {
    if (!frames) {
        throw Failure(code::MediaDeviceNotOpen);
    }
    if (failure != 0) {
        throw Failure(failure);
    }
    frame = std::max(0, frame);
    if (endPosition > 0) {
        frame = std::min(frame, endPosition);
    }
    position = frame;
    onScreen = false;
    atEnd = false;
    anchored = false;
    timer.stop();
    if (sound) {
        sound->stop();
    }
    frames->restart(frame);
}

// The picture due next keeps its time; the new speed counts from there.
void VideoWindow::Playback::changeSpeed(int next) {
    if (running && anchored) {
        const Clock::time_point now = Clock::now();
        const double at = std::chrono::duration<double>(now - anchor).count() * tempo();
        speed = next;
        anchor = now - seconds(at / tempo());
        if (sound) {
            sound->play(at, tempo());
        }
        step();
        return;
    }
    speed = next;
}

void VideoWindow::Playback::updateRunning() {
    const bool visible = view->isVisible();
    if (mode == PlayMode::Playing && visible && !running) {
        resized();
        running = true;
        anchored = false;
        step();
    } else if (running && (!visible || mode != PlayMode::Playing)) {
        running = false;
        timer.stop();
        if (sound) {
            sound->stop();
        }
    }
}

// Shows the picture whose time has come, or waits for it.
void VideoWindow::Playback::step() {
    if (!running) {
        return;
    }
    std::optional<VideoPicture> next = frames->peek();
    if (!next) {
        return; // the decoding thread calls again when it has one
    }
    Clock::time_point now = Clock::now();
    if (!anchored) {
        // Time starts with the picture on the screen, or with the next one, shown now.
        const int from = onScreen ? position : next->frame;
        anchor = now - seconds(from / rate() / tempo());
        anchored = true;
        soundAnchors.clear();
        soundCaughtUp = 0;
        if (sound) {
            sound->play(from / rate(), tempo());
        }
    }
    follow(now);
    Clock::time_point at = drawAt(next->frame);
    if (now + wakeEarly < at) {
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(at - wakeEarly - now);
        timer.start(int(std::clamp<long long>(ms.count(), 0, 1 << 30)));
        return;
    }
    if (now - at > seconds(giveUpCatchingUp)) {
        anchor += now - at;
        at = now;
    }
    VideoPicture picture = *frames->take();
    // Pictures whose time has passed already are passed over for the latest one that is due.
    while (!picture.end) {
        const std::optional<VideoPicture> after = frames->peek();
        if (!after || due(after->frame) > now) {
            break;
        }
        frames->recycle(std::move(picture.image));
        picture = *frames->take();
    }
    if (picture.end) {
        std::this_thread::sleep_until(due(picture.frame));
        finish(picture);
        return;
    }
    std::this_thread::sleep_until(drawAt(picture.frame));
    present(std::move(picture));
    if (const std::optional<VideoPicture> following = frames->peek()) {
        now = Clock::now();
        at = drawAt(following->frame);
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(at - wakeEarly - now);
        timer.start(int(std::clamp<long long>(ms.count(), 0, 1 << 30)));
    }
}

double VideoWindow::Playback::drawLead() const {
    if (drawCosts.empty()) {
        return 0;
    }
    std::vector<double> sorted = drawCosts;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2),
                     sorted.end());
    return std::min(sorted[sorted.size() / 2], mostDrawLead);
}

// While the sound track is heard, the pictures keep to it.
void VideoWindow::Playback::follow(Clock::time_point now) {
    if (!sound) {
        return;
    }
    const std::optional<VideoSound::Heard> heard = sound->heard();
    if (!heard || now - heard->at > heardTooLongAgo) {
        return;
    }
    const auto since = [](Clock::time_point t) {
        return std::chrono::duration<double>(t.time_since_epoch()).count();
    };
    const double latest = since(heard->at) - heard->seconds / tempo();
    if (soundAnchors.size() == followOver) {
        soundAnchors.erase(soundAnchors.begin());
    }
    soundAnchors.push_back(latest);
    std::vector<double> sorted = soundAnchors;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2),
                     sorted.end());
    const double apart = sorted[sorted.size() / 2] - since(anchor);
    if (apart > soundFarBehind && soundCaughtUp < soundCatchUps) {
        ++soundCaughtUp;
        soundAnchors.clear();
        sound->play(std::chrono::duration<double>(now - anchor).count() * tempo(), tempo());
        return;
    }
    if (std::abs(apart) > followAtOnce) {
        anchor += seconds(latest - since(anchor));
        soundAnchors.assign(1, latest);
    } else {
        anchor += seconds(std::clamp(apart, -followStep, followStep));
    }
}

void VideoWindow::Playback::present(VideoPicture picture) {
    if (!shown.isNull()) {
        frames->recycle(std::move(shown));
    }
    shown = std::move(picture.image);
    shown.setDevicePixelRatio(view->devicePixelRatioF());
    position = picture.frame;
    onScreen = true;
    const Clock::time_point started = Clock::now();
    view->repaint();
    if (drawCosts.size() == drawCostsKept) {
        drawCosts.erase(drawCosts.begin());
    }
    drawCosts.push_back(std::chrono::duration<double>(Clock::now() - started).count());
    if (log::enabled(log::Category::Frames)) {
        const Clock::time_point now = Clock::now();
        char t[32];
        std::snprintf(t, sizeof t, "%.6f", monotonicSeconds(now));
        std::string line = std::string("{\"t\":") + t + ",\"frame\":" + std::to_string(position) +
                           ",\"file\":" + log::jsonString(path);
        if (sound) {
            if (const auto heard = sound->heard()) {
                char a[32];
                const double s = heard->seconds +
                                 std::chrono::duration<double>(now - heard->at).count() * tempo();
                std::snprintf(a, sizeof a, "%.6f", s);
                line += std::string(",\"audio\":") + a;
            }
        }
        log::write(log::Category::Frames, line + "}");
    }
}

void VideoWindow::Playback::finish(const VideoPicture& end) {
    failure = end.failure;
    position = endPosition = std::max(end.frame, 0);
    onScreen = false;
    atEnd = true;
    running = false;
    timer.stop();
    if (sound) {
        sound->stop();
    }
    setMode(PlayMode::Stopped, true);
}

void VideoWindow::Playback::setMode(PlayMode next, bool fromLoop) {
    mode = next;
    if (!owner.onModeChanged) {
        return;
    }
    const int number = modeNumber(next);
    if (!fromLoop) {
        owner.onModeChanged(number);
        return;
    }
    if (inSoundWait) {
        // No handler runs while a sound plays: the event comes when it has ended.
        QTimer::singleShot(0, &notifier, [this, number, g = generation] {
            if (g == generation && owner.onModeChanged) {
                detail::dispatch([this, number] { owner.onModeChanged(number); });
            }
        });
        return;
    }
    detail::dispatch([this, number] { owner.onModeChanged(number); });
}

// Pictures are made for the screen's own pixels, also where it has more than one to a logical
// pixel.
QSize VideoWindow::Playback::pixelSize() const {
    return (QSizeF(view->size()) * view->devicePixelRatioF()).toSize();
}

void VideoWindow::Playback::resized() {
    if (frames) {
        frames->setSize(pixelSize());
    }
}

VideoWindow::VideoWindow(ControlParent parent, const Rect& place, const Machine& machine)
    : Control(parent, place, std::make_unique<Playback>(*this, machine)) {}

VideoWindow::~VideoWindow() = default;

VideoWindow::Playback& VideoWindow::playback() {
    return static_cast<Playback&>(impl());
}
const VideoWindow::Playback& VideoWindow::playback() const {
    return static_cast<const Playback&>(const_cast<VideoWindow*>(this)->impl());
}

void VideoWindow::setFileName(const std::string& dosPath) {
    try {
        playback().open(dosPath);
    } catch (...) {
        playback().close();
        throw;
    }
}
std::string VideoWindow::FileName() const {
    return playback().path;
}

void VideoWindow::setZoom(int percent) {
    Playback& p = playback();
    p.zoom = checkedNumber(percent, 1, maxZoom);
    if (p.frames) {
        p.view->resize(p.zoomed());
        p.resized();
    }
}
void VideoWindow::setZoom(const std::string& text) {
    setZoom(propertyNumber(text, 1, maxZoom));
}
int VideoWindow::Zoom() const {
    return playback().zoom;
}

void VideoWindow::setSpeed(int speed) {
    playback().changeSpeed(checkedNumber(speed, 1, maxSpeed));
}
void VideoWindow::setSpeed(const std::string& text) {
    setSpeed(propertyNumber(text, 1, maxSpeed));
}
int VideoWindow::Speed() const {
    return playback().speed;
}

void VideoWindow::setCommand(const std::string& command) {
    Playback& p = playback();
    if (!p.frames) {
        throw Failure(code::MediaDeviceNotOpen);
    }
    const std::string c = lowerCased(command);
    if (c == "play") {
        p.play();
    } else if (c == "stop") {
        p.halt(PlayMode::Stopped);
    } else if (c == "pause") {
        p.halt(PlayMode::Paused);
    } else {
        throw Failure(code::MediaFunctionNotSupported);
    }
}

std::string VideoWindow::Mode() const {
    return modeName(playback().mode);
}

int VideoWindow::Position() const {
    return playback().position;
}
void VideoWindow::setPosition(int frame) {
    playback().seek(frame);
}
int VideoWindow::EndPosition() const {
    return playback().endPosition;
}

} // namespace platform

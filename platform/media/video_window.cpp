#include "platform/media/video_window.h"

#include "platform/dos/machine.h"
#include "platform/forms/control_impl.h"
#include "platform/media/frame_clock.h"
#include "platform/media/property_number.h"
#include "platform/media/shm_presenter.h"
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
#include <vector>

namespace platform {

using TimePoint = FrameClock::TimePoint;

namespace {

// The pictures follow the sound. A sound server's word on where it is wavers by tens of
// milliseconds from one report to the next, so the pictures keep to the middle of what it said
// over the last pictures, and take up a difference at most a fifth of a millisecond a picture,
// which no eye sees and which is still a hundred times what a sound card's clock drifts from the
// machine's; only a large one (the sound has just started, the server stalled) at once. The
// sound is never cut to catch up with the pictures: they wait for it.
constexpr std::size_t followOver = 15;
constexpr double followStep = 0.0002;
constexpr double followAtOnce = 0.025;
// At the start the first picture is shown and the next wait until the output tells when the
// sound is heard, this long at most; a sound heard later than this (a server that says it is
// seconds behind, a machine that stalls) is not waited for but followed when it comes.
constexpr double soundStartWait = 0.5;
constexpr double soundMostLate = 5.0;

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

std::string lowerCased(std::string text) {
    for (char& c : text) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

} // namespace

class VideoView;

// The state of one control: the open file, its pictures on the clock and the one on the screen.
struct VideoWindow::Playback : Control::Impl, FrameClock::Pictures {
    Playback(VideoWindow& owner, const Machine& machine);
    ~Playback() override;

    VideoWindow& owner;
    const Machine& machine;
    VideoView* view;
    // Receives the decoding thread's news on this thread; it outlives the thread.
    QObject notifier;
    FrameClock clock;
    std::unique_ptr<ShmPresenter> presenter; // null where pictures go through Qt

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
    VideoPicture inHand; // taken from the pictures made, to be shown
    VideoPicture end;    // where the pictures ended

    // On the clock, picture n is due at anchor + n / (rate * speed / 1000).
    int generation = 0; // counts files and ends, so that a late event finds out it is stale
    // Where the sound put the schedule's start, at the last pictures (seconds of the clock).
    std::vector<double> soundAnchors;
    // While time starts: the picture it starts from, and since when the sound is asked for.
    std::optional<double> startFrom;
    TimePoint startAsked;

    double rate() const { return info.frameRate > 0 ? info.frameRate : 15.0; }
    double tempo() const { return speed / 1000.0; }
    double period() const { return 1.0 / rate() / tempo(); }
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

    // The pictures on the clock.
    std::optional<TimePoint> start(const FrameClock::Due& next) override;
    std::optional<FrameClock::Due> next() override;
    bool take() override;
    void prepare() override;
    void show() override;
    void afterShow() override;
    void ended(long long number) override;
    void halted() override;
    void follow(TimePoint now) override;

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
    // The pointer's events over the video are the control's own; they do not reach the form.
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }

private:
    VideoWindow::Playback& playback_;
};

VideoWindow::Playback::Playback(VideoWindow& owner, const Machine& machine)
    : Control::Impl(new VideoView(*this)), owner(owner), machine(machine),
      view(static_cast<VideoView*>(widget.data())), clock(*view, *this),
      presenter(ShmPresenter::make()) {}

VideoWindow::Playback::~Playback() {
    clock.setPlaying(false);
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
            &notifier, [this] { clock.ready(); }, Qt::QueuedConnection);
    });
    clock.setPeriod(period());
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
    if (presenter) {
        presenter->forget();
    }
    clock.setPlaying(false);
    frames.reset();
    sound.reset();
    ++generation;
    path.clear();
    info = VideoInfo{};
    mode = PlayMode::NotReady;
    position = endPosition = 0;
    onScreen = atEnd = everPlayed = false;
    failure = 0;
    shown = inHand.image = end.image = QImage();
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
    resized();
    clock.setPlaying(true);
}

void VideoWindow::Playback::halt(PlayMode next) {
    if (!frames) {
        throw Failure(code::MediaDeviceNotOpen);
    }
    if (mode == next) {
        return;
    }
    setMode(next, false);
    clock.setPlaying(false);
}

void VideoWindow::Playback::seek(int frame) {
    if (presenter) {
        presenter->forget();
    }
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
    startFrom.reset();
    if (sound) {
        sound->stop();
    }
    frames->restart(frame);
    clock.restart();
}

// The picture due next keeps its time; the new speed counts from there.
void VideoWindow::Playback::changeSpeed(int next) {
    const bool moving = clock.running() && clock.anchored();
    const double at = clock.position(FrameClock::now());
    speed = next;
    if (moving && sound) {
        sound->play(at / rate(), tempo());
    }
    clock.setPeriod(period(), at);
}

// Time starts with the picture on the screen, or with the next one, shown now. With a sound
// track the pictures then wait for it: the next is due when its sound is heard.
std::optional<TimePoint> VideoWindow::Playback::start(const FrameClock::Due& next) {
    const TimePoint now = FrameClock::now();
    const bool withSound = sound && VideoSound::playsAt(tempo());
    if (!startFrom) {
        startFrom = onScreen ? position : double(next.number);
        startAsked = now;
        soundAnchors.clear();
        if (sound) {
            sound->play(*startFrom / rate(), tempo());
        }
        if (withSound && !onScreen && !next.end && take()) {
            show();
        }
    }
    if (withSound) {
        if (const std::optional<VideoSound::Heard> heard = sound->heard()) {
            const TimePoint zero = heard->at - FrameClock::span(heard->seconds / tempo());
            if (zero - clock.anchorFor(*startFrom, now) < FrameClock::span(soundMostLate)) {
                startFrom.reset();
                return zero;
            }
        } else if (now - startAsked < FrameClock::span(soundStartWait)) {
            return std::nullopt;
        }
    }
    const double from = *startFrom;
    startFrom.reset();
    return clock.anchorFor(from, now);
}

std::optional<FrameClock::Due> VideoWindow::Playback::next() {
    const std::optional<VideoPicture> next = frames->peek();
    if (!next) {
        return std::nullopt;
    }
    return FrameClock::Due{next->frame, next->end};
}

bool VideoWindow::Playback::take() {
    if (!inHand.image.isNull()) {
        frames->recycle(std::move(inHand.image));
    }
    VideoPicture picture = *frames->take();
    if (picture.end) {
        end = std::move(picture);
        return false;
    }
    inHand = std::move(picture);
    return true;
}

// The picture is copied to where the presenter puts it, ahead of its time, when it is made at
// the control's own pixels (during a change of size it is drawn scaled, through Qt).
void VideoWindow::Playback::prepare() {
    inHand.image.setDevicePixelRatio(view->devicePixelRatioF());
    if (presenter && !presenter->holds(inHand.frame) && !inHand.image.isNull() &&
        inHand.image.size() == pixelSize()) {
        presenter->prepare(inHand.image, inHand.image.rect(), *view, {}, inHand.frame);
    }
}

// The next picture is copied now, while there is time, if it is made already.
void VideoWindow::Playback::afterShow() {
    if (!presenter) {
        return;
    }
    const std::optional<VideoPicture> next = frames->peek();
    if (next && !next->end && !next->image.isNull() && next->image.size() == pixelSize()) {
        presenter->prepare(next->image, next->image.rect(), *view, {}, next->frame);
    }
}

void VideoWindow::Playback::show() {
    present(std::move(inHand));
    inHand = VideoPicture{};
}

void VideoWindow::Playback::ended(long long) {
    finish(end);
}

void VideoWindow::Playback::halted() {
    startFrom.reset();
    if (sound) {
        sound->stop();
    }
}

// While the sound track is heard, the pictures keep to it.
void VideoWindow::Playback::follow(TimePoint) {
    if (!sound) {
        return;
    }
    const std::optional<VideoSound::Heard> heard = sound->heard();
    if (!heard) {
        return;
    }
    const double anchor = FrameClock::seconds(clock.anchor());
    const double latest = FrameClock::seconds(heard->at) - heard->seconds / tempo();
    if (soundAnchors.size() == followOver) {
        soundAnchors.erase(soundAnchors.begin());
    }
    soundAnchors.push_back(latest);
    std::vector<double> sorted = soundAnchors;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2),
                     sorted.end());
    const double apart = sorted[sorted.size() / 2] - anchor;
    if (std::abs(apart) > followAtOnce && std::abs(apart) < soundMostLate) {
        clock.setAnchor(clock.anchor() + FrameClock::span(latest - anchor));
        soundAnchors.assign(1, latest);
    } else {
        clock.setAnchor(clock.anchor() +
                        FrameClock::span(std::clamp(apart, -followStep, followStep)));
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
    const bool put = presenter && presenter->present(position);
    if (!put) {
        view->repaint();
    }
    if (log::enabled(log::Category::Frames)) {
        const TimePoint now = put ? presenter->handedOver() : FrameClock::now();
        char t[32];
        std::snprintf(t, sizeof t, "%.6f", FrameClock::seconds(now));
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
    if (clock.inSoundWait()) {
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
    if (presenter) {
        presenter->forget();
    }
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

#include "platform/forms/screen_covers.h"

#include "platform/forms/screen_lock.h"
#include "platform/system/log.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace platform::detail {
namespace {

// A black window over one monitor. It takes no focus, so that keys stay with the full-screen
// window, and passes what it gets on to that window.
class Cover : public QWidget {
public:
    // A window of its own, but the full-screen window's child: a modal full-screen window leaves
    // its covers their input.
    Cover(QWidget* owner, QScreen* screen)
        : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                             Qt::Tool | Qt::WindowDoesNotAcceptFocus),
          owner_(owner), screen_(screen) {
        setObjectName("cover");
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
        setMouseTracking(true);
        setAutoFillBackground(true);
        QPalette black = palette();
        black.setColor(QPalette::Window, Qt::black);
        setPalette(black);
        setCursor(owner->cursor());
        detail::lockWindow(this);
        fit();
    }

    QScreen* screen() const { return screen_; }

    void fit() {
        if (windowHandle()) {
            windowHandle()->setScreen(screen_);
        }
        setGeometry(screen_->geometry());
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override { forward(event); }
    void mousePressEvent(QMouseEvent* event) override { forward(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { forward(event); }
    void keyPressEvent(QKeyEvent* event) override { forwardKey(event); }
    void keyReleaseEvent(QKeyEvent* event) override { forwardKey(event); }

private:
    void forward(QMouseEvent* event) {
        if (!owner_) {
            return;
        }
        const QPointF global = event->globalPosition();
        QMouseEvent moved(event->type(), owner_->mapFromGlobal(global), global, event->button(),
                          event->buttons(), event->modifiers());
        QCoreApplication::sendEvent(owner_, &moved);
    }

    void forwardKey(QKeyEvent* event) {
        if (owner_) {
            QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(),
                           event->isAutoRepeat(), event->count());
            QCoreApplication::sendEvent(owner_, &copy);
        }
    }

    QPointer<QWidget> owner_;
    QScreen* screen_;
};

// The covers of one full-screen window.
class CoverSet : public QObject {
public:
    ~CoverSet() override {
        for (const QPointer<Cover>& cover : covers_) {
            delete cover.data();
        }
    }

    CoverSet(QWidget* owner, std::function<void()> refit)
        : owner_(owner), refit_(std::move(refit)) {
        connect(qGuiApp, &QGuiApplication::screenAdded, this, &CoverSet::changed);
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, &CoverSet::changed);
        connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &CoverSet::changed);
        sync();
    }

    int count() const { return int(covers_.size()); }

private:
    void changed() {
        // The full-screen window first, so that the covers go where it is not.
        if (refit_ && owner_) {
            refit_();
        }
        sync();
    }

    // The monitors to cover: every one that shows no part of the primary monitor. A monitor that
    // mirrors the primary one (or overlaps it) shows the full-screen window already.
    std::vector<QScreen*> bare() const {
        std::vector<QScreen*> screens;
        const QScreen* primary = QGuiApplication::primaryScreen();
        if (!primary) {
            return screens;
        }
        for (QScreen* screen : QGuiApplication::screens()) {
            if (screen != primary && !screen->geometry().intersects(primary->geometry()) &&
                !screen->geometry().isEmpty()) {
                screens.push_back(screen);
            }
        }
        return screens;
    }

    void sync() {
        const std::vector<QScreen*> wanted = bare();
        std::erase_if(covers_, [&](const QPointer<Cover>& cover) {
            if (cover && std::find(wanted.begin(), wanted.end(), cover->screen()) != wanted.end()) {
                return false;
            }
            delete cover.data();
            return true;
        });
        for (QScreen* screen : wanted) {
            auto it = std::find_if(covers_.begin(), covers_.end(),
                                   [&](const auto& cover) { return cover->screen() == screen; });
            if (it == covers_.end()) {
                auto* cover = new Cover(owner_, screen);
                connect(screen, &QScreen::geometryChanged, this, &CoverSet::changed);
                cover->show();
                cover->fit();
                covers_.push_back(cover);
            } else {
                (*it)->fit();
            }
        }
        log::write(log::Category::Form, "{\"event\":\"covers\",\"form\":" +
                                            log::jsonString(owner_->objectName().toStdString()) +
                                            ",\"count\":" + std::to_string(covers_.size()) + "}");
    }

    QPointer<QWidget> owner_;
    std::function<void()> refit_;
    // Qt's children of the full-screen window, so that they also go with it.
    std::vector<QPointer<Cover>> covers_;
};

std::map<QWidget*, std::unique_ptr<CoverSet>>& sets() {
    static auto* instance = new std::map<QWidget*, std::unique_ptr<CoverSet>>;
    return *instance;
}

} // namespace

void coversShown(QWidget* fullScreen, std::function<void()> refit) {
    if (!qGuiApp || sets().count(fullScreen)) {
        return;
    }
    sets()[fullScreen] = std::make_unique<CoverSet>(fullScreen, std::move(refit));
}

void coversHidden(QWidget* fullScreen) {
    sets().erase(fullScreen);
}

int coverCount() {
    int n = 0;
    for (const auto& [widget, set] : sets()) {
        n += set->count();
    }
    return n;
}

} // namespace platform::detail

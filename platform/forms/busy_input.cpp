#include "platform/forms/busy_input.h"

#include "platform/system/log.h"
#include "platform/system/runtime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace platform {

namespace {

bool isPress(const QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

// Drops every press on its way to a window or a control while it is installed: from the end of
// the work until the input that waited meanwhile has been taken from the queue.
class PressDropper : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (!isPress(event)) {
            return false;
        }
        // A key reaches the window and then its control: count it once.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress) {
            ++dropped;
        }
        return true;
    }
    int waiting = 0; // works whose input has not been taken yet
    int dropped = 0;
};

QPointer<PressDropper>& dropper() {
    static QPointer<PressDropper> d;
    return d;
}

// The input that came in during the work is in the queue now, or reaches it from the X server
// within the next passes: take it while the dropper is in place.
void takeWaitingInput(qint64 busyMs) {
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    PressDropper* d = dropper();
    if (!d || --d->waiting > 0) {
        return;
    }
    const int dropped = d->dropped;
    qApp->removeEventFilter(d);
    delete d;
    log::write(log::Category::Form, "{\"event\":\"busy\",\"ms\":" + std::to_string(busyMs) +
                                        ",\"dropped\":" + std::to_string(dropped) + "}");
    if (dropped > 0) {
        Beep(); // the user knows to type again
    }
}

} // namespace

void DropInputDuring(const std::function<void()>& work) {
    QElapsedTimer busy;
    busy.start();
    struct Afterwards {
        QElapsedTimer& busy;
        ~Afterwards() {
            if (!qApp) {
                return;
            }
            if (!dropper()) {
                dropper() = new PressDropper;
                qApp->installEventFilter(dropper());
            }
            ++dropper()->waiting;
            // Taken once the handler that asked for the work has returned to the event loop
            // (or a message box it opens has started its own).
            QTimer::singleShot(0, qApp, [ms = busy.elapsed()] { takeWaitingInput(ms); });
        }
    } afterwards{busy};
    work();
}

} // namespace platform

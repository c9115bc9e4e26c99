/*
 * Plays the user, the clock and the log for tests of the forms code, and reads back what the
 * widgets show. The recorders, the clock and the command line override put themselves into
 * process-wide hooks when constructed and clear or restore them when destroyed, so each works for
 * its own lifetime. Input helpers find the Qt widget behind a form or control and mostly deliver
 * events before they return; post and typeAhead queue theirs for the event loop instead. The
 * message box and chooser helpers act on the active modal widget, so they have to run while that
 * dialog's own loop is running, for which post is the usual way in.
 */
#include "platform/forms/test_face.h"

#include "platform/forms/control_impl.h"
#include "platform/forms/form.h"
#include "platform/forms/form_impl.h"
#include "platform/forms/input_hold.h"
#include "platform/forms/label_impl.h"
#include "platform/forms/text_box.h"
#include "platform/system/runtime_internal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QImage>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

namespace platform::test {

MessageBoxRecorder::MessageBoxRecorder() {
    // There is one hook, and it keeps this object's address: a later recorder takes the place of
    // an earlier one, and the destructor has to clear the hook before the address goes stale.
    detail::seams().msgBox = [this](const std::string& title, MsgBoxIcon icon,
                                    const std::string& text) {
        // Stored before onBox runs, so a callback that asks for texts() already finds this box in
        // it. The last field stays empty here.
        boxes_.push_back({title, icon, text, {}});
        if (onBox) {
            onBox(boxes_.back());
        }
    };
}

MessageBoxRecorder::~MessageBoxRecorder() {
    detail::seams().msgBox = nullptr;
}

std::vector<std::string> MessageBoxRecorder::texts() const {
    std::vector<std::string> out;
    for (const auto& box : boxes_) {
        out.push_back(box.text);
    }
    return out;
}

// Virtual time for timers: nothing fires by itself, ticks run only inside advance(). Times are in
// seconds counted from the clock's creation, intervals in milliseconds, and a timer is known by
// its address.
struct TestClock::Scheduler : detail::SteadyScheduler {
    struct Entry {
        int intervalMs;
        double due;
        std::function<void()> tick;
    };
    double startOfDay = 0; // seconds since midnight when the clock was made
    double elapsed = 0;    // seconds
    double stepPerDoEvents = 0;
    // Set while advance() runs ticks, so that a DoEvents made from inside a tick can be told from
    // one made outside.
    bool advancing = false;
    std::map<void*, Entry> timers;

    void start(void* timer, int intervalMs, std::function<void()> tick) override {
        // Starting a timer that already runs replaces its entry, so its period counts from now:
        // 250 ms started at 2.0 is due at 2.25.
        timers[timer] = Entry{intervalMs, elapsed + intervalMs / 1000.0, std::move(tick)};
    }
    void stop(void* timer) override { timers.erase(timer); }
    double steadyNow() const override { return elapsed; }
    // Moves the clock without running ticks; timers passed over stay due and fire in the next
    // advance(). A moment already past leaves the clock where it is, as it must not run backwards.
    void steadySleepUntil(double seconds) override { elapsed = std::max(elapsed, seconds); }

    // Runs the earliest due timer again and again until none is due by the target, setting the
    // clock to each due time first. From 0, advance(0.3) with timers of 100 ms and 250 ms ticks at
    // 0.1, 0.2, 0.25 and 0.3.
    void advance(double seconds) {
        const double target = elapsed + seconds;
        // A tick may call advance() itself; only the outermost call may clear the flag, or the
        // rest of the outer loop would look idle.
        const bool outer = !advancing;
        advancing = true;
        // A failure ends the loop it happened in before any later tick, as it does on real time.
        while (!detail::failurePending()) {
            auto next = timers.end();
            for (auto it = timers.begin(); it != timers.end(); ++it) {
                // The small slack absorbs rounding: three steps of 0.1 add up to slightly more
                // than 0.3, and without it the tick due at 0.3 would be missed.
                if (it->second.due <= target + 1e-9 &&
                    (next == timers.end() || it->second.due < next->second.due)) {
                    next = it;
                }
            }
            if (next == timers.end()) {
                break;
            }
            // A sleep or a DoEvents within a tick may have carried the clock past this due time
            // already, hence the larger of the two.
            elapsed = std::max(elapsed, next->second.due);
            // Set before the tick runs, so that the tick can still stop or restart its own timer.
            // Counting from the present moment folds missed periods into one: a 100 ms timer due
            // at 0.1 but reached at 0.35 ticks once and is next due at 0.45.
            next->second.due = elapsed + next->second.intervalMs / 1000.0;
            // A copy, because a tick that stops its timer erases the entry and would destroy the
            // function while it is running.
            std::function<void()> tick = next->second.tick;
            tick();
            // Whatever the tick posted, repaints included, is handled before the next tick, as an
            // event loop would do between two timer events.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        // Reached after a pending failure too, so the clock stands at the target or later even
        // when ticks were left unrun.
        elapsed = std::max(elapsed, target);
        if (outer) {
            advancing = false;
        }
    }

    // Wraps at midnight: a clock made at 86390 reads 10 after 20 seconds.
    float timeOfDay() const { return static_cast<float>(std::fmod(startOfDay + elapsed, 86400.0)); }
};

// From here on timers register with this scheduler and the time of day comes from it. Frame clocks
// are left alone until driveFrameClocks() is called.
TestClock::TestClock(float timeOfDay) : scheduler_(std::make_unique<Scheduler>()) {
    scheduler_->startOfDay = timeOfDay;
    detail::timerScheduler() = scheduler_.get();
    detail::seams().clock = [s = scheduler_.get()] { return s->timeOfDay(); };
}

TestClock::~TestClock() {
    // All these hooks point into the scheduler, which is freed right after this body, so none may
    // outlive it.
    detail::timerScheduler() = nullptr;
    // The frame scheduler is set only on request and may belong to something else, so it is
    // cleared only if it is this one.
    if (detail::frameScheduler() == scheduler_.get()) {
        detail::frameScheduler() = nullptr;
    }
    detail::seams().clock = nullptr;
    detail::seams().eachDoEvents = nullptr;
}

float TestClock::TimeOfDay() const {
    return scheduler_->timeOfDay();
}

void TestClock::advance(double seconds) {
    scheduler_->advance(seconds);
}

void TestClock::driveFrameClocks() {
    detail::frameScheduler() = scheduler_.get();
}

// Lets a loop that polls the clock between DoEvents calls come to its end: with a step of 0.1, a
// wait of one second takes about ten calls.
void TestClock::advanceOnEachDoEvents(double step) {
    scheduler_->stepPerDoEvents = step;
    detail::seams().eachDoEvents = [s = scheduler_.get()] {
        if (!s->advancing) {
            s->advance(s->stepPerDoEvents);
        } else {
            // Within a tick only the clock moves. Running timers here would nest one tick in
            // another; the advance() under way picks up whatever has become due.
            s->elapsed += s->stepPerDoEvents;
        }
    };
}

namespace {

// Shared by all recorders, since Qt has one message handler per process. The keys of the map are
// also the list of categories to be switched on.
struct LogCapture {
    std::map<std::string, std::vector<std::string>> lines;
    QtMessageHandler previous = nullptr;
    int users = 0;
};

LogCapture& capture() {
    static LogCapture c;
    return c;
}

// A message of a recorded category is kept and goes no further; anything else passes on to the
// handler that was installed before.
void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    LogCapture& c = capture();
    const std::string category = context.category ? context.category : "";
    if (auto it = c.lines.find(category); it != c.lines.end()) {
        it->second.push_back(message.toStdString());
        return;
    }
    if (c.previous) {
        c.previous(type, context, message);
    }
}

// Setting filter rules replaces the earlier ones set this way, so they are built afresh from every
// recorded category; recording "a" and "b" gives the two lines "a=true" and "b=true". With no
// category left the rules become empty.
void applyRules() {
    QString rules;
    for (const auto& [category, lines] : capture().lines) {
        rules += QString::fromStdString(category) + "=true\n";
    }
    QLoggingCategory::setFilterRules(rules);
}

} // namespace

LogRecorder::LogRecorder(std::string category) : category_(std::move(category)) {
    LogCapture& c = capture();
    // Creates the entry before the rules are built from the keys. Recorders of the same category
    // share one list, so a second one empties what the first had gathered.
    c.lines[category_].clear();
    // Only the first recorder installs the handler; a second installation would save
    // captureMessage as its own predecessor and make it call itself without end.
    if (c.users++ == 0) {
        c.previous = qInstallMessageHandler(captureMessage);
    }
    applyRules();
}

LogRecorder::~LogRecorder() {
    LogCapture& c = capture();
    // Erased before the rules are rebuilt, so that this category drops out of them.
    c.lines.erase(category_);
    applyRules();
    if (--c.users == 0) {
        qInstallMessageHandler(c.previous);
    }
}

// The reference is to the live list: it grows as messages arrive and ends with the recorder.
const std::vector<std::string>& LogRecorder::lines() const {
    return capture().lines[category_];
}

// Reads the real message box on the screen, unlike MessageBoxRecorder, which is told of boxes
// through the hook. Nothing is returned unless the active modal widget is a visible message box.
std::optional<RecordedBox> shownMessageBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) {
        return std::nullopt;
    }
    RecordedBox shown;
    shown.title = box->windowTitle().toStdString();
    shown.text = box->text().toStdString();
    // Icons other than warning and critical, such as information, are reported as None.
    shown.icon = box->icon() == QMessageBox::Warning    ? MsgBoxIcon::Exclamation
                 : box->icon() == QMessageBox::Critical ? MsgBoxIcon::Stop
                                                        : MsgBoxIcon::None;
    // The owner is found through the native windows: the box's transient parent is matched against
    // the top-level widgets, and that widget's object name is reported. The name stays empty when
    // there is no such parent.
    const QWindow* owner = box->windowHandle() ? box->windowHandle()->transientParent() : nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (owner && window->windowHandle() == owner) {
            shown.owner = window->objectName().toStdString();
        }
    }
    return shown;
}

void pressMessageBoxOk() {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            ok->click();
        }
    }
}

namespace {

QDialog* openChooser() {
    QWidget* modal = QApplication::activeModalWidget();
    if (qobject_cast<QFontDialog*>(modal) || qobject_cast<QColorDialog*>(modal)) {
        return static_cast<QDialog*>(modal);
    }
    return nullptr;
}

// Keeps events running until a chooser is up, so it may be called slightly before the dialog
// opens; null if the wait runs out.
QDialog* awaitChooser() {
    QDialog* chooser = nullptr;
    waitUntil([&] { return (chooser = openChooser()) != nullptr; });
    return chooser;
}

void pressOk(QDialog* chooser) {
    if (auto* buttons = chooser->findChild<QDialogButtonBox*>()) {
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) {
            ok->click();
        }
    }
}

// The font chooser's lists, in the order it made them: families, styles, sizes.
QList<QListView*> fontLists(QDialog* chooser) {
    return chooser->findChildren<QListView*>();
}

} // namespace

std::optional<ShownChooser> shownChooser() {
    QDialog* chooser = openChooser();
    if (!chooser || !chooser->isVisible()) {
        return std::nullopt;
    }
    ShownChooser shown;
    // The colour chooser has no lists to report, so the remaining fields keep their defaults.
    if (qobject_cast<QColorDialog*>(chooser)) {
        shown.kind = ShownChooser::Kind::Color;
        return shown;
    }
    const QList<QListView*> lists = fontLists(chooser);
    if (!lists.isEmpty()) {
        const QAbstractItemModel* model = lists.front()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            shown.families.push_back(model->index(row, 0).data().toString().toStdString());
        }
    }
    // Asked relative to the chooser, so a list hidden on purpose does not count. With the styles
    // hidden two lists remain, which is why more than two means styles are offered.
    const auto shownLists = std::count_if(
        lists.begin(), lists.end(), [&](QListView* list) { return list->isVisibleTo(chooser); });
    shown.styles = shownLists > 2; // families, styles, sizes
    // The effects are recognised by a shown group box that holds a check box, since the dialog
    // offers no query for them.
    for (QGroupBox* box : chooser->findChildren<QGroupBox*>()) {
        shown.effects =
            shown.effects || (box->findChild<QCheckBox*>() && box->isVisibleTo(chooser));
    }
    return shown;
}

// Works the dialog as a user would: clicks the family, types the size, presses Ok. Returns false
// if no chooser came up or the family is not listed.
bool chooseFont(const std::string& family, int points) {
    QDialog* chooser = awaitChooser();
    if (!chooser) {
        return false;
    }
    const QList<QListView*> lists = fontLists(chooser);
    QListView* families = lists.isEmpty() ? nullptr : lists.front();
    QModelIndex row;
    for (int i = 0; families && i < families->model()->rowCount(); ++i) {
        const QModelIndex at = families->model()->index(i, 0);
        if (at.data().toString() == QString::fromStdString(family)) {
            row = at;
        }
    }
    if (!row.isValid()) {
        // Closes the chooser even on failure; otherwise its modal loop would go on and the code
        // that opened it would never return.
        QTest::keyClick(chooser, Qt::Key_Escape);
        return false;
    }
    // The row has to be scrolled into view first, because the click goes to its position within
    // the viewport.
    families->scrollTo(row);
    QTest::mouseClick(families->viewport(), Qt::LeftButton, Qt::NoModifier,
                      families->visualRect(row).center());
    for (QLineEdit* edit : chooser->findChildren<QLineEdit*>()) {
        // The size field is told from the other edits by its integer validator. Selecting its text
        // first makes the typed number replace the old size instead of adding to it.
        if (qobject_cast<const QIntValidator*>(edit->validator())) {
            edit->setFocus(Qt::OtherFocusReason);
            edit->selectAll();
            QTest::keyClicks(edit, QString::number(points));
        }
    }
    pressOk(chooser);
    return true;
}

// Does nothing to a font chooser, which then stays open. The colour is 0xRRGGBB; a higher byte is
// ignored.
void chooseColor(std::uint32_t rgb) {
    if (auto* chooser = qobject_cast<QColorDialog*>(awaitChooser())) {
        chooser->setCurrentColor(QColor::fromRgb(rgb));
        pressOk(chooser);
    }
}

void cancelChooser() {
    if (QDialog* chooser = awaitChooser()) {
        QTest::keyClick(chooser, Qt::Key_Escape);
    }
}

CommandLineOverride::CommandLineOverride(std::string text) {
    detail::seams().commandLine = std::move(text);
}

CommandLineOverride::~CommandLineOverride() {
    detail::seams().commandLine.reset();
}

// Runs at the next pass of the event loop, even if that loop belongs to a modal dialog opened in
// the meantime. Post the answer first, then make the call that blocks on the dialog.
void post(std::function<void()> function) {
    QTimer::singleShot(0, qApp, std::move(function));
}

// Measures real time, not a TestClock's. The condition is tested before the deadline, so one that
// already holds succeeds even with a timeout of 0, and one met during the last pass still counts.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

namespace {

// The innermost child at a point in form coordinates, or the form's window where no child lies.
QWidget* target(Form& form, int x, int y) {
    QWidget* window = form.impl().widget.get();
    QWidget* child = window->childAt(x, y);
    return child ? child : window;
}

Qt::KeyboardModifiers modifiers(int state) {
    Qt::KeyboardModifiers m;
    if (state & shift::Shift)
        m |= Qt::ShiftModifier;
    if (state & shift::Ctrl)
        m |= Qt::ControlModifier;
    if (state & shift::Alt)
        m |= Qt::AltModifier;
    return m;
}

QWidget* keyTarget(Form& form) {
    QWidget* window = form.impl().widget.get();
    // The child that has the focus within this window, which is known even when the window is not
    // the active one.
    QWidget* focus = window->focusWidget();
    return focus ? focus : window;
}

// Sends press and release directly, with the text a keyboard would give, since edits insert the
// text and not the key.
void sendKey(QWidget* to, int keyCode, int shiftState) {
    const auto k = Qt::Key(qtKeyForCode(keyCode));
    QString text;
    if (k >= Qt::Key_A && k <= Qt::Key_Z) {
        // Letter codes are those of capitals, and adding 32 gives the small letter: 65 is "a", or
        // "A" with Shift.
        text = QChar(shiftState & shift::Shift ? char(keyCode) : char(keyCode + 32));
    } else if ((k >= Qt::Key_0 && k <= Qt::Key_9) || k == Qt::Key_Space) {
        text = QChar(char(keyCode));
    } else if (k == Qt::Key_Return) {
        text = "\r";
    } else if (k == Qt::Key_Escape) {
        text = QChar(27);
    } else if (k == Qt::Key_Backspace) {
        text = QChar(8);
    }
    // To the focus widget; the application passes it up while it is ignored.
    QKeyEvent press(QEvent::KeyPress, k, modifiers(shiftState), text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, k, modifiers(shiftState), text);
    QApplication::sendEvent(to, &release);
}

} // namespace

void pressKey(Form& form, int keyCode, int shiftState) {
    sendKey(keyTarget(form), keyCode, shiftState);
}

void typeText(Form& form, const std::string& text) {
    QTest::keyClicks(keyTarget(form), QString::fromStdString(text));
}

void moveMouse(Form& form, int x, int y) {
    QWidget* w = target(form, x, y);
    // The point is given in form coordinates but the event needs the child's own: for a child at
    // (40, 30), the point (50, 35) becomes (10, 5).
    const QPoint local = w->mapFrom(form.impl().widget.get(), QPoint(x, y));
    const QPoint global = w->mapToGlobal(local);
    // No button is held, so this is a plain hover move. The real pointer stays where it is, and
    // pointerPosition() does not change.
    QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(global), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

void click(Form& form, int x, int y) {
    QWidget* w = target(form, x, y);
    const QPoint local = w->mapFrom(form.impl().widget.get(), QPoint(x, y));
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, local);
}

void click(Control& control) {
    QWidget* w = control.impl().widget;
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

void typeText(Control& control, const std::string& text) {
    QWidget* w = control.impl().widget;
    w->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(w, QString::fromStdString(text));
}

void pressKey(Control& control, int keyCode, int shiftState) {
    QWidget* w = control.impl().widget;
    w->setFocus(Qt::OtherFocusReason);
    sendKey(w, keyCode, shiftState);
}

void moveMouse(Control& control, int x, int y) {
    QWidget* w = control.impl().widget;
    QPoint local(x, y);
    // As the pointer does: a window that lets it through leaves the move to what is beneath.
    while (w->testAttribute(Qt::WA_TransparentForMouseEvents) && w->parentWidget()) {
        local = w->mapToParent(local);
        w = w->parentWidget();
    }
    QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(w->mapToGlobal(local)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// Null as well when the modal window is a message box or chooser, because those are not
// FormWidgets.
Form* modalForm() {
    auto* window = dynamic_cast<FormWidget*>(QApplication::activeModalWidget());
    return window ? &window->form() : nullptr;
}

void pressAccessKey(Form& form, char letter) {
    // Qt's codes for letter keys equal the ASCII capitals, so "s" has to become "S" before the
    // cast.
    const char upper = char(std::toupper(static_cast<unsigned char>(letter)));
    QTest::keyClick(form.impl().widget.get(), Qt::Key(upper), Qt::AltModifier);
}

// Queues keys at the native window, as if typed while the program was busy; they are handled in
// order once events run. A form that has no native window yet gets nothing.
void typeAhead(Form& form, const std::string& text) {
    QWindow* window = form.impl().widget->windowHandle();
    if (!window) {
        return;
    }
    for (const char c : text) {
        const char upper = char(std::toupper(static_cast<unsigned char>(c)));
        const auto k = Qt::Key(qtKeyForCode(upper));
        const QString typed(QChar::fromLatin1(c));
        // The queue owns a posted event and deletes it after delivery, so each one is allocated
        // and not freed here.
        QCoreApplication::postEvent(window,
                                    new QKeyEvent(QEvent::KeyPress, k, Qt::NoModifier, typed));
        QCoreApplication::postEvent(window,
                                    new QKeyEvent(QEvent::KeyRelease, k, Qt::NoModifier, typed));
    }
}

// The text as displayed: a password field gives its mask characters, not what was typed. Empty if
// the box is not backed by a QLineEdit.
std::string shownText(const TextBox& box) {
    auto* edit = qobject_cast<QLineEdit*>(const_cast<TextBox&>(box).impl().widget.data());
    return edit ? edit->displayText().toStdString() : std::string();
}

void doubleClick(Control& control) {
    QWidget* w = control.impl().widget;
    const QPoint at = w->rect().center();
    // A real double click starts with an ordinary click, so the control gets that one first.
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, at);
}

// Clicks the native window at the control's centre and leaves it to Qt to find the receiver, so a
// widget lying over the control, or a modal window, takes or blocks the click. The form must have
// been shown, or there is no native window.
void clickThroughWindow(Control& control) {
    QWidget* w = control.impl().widget;
    QWidget* top = w->window();
    const QPoint at = w->mapTo(top, w->rect().center());
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}

namespace {

QListWidget* rowsOf(Control& list) {
    return qobject_cast<QListWidget*>(list.impl().widget.data());
}

QPoint rowCentre(QListWidget* rows, int row) {
    QListWidgetItem* item = rows->item(row);
    if (!item) {
        // A row that does not exist gives a point outside the viewport, so the click lands on no
        // row.
        return QPoint(-1, -1);
    }
    rows->scrollToItem(item);
    return rows->visualItemRect(item).center();
}

} // namespace

std::vector<std::string> shownRows(Control& list) {
    std::vector<std::string> out;
    if (QListWidget* rows = rowsOf(list)) {
        for (int i = 0; i < rows->count(); ++i) {
            out.push_back(rows->item(i)->text().toStdString());
        }
    } else if (auto* box = qobject_cast<QComboBox*>(list.impl().widget.data())) {
        for (int i = 0; i < box->count(); ++i) {
            out.push_back(box->itemText(i).toStdString());
        }
    }
    return out;
}

void clickRow(Control& list, int row) {
    QListWidget* rows = rowsOf(list);
    // To the viewport, since that is the widget in which the rows lie and which receives their
    // mouse events.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(rows, row));
}

void doubleClickRow(Control& list, int row) {
    QListWidget* rows = rowsOf(list);
    const QPoint at = rowCentre(rows, row);
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Picks with the keyboard, so each entry passed on the way becomes current in turn. From 1 to 3
// takes two Downs; from 4 to 2 takes Home and then two Downs.
void pickEntry(Control& dropDown, int index) {
    auto* box = qobject_cast<QComboBox*>(dropDown.impl().widget.data());
    box->setFocus(Qt::OtherFocusReason);
    int at = box->currentIndex();
    if (at < 0 || at > index) {
        QTest::keyClick(box, Qt::Key_Home);
        at = 0;
        if (index == 0) {
            return;
        }
    }
    for (; at < index; ++at) {
        QTest::keyClick(box, Qt::Key_Down);
    }
}

namespace {

// Asks the style where a part of the bar lies. The option is filled by hand because the bar's own
// method for it is protected, and it has to match the bar's present range and position for the
// thumb to come out right.
QRect scrollPartRect(QScrollBar* bar, QStyle::SubControl part) {
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.subControls = QStyle::SC_All;
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

} // namespace

void clickScrollBar(Control& control, ScrollPart part) {
    auto* bar = qobject_cast<QScrollBar*>(control.impl().widget.data());
    const QStyle::SubControl sub = part == ScrollPart::LeftArrow    ? QStyle::SC_ScrollBarSubLine
                                   : part == ScrollPart::RightArrow ? QStyle::SC_ScrollBarAddLine
                                   : part == ScrollPart::TrackLeft  ? QStyle::SC_ScrollBarSubPage
                                                                    : QStyle::SC_ScrollBarAddPage;
    const QPoint at = scrollPartRect(bar, sub).center();
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, at);
}

// For horizontal bars. With a groove starting at 16 and 168 wide, a thumb 40 wide and a range of 0
// to 100, value 50 puts the thumb's left edge at 16 + 128 * 50 / 100 = 80, so the drag ends at x =
// 100.
void dragScrollThumb(Control& control, int value) {
    auto* bar = qobject_cast<QScrollBar*>(control.impl().widget.data());
    const QRect thumb = scrollPartRect(bar, QStyle::SC_ScrollBarSlider);
    const QRect groove = scrollPartRect(bar, QStyle::SC_ScrollBarGroove);
    const int span = groove.width() - thumb.width();
    // At least 1, so that a bar whose minimum equals its maximum does not divide by zero.
    const int range = std::max(1, bar->maximum() - bar->minimum());
    const int left = groove.left() + span * (value - bar->minimum()) / range;
    const QPoint from = thumb.center();
    const QPoint to(left + thumb.width() / 2, from.y());
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, from);
    // Four even moves, so the bar sees a drag and not a jump: from x = 36 to 100 they go to 52,
    // 68, 84 and 100. Each reports the left button as held, without which the bar would not drag.
    for (int step = 1; step <= 4; ++step) {
        const QPoint at = from + (to - from) * step / 4;
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(bar->mapToGlobal(at)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
    }
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, to);
}

// Renders the form off screen, so windows lying over it do not matter. A point that yields no
// image gives 0, the same as black.
std::uint32_t pixelAt(Form& form, int x, int y) {
    const QImage image = form.impl().widget->grab(QRect(x, y, 1, 1)).toImage();
    return image.isNull() ? 0 : image.pixel(0, 0) & 0xFFFFFFu;
}

int pixelCount(Control& control, std::uint32_t rgb) {
    // This format has 32 bits per pixel, which is what lets the scan lines be read as QRgb; the
    // unused top byte is masked off before comparing.
    const QImage image =
        control.impl().widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            count += (row[x] & 0xFFFFFFu) == rgb ? 1 : 0;
        }
    }
    return count;
}

DrawnPixels drawnPixels(Control& control) {
    const QImage image =
        control.impl().widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    DrawnPixels drawn{image.width(), image.height(), {}};
    // Row by row from the top left, so the pixel (x, y) is at y * width + x: with a width of 20,
    // (3, 2) is at 43.
    drawn.pixels.reserve(std::size_t(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            drawn.pixels.push_back(row[x] & 0xFFFFFFu);
        }
    }
    return drawn;
}

WindowFrame windowFrame(Form& form) {
    const QWidget& w = *form.impl().widget;
    const Qt::WindowFlags flags = w.windowFlags();
    // The last value says whether the form can be resized: a fixed size shows as equal minimum and
    // maximum.
    return {bool(flags & Qt::WindowSystemMenuHint), bool(flags & Qt::WindowCloseButtonHint),
            bool(flags & Qt::WindowMinimizeButtonHint), bool(flags & Qt::WindowMaximizeButtonHint),
            w.minimumSize() != w.maximumSize()};
}

// Null unless the form is a visible dialog whose transient parent is another form's window.
Form* ownerOf(Form& form) {
    const QWidget& w = *form.impl().widget;
    const QWindow* owner = w.windowHandle() ? w.windowHandle()->transientParent() : nullptr;
    if (!w.isVisible() || w.windowType() != Qt::Dialog || !owner) {
        return nullptr;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* other = dynamic_cast<FormWidget*>(window);
            other && window->windowHandle() == owner) {
            return &other->form();
        }
    }
    return nullptr;
}

std::vector<std::uint32_t> controlPixels(Control& control) {
    const QImage image =
        control.impl().widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::vector<std::uint32_t> pixels;
    pixels.reserve(std::size_t(image.width()) * std::size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            pixels.push_back(row[x] & 0xFFFFFFu);
        }
    }
    return pixels;
}

LabelText labelText(Label& label) {
    const auto* w = static_cast<const QLabel*>(label.impl().widget.data());
    const QRect room = detail::labelTextRoom(label);
    // Word wrap is not part of the alignment and has to be added, or the text would be measured as
    // unwrapped. A needed height above the room's height means the text does not fit.
    const int flags = int(w->alignment()) | (w->wordWrap() ? int(Qt::TextWordWrap) : 0);
    const QRectF needed = QFontMetricsF(w->font(), w).boundingRect(QRectF(room), flags, w->text());
    return {room.left(), room.top(), room.width(), room.height(), needed.height()};
}

InputHoldState inputHold() {
    const detail::HoldState state = detail::holdState();
    return {state.held, state.window};
}

Point pointerPosition() {
    const QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}

Point screenSize() {
    return {ScreenWidthTwips() / TwipsPerPixel, ScreenHeightTwips() / TwipsPerPixel};
}

} // namespace platform::test

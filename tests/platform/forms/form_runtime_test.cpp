/*
 * Checks the life of a form, its timers, input, geometry, frame and owner, and also message boxes,
 * the claim of a single instance and the command line. The form and timer tests share one form
 * that logs its events, counts ticks and unloads or fails at a chosen tick. ShowModal and MsgBox
 * do not return while their window is open, so whatever must happen meanwhile is posted
 * beforehand. Time is a test clock moved by hand, except in the test of a busy handler, which runs
 * in real time.
 */
#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/test_face.h"
#include "platform/forms/timer.h"
#include "platform/system/failure.h"
#include "platform/system/runtime.h"
#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::test::TestClock;

// A window with one timer that unloads it, or fails, at a given tick.
class frmTicking : public platform::Form {
public:
    frmTicking() : Form("frmTicking") {
        Timer1.onTimer = [this] { Timer1_Timer(); };
    }
    // From this tick on, each tick asks for an unload; tests that need the form to stay set it to
    // 1000.
    int unloadAt = 3;
    // The one tick that throws; empty means that none does.
    std::optional<int> failAt;
    // Refuses a single unload, then clears itself so that the next one succeeds.
    bool cancelUnload = false;
    int ticks = 0;
    std::vector<std::string> events;
    platform::Timer Timer1{*this};

private:
    void Form_Load() override {
        events.push_back("load");
        // The interval is set on loading, so a form that was never loaded has no running timer.
        Timer1.setInterval(100);
    }
    void Form_Unload(int& cancel) override {
        events.push_back("unload");
        if (cancelUnload) {
            // A value other than zero keeps the form loaded.
            cancel = 1;
            cancelUnload = false;
        }
    }
    void Form_KeyDown(int& keyCode, int shift) override {
        events.push_back("keydown " + std::to_string(keyCode) + " " + std::to_string(shift));
    }
    void Form_KeyPress(int& keyAscii) override {
        events.push_back("keypress " + std::to_string(keyAscii));
    }
    void Form_MouseMove(int, int, float x, float y) override {
        events.push_back("move " + std::to_string(int(x)) + " " + std::to_string(int(y)));
    }
    void Timer1_Timer() {
        ++ticks;
        // Checked before the unload, so a tick chosen for both throws and leaves the form loaded.
        if (failAt && ticks == *failAt) {
            throw platform::Failure(321);
        }
        // At or past the tick, not just at it: after a refused unload the next tick tries again.
        if (ticks >= unloadAt) {
            Unload();
        }
    }
};

TEST(Form, AModalShowRunsTimersUntilTheFormUnloads) {
    TestClock clock;
    platform::test::LogRecorder log("ssnuvok.form");
    frmTicking form;
    form.cancelUnload = true; // the first unload is refused
    // One second holds ten intervals of 100 ms, but the form is gone after the fourth tick: the
    // third is refused, the fourth unloads.
    platform::test::post([&] { clock.advance(1.0); });
    form.ShowModal();
    EXPECT_EQ(form.ticks, 4);
    EXPECT_EQ(form.events, (std::vector<std::string>{"load", "unload", "unload"}));
    EXPECT_FALSE(form.IsLoaded());
    EXPECT_FALSE(form.Visible());
    // The refused unload reaches the handler but not the log, which has just the one that took
    // effect.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{R"({"event":"show","form":"frmTicking"})",
                                                     R"({"event":"unload","form":"frmTicking"})"}));
    clock.advance(1.0);
    EXPECT_EQ(form.ticks, 4) << "an unloaded form's timer is still";
}

TEST(Form, AFailureInAHandlerComesOutOfTheModalShow) {
    TestClock clock;
    frmTicking form;
    // Before unloadAt, which is 3, so it is the failure and not an unload that ends ShowModal.
    form.failAt = 2;
    platform::test::post([&] { clock.advance(1.0); });
    try {
        form.ShowModal();
        ADD_FAILURE() << "no failure came out";
    } catch (const platform::Failure& failure) {
        EXPECT_EQ(failure.code(), 321);
    }
    EXPECT_EQ(form.ticks, 2);
    // The form must not stay on the screen after the failure has left ShowModal.
    EXPECT_FALSE(form.Visible());
}

TEST(Timer, TicksOnlyWhileEnabledWithAnIntervalOnALoadedForm) {
    TestClock clock;
    frmTicking form;
    form.unloadAt = 1000;
    clock.advance(1.0);
    EXPECT_EQ(form.ticks, 0) << "not loaded yet";
    form.Load();
    // Ticks fall at 0.1, 0.2 and 0.3 s, which leaves 0.05 s of the next interval already passed.
    clock.advance(0.35);
    EXPECT_EQ(form.ticks, 3);
    form.Timer1.setEnabled(false);
    clock.advance(1.0);
    EXPECT_EQ(form.ticks, 3);
    form.Timer1.setEnabled(true); // the count starts again
    // If the old 0.05 s still counted, this step would complete an interval and tick; the tick
    // comes only after a full 0.1 s.
    clock.advance(0.05);
    EXPECT_EQ(form.ticks, 3);
    clock.advance(0.05);
    EXPECT_EQ(form.ticks, 4);
    // An interval of 0 stops the timer even though it is enabled.
    form.Timer1.setInterval(0);
    clock.advance(1.0);
    EXPECT_EQ(form.ticks, 4);
    try {
        form.Timer1.setInterval(-4000);
        ADD_FAILURE() << "a negative interval was taken";
    } catch (const platform::Failure& failure) {
        EXPECT_EQ(failure.code(), platform::code::InvalidPropertyValue);
    }
    // The refused value leaves the interval as it was.
    EXPECT_EQ(form.Timer1.Interval(), 0);
}

// Ticks that fall due while a handler runs must not queue up behind it or run inside it.
TEST(Timer, ABusyHandlerGetsOneTickNotAPile) {
    frmTicking form;
    form.unloadAt = 1000;
    // Replaces the handler set in the constructor, so this timer neither unloads the form nor
    // fails.
    form.Timer1.onTimer = [&form] {
        ++form.ticks;
        // The condition never holds and the limit is 0, so this only gives waiting events a turn;
        // a tick that could nest would do so here.
        platform::test::waitUntil([] { return false; }, 0);
        const auto start = std::chrono::steady_clock::now();
        // Holds the thread for 60 ms, six times the interval, without letting events in.
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(60)) {
        }
    };
    form.Load();
    form.Timer1.setInterval(10);
    const auto start = std::chrono::steady_clock::now();
    // Keeps events running for 320 ms of real time; 1000 is the limit should the condition never
    // hold.
    platform::test::waitUntil(
        [&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(320); },
        1000);
    form.Unload();
    // Each tick takes 60 ms of a 10 ms interval: about five fit, not thirty.
    EXPECT_GE(form.ticks, 3);
    // 320 / 60 is about 5, and the bounds leave room for a slow or uneven machine; a pile of ticks
    // would go well past 7.
    EXPECT_LE(form.ticks, 7);
}

TEST(Form, KeysAndMovesReachTheHandlersInWindowsTerms) {
    frmTicking form;
    form.unloadAt = 1000;
    form.Move({0, 0, 3000, 3000});
    form.Show();
    // The key code is that of the capital, 65, whatever the shift state, while KeyPress gets the
    // character typed, a small a, 97.
    platform::test::pressKey(form, 'A');
    platform::test::pressKey(form, platform::key::Escape);
    // A function key has no character, so there is a KeyDown with 112 and Ctrl as 2, but no
    // KeyPress.
    platform::test::pressKey(form, platform::key::F1, platform::shift::Ctrl);
    // 10 and 20 pixels arrive as 150 and 300 twips.
    platform::test::moveMouse(form, 10, 20);
    form.Unload();
    EXPECT_EQ(form.events,
              (std::vector<std::string>{"load", "keydown 65 0", "keypress 97", "keydown 27 0",
                                        "keypress 27", "keydown 112 2", "move 150 300", "unload"}));
}

TEST(Form, GeometryIsInTwipsOfTheClientArea) {
    frmTicking form;
    form.Move({1500, 750, 4575, 3000});
    EXPECT_EQ(form.Left(), 1500);
    EXPECT_EQ(form.Top(), 750);
    EXPECT_EQ(form.Width(), 4575);
    EXPECT_EQ(form.Height(), 3000);
    // The test screen is 640 by 480 pixels, at 15 twips each.
    EXPECT_EQ(platform::ScreenWidthTwips(), 9600);
    EXPECT_EQ(platform::ScreenHeightTwips(), 7200);
    form.setWindowState(platform::WindowState::Maximized);
    form.setBorderStyle(platform::BorderStyle::None);
    form.Show();
    // Maximized without a border, the client area is the whole screen and no longer the size given
    // to Move.
    EXPECT_EQ(form.Width(), 9600);
    EXPECT_EQ(form.Height(), 7200);
    form.Unload();
}

TEST(Form, AFixedBorderWithoutControlBoxOffersNoButtonsAndKeepsItsSize) {
    using Frame = platform::test::WindowFrame;
    frmTicking dialog;
    dialog.setBorderStyle(platform::BorderStyle::FixedDouble);
    dialog.setControlBox(false);
    dialog.setWidth(4515);
    dialog.setHeight(2025);
    dialog.setStaysOnTop(true); // a later change of flags keeps the buttons away
    // A default Frame has none of the buttons or abilities set. It is compared before and after
    // Show, as showing must not bring any back.
    EXPECT_TRUE(platform::test::windowFrame(dialog) == Frame{});
    dialog.Show();
    EXPECT_EQ(dialog.Width(), 4515) << "the program still sizes it";
    EXPECT_EQ(dialog.Height(), 2025);
    EXPECT_TRUE(platform::test::windowFrame(dialog) == Frame{});
    dialog.Unload();

    frmTicking plain;
    plain.setControlBox(false);
    // Turning the control box off and on again must restore the whole frame, with nothing lost on
    // the way.
    plain.setControlBox(true);
    EXPECT_TRUE((platform::test::windowFrame(plain) == Frame{true, true, true, true, true}));
}

// A window shown modally over another of the program's is its dialog, as is a message box of the
// window that is active; full-screen windows and windows that hold the display stand alone.
TEST(Form, AWindowShownModallyOverAnotherIsItsDialog) {
    frmTicking setup;
    setup.unloadAt = 1000;
    setup.setBorderStyle(platform::BorderStyle::FixedSingle);
    setup.Show();
    struct Case {
        const char* name;
        // Applied to the window before it is shown, as it decides what kind of window it is.
        std::function<void(platform::Form&)> kind;
        // Whether the window is expected to be owned by setup; otherwise it must have no owner.
        bool dialog;
    };
    const Case cases[] = {
        {"a fixed dialog",
         [](platform::Form& f) { f.setBorderStyle(platform::BorderStyle::FixedDouble); }, true},
        {"a sizable window", [](platform::Form&) {}, true},
        {"a full-screen player",
         [](platform::Form& f) {
             f.setBorderStyle(platform::BorderStyle::None);
             f.setWindowState(platform::WindowState::Maximized);
         },
         false},
        {"a window that holds the display", [](platform::Form& f) { f.setHoldsInput(true); },
         false},
    };
    for (const Case& c : cases) {
        setup.Show(); // the active window, as the window manager makes it again
        frmTicking over;
        over.unloadAt = 1000;
        over.setCaption(c.name);
        c.kind(over);
        platform::Form* owner = nullptr;
        std::optional<platform::test::RecordedBox> box;
        // Runs once ShowModal is waiting. It notes the owner, posts the step that will close the
        // message box, since MsgBox blocks in turn, and at last unloads the window so that
        // ShowModal returns.
        platform::test::post([&] {
            owner = platform::test::ownerOf(over);
            platform::test::post([&] {
                box = platform::test::shownMessageBox();
                platform::test::pressMessageBoxOk();
            });
            platform::MsgBox("over it");
            over.Unload();
        });
        over.ShowModal();
        EXPECT_EQ(owner, c.dialog ? &setup : nullptr) << c.name;
        // Stops here if no box was seen, since the next check reads it.
        ASSERT_TRUE(box.has_value()) << c.name;
        EXPECT_EQ(box->owner, "frmTicking") << c.name << ": a message box is the active window's";
    }
    setup.Unload();
    // This form was shown with Show and not modally, so it has no owner.
    EXPECT_EQ(platform::test::ownerOf(setup), nullptr);
}

TEST(MsgBox, ShowsALoneCarriageReturnAsALineBreakAndClosesOnOk) {
    platform::test::LogRecorder log("ssnuvok.msgbox");
    std::optional<platform::test::RecordedBox> shown;
    platform::test::post([&] {
        shown = platform::test::shownMessageBox();
        platform::test::pressMessageBoxOk();
    });
    platform::MsgBox("one\r\rtwo\r\nthree", platform::MsgBoxIcon::Stop, "Password");
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->title, "Password");
    EXPECT_EQ(shown->icon, platform::MsgBoxIcon::Stop);
    // Two lone CRs make two breaks, while CR LF makes one.
    EXPECT_EQ(shown->text, "one\n\ntwo\nthree");
    ASSERT_EQ(log.lines().size(), 1u);
    // The literal is raw, so \r is the JSON escape. The log keeps the text as the caller passed
    // it, before its line ends were changed for display.
    EXPECT_EQ(log.lines()[0], R"({"title":"Password","icon":"stop","text":"one\r\rtwo\r\nthree"})");
}

TEST(MsgBox, AFailureInATimerWhileABoxIsOpenClosesTheBoxAndComesOut) {
    TestClock clock;
    frmTicking form;
    form.failAt = 1;
    // Loading is enough to start the timer; the form is never shown.
    form.Load();
    // Enough for two ticks, but the first one throws inside the box's wait.
    platform::test::post([&] { clock.advance(0.2); });
    EXPECT_THROW(platform::MsgBox("waiting"), platform::Failure);
    // The failure must not leave the box open behind it.
    EXPECT_FALSE(platform::test::shownMessageBox().has_value());
}

TEST(InstanceClaim, OneInstancePerMachineUntilItEnds) {
    testing_support::TempMachine temp;
    testing_support::TempMachine other;
    {
        // The claim lasts as long as this object, hence the inner scope.
        const platform::InstanceClaim first(temp.machine());
        EXPECT_FALSE(first.PrevInstance());
        // A second claim on the same machine finds the first, while one on another machine finds
        // none.
        EXPECT_TRUE(platform::InstanceClaim(temp.machine()).PrevInstance());
        EXPECT_FALSE(platform::InstanceClaim(other.machine()).PrevInstance());
    }
    EXPECT_FALSE(platform::InstanceClaim(temp.machine()).PrevInstance());
}

TEST(CommandLine, TheTestCanSetIt) {
    const std::string before = platform::CommandLine();
    {
        // Holds until the end of the scope, when the former command line comes back.
        platform::test::CommandLineOverride line("/c:123");
        EXPECT_EQ(platform::CommandLine(), "/c:123");
    }
    EXPECT_EQ(platform::CommandLine(), before);
}

} // namespace

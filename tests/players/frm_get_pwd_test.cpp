/*
 * Opens the password prompt modally and works it from inside, through a callback that is posted
 * before ShowModal and runs while the window is up. The callback types, clicks and reads the
 * controls; what the prompt leaves behind, PasswordResult and IgnoreNextActivity, is read from the
 * shared Program after the window has closed. A prompt that is still open when the callback ends
 * is noted and unloaded, so a refused entry does not hold up the run. The ten-second limit is
 * tested with a test clock.
 */
#include "players/frm_get_pwd.h"
#include "program/program.h"

#include "platform/forms/test_face.h"
#include "platform/system/runtime.h"
#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using platform::test::post;
namespace key = platform::key;

constexpr const char* Invalid =
    "The password you entered was invalid, check your password and try again.";

class Prompt : public ::testing::Test {
protected:
    Prompt() { program.settings.PwdEnabled = "-1"; }

    // Shows the prompt with `whileOpen` run inside it; returns once it has closed.
    void show(const std::function<void(ssnuvok::frmGetPwd&)>& whileOpen) {
        ssnuvok::frmGetPwd form(program);
        // Posted first because ShowModal returns only when the window has closed. The references
        // stay valid, since the form and whileOpen both outlive that call.
        post([&] {
            whileOpen(form);
            // The callback may already have closed the prompt; only one that is still open is
            // recorded and unloaded, which lets ShowModal return.
            if (form.IsLoaded()) {
                openAtEnd = true;
                form.Unload();
            }
        });
        form.ShowModal();
    }

    // Must stay above program, which is built from this machine and has to be destroyed before it.
    testing_support::TempMachine temp;
    ssnuvok::Program program{temp.machine()};
    // show() sets this but does not clear it, so a test that expects different outcomes in turn
    // resets it itself.
    bool openAtEnd = false;
};

TEST_F(Prompt, OpensCentredWithItsMessageTheTimerAndTheHoldOnInput) {
    program.PasswordResult = "True"; // left from an earlier prompt
    show([&](ssnuvok::frmGetPwd& form) {
        EXPECT_EQ(form.Caption(), "Password");
        // Sizes are in twips, 15 to the pixel: 4515 by 2025 is 301 by 135 pixels.
        EXPECT_EQ(form.Width(), 4515);
        EXPECT_EQ(form.Height(), 2025);
        // Within a pixel: the window sits on whole pixels.
        EXPECT_NEAR(form.Left(), (platform::ScreenWidthTwips() - 4515) / 2, 15);
        EXPECT_NEAR(form.Top(), (platform::ScreenHeightTwips() - 2025) / 2, 15);
        EXPECT_EQ(form.lblMsg.Caption(), "This screen saver is password protected.  You must "
                                         "type in the password to turn it off.");
        // Opening has to overwrite the old "True", or a prompt closed without an entry would count
        // as passed.
        EXPECT_EQ(program.PasswordResult, "False");
        EXPECT_TRUE(form.Timer1.Enabled());
        EXPECT_EQ(form.Timer1.Interval(), 10000);
        EXPECT_TRUE(form.txtPwd.HasFocus());
        // The message on red, the dialog light grey (a corner of each, clear of text).
        EXPECT_EQ(platform::test::pixelAt(form, 8, 8), 0xFF0000u);
        EXPECT_EQ(platform::test::pixelAt(form, 1, 1), 0xC0C0C0u);
        // The message keeps off the edges of its red field, and shows whole.
        const platform::test::LabelText message = platform::test::labelText(form.lblMsg);
        EXPECT_GE(message.left, 2);
        EXPECT_GE(message.top, 2);
        EXPECT_LE(message.textHeight, message.height);
        const auto hold = platform::test::inputHold();
        EXPECT_TRUE(hold.held);
        EXPECT_EQ(hold.window, "frmGetPwd");

        platform::test::typeText(form.txtPwd, "abc d");
        // One dash for each of the five characters, the blank included, while Text keeps the real
        // entry.
        EXPECT_EQ(platform::test::shownText(form.txtPwd), "-----");
        EXPECT_EQ(form.txtPwd.Text(), "abc d");
    });
    EXPECT_FALSE(platform::test::inputHold().held) << "the hold ends with the window";
}

TEST_F(Prompt, OnlyTheExactPasswordEndsIt) {
    struct Case {
        const char* name;
        const char* stored; // "" for none
        const char* typed;
        bool right;
    };
    const std::vector<Case> cases = {
        {"right", "Secret1", "Secret1", true},         {"wrong", "Secret1", "wrong", false},
        {"another case", "Secret1", "secret1", false}, {"empty", "Secret1", "", false},
        {"none stored, empty", "", "", true},          {"none stored, something", "", "x", false},
    };
    for (const Case& c : cases) {
        program.settings.SetPassword(c.stored);
        openAtEnd = false;
        std::vector<std::string> messages;
        std::string keptText;
        bool focusBack = false;
        show([&](ssnuvok::frmGetPwd& form) {
            platform::test::typeText(form.txtPwd, c.typed);
            platform::test::pressKey(form.txtPwd, key::Return); // the default button
            // A right password has closed the form on Return, so this part runs only for a refused
            // entry.
            if (form.IsLoaded()) {
                messages.push_back(form.lblMsg.Caption());
                keptText = form.txtPwd.Text();
                // Focus is moved away first, so finding it in txtPwd afterwards shows that the
                // refusal by click brought it back.
                form.cmdCancel.SetFocus();
                platform::test::click(form.cmdOk);
                messages.push_back(form.lblMsg.Caption());
                focusBack = form.txtPwd.HasFocus();
            }
        });
        EXPECT_EQ(program.PasswordResult, c.right ? "True" : "False") << c.name;
        EXPECT_EQ(openAtEnd, !c.right) << c.name;
        if (!c.right) {
            EXPECT_EQ(messages, (std::vector<std::string>{Invalid, Invalid})) << c.name;
            EXPECT_EQ(keptText, c.typed) << c.name << ": the entry stays as typed";
            EXPECT_TRUE(focusBack) << c.name;
        }
    }
}

TEST_F(Prompt, CancelAndEscapeLeaveItFalseAndParkThePointer) {
    const std::vector<std::pair<const char*, std::function<void(ssnuvok::frmGetPwd&)>>> ways = {
        {"Cancel", [](ssnuvok::frmGetPwd& form) { platform::test::click(form.cmdCancel); }},
        {"Escape",
         [](ssnuvok::frmGetPwd& form) { platform::test::pressKey(form.txtPwd, key::Escape); }},
    };
    for (const auto& way : ways) {
        const char* name = way.first;
        const auto& leave = way.second;
        // The way tried before has set this to true, so each round starts from false.
        program.IgnoreNextActivity = false;
        // Starts the pointer away from the corner, so that its parking can be seen.
        platform::SetCursorPos(10, 10);
        ssnuvok::frmGetPwd* open = nullptr;
        show([&](ssnuvok::frmGetPwd& form) {
            open = &form;
            platform::test::typeText(form.txtPwd, "half a");
            leave(form);
            // Unloading leaves the form object alive, so its timer and text can still be read
            // here.
            EXPECT_FALSE(form.IsLoaded()) << name;
            EXPECT_FALSE(form.Timer1.Enabled()) << name;
            EXPECT_EQ(form.txtPwd.Text(), "") << name << ": nothing typed outlives the prompt";
        });
        EXPECT_EQ(program.PasswordResult, "False") << name;
        EXPECT_TRUE(program.IgnoreNextActivity) << name;
        const auto screen = platform::test::screenSize();
        const auto p = platform::test::pointerPosition();
        // The last pixel of the screen: on 640 by 480 the pointer ends at 639, 479.
        EXPECT_EQ(p.x, screen.x - 1) << name;
        EXPECT_EQ(p.y, screen.y - 1) << name;
        EXPECT_FALSE(openAtEnd) << name;
    }
}

TEST_F(Prompt, ClosesTenSecondsAfterItOpenedWhateverIsTyped) {
    platform::test::TestClock clock;
    program.settings.SetPassword("Secret1");
    std::vector<bool> open;
    show([&](ssnuvok::frmGetPwd& form) {
        // The refused entry comes at 6.0 s and must not restart the timer. The prompt is still
        // open at 9.9 s and closed at 10.0 s; a restarted timer would have kept it open until 16
        // s.
        clock.advance(6.0);
        platform::test::typeText(form.txtPwd, "wrong");
        platform::test::pressKey(form.txtPwd, key::Return);
        open.push_back(form.IsLoaded());
        clock.advance(3.9);
        open.push_back(form.IsLoaded());
        clock.advance(0.1);
        open.push_back(form.IsLoaded());
        EXPECT_FALSE(form.Timer1.Enabled());
        EXPECT_EQ(form.txtPwd.Text(), "");
    });
    EXPECT_EQ(open, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(program.PasswordResult, "False");
    EXPECT_FALSE(program.IgnoreNextActivity) << "only Cancel sets it";
}

} // namespace

/*
 * Plays scripted input into the password dialog and compares how it ends: open or closed, the
 * messages shown, the focus, the text of the three boxes and the password kept in the settings. A
 * case is a list of steps, each a function that acts on the form it is given. check() stores the
 * starting password and hands the steps to run(), which queues them, shows the dialog modally and
 * returns an Outcome for check() to compare. The dialog and the checks share one Program, whose
 * password is reached through its digest and PasswordMatches.
 */
#include "dialogs/frm_set_pwd.h"

#include "platform/forms/test_face.h"
#include "platform/system/runtime.h"
#include "program/program.h"
#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace test = platform::test;
namespace key = platform::key;
using ssnuvok::frmSetPwd;
using Strings = std::vector<std::string>;
using Step = std::function<void(frmSetPwd&)>;

// The two messages, as "title: text"; both carry the stop icon.
const std::string Wrong =
    "Change Password: That is not correct.\r\n\r\nTry Again.  You did write it down, didn't you.";
const std::string Retype =
    "SCRNSAVE:NUVOK: The retype value does not match the first value.\r\nTry again.";

// Input as the user gives it, to whatever has the focus.
Step type(std::string text) {
    // The text is captured by copy, because the step runs long after this function has returned.
    return [text](frmSetPwd& f) { test::typeText(f, text); };
}
Step press(int code, int shiftState = 0) {
    return [=](frmSetPwd& f) { test::pressKey(f, code, shiftState); };
}
Step accessKey(char letter) {
    return [=](frmSetPwd& f) { test::pressAccessKey(f, letter); };
}
// The cases are written before their form exists, so a step names the button as a member and finds
// the real one in the form it is given.
Step clickOn(platform::CommandButton frmSetPwd::*button) {
    return [=](frmSetPwd& f) { test::click(f.*button); };
}
// Keys typed while the program is busy with what `then` starts.
Step typeAhead(std::string text, Step then) {
    return [text, then](frmSetPwd& f) {
        // The keys are queued first, so they are already waiting when `then` moves the focus.
        // Where they land, or whether they are dropped, is what such a case tests.
        test::typeAhead(f, text);
        then(f);
    };
}
const Step Tab = press(key::Tab);
const Step BackTab = press(key::Tab, platform::shift::Shift);
const Step Enter = press(key::Return);
// Typing over a selected text would replace it. After End, "x" is added to "lower" and gives
// "lowerx", which one Backspace turns back into "lower".
const Step End = press(35); // the cursor to the end of the text, which Tab selected whole

// Gives "none" when none of the five controls has the focus, so a lost focus shows up as a
// difference of its own.
std::string focusOf(frmSetPwd& f) {
    const std::pair<const char*, platform::Control*> controls[] = {{"old", &f.txtPwdOld},
                                                                   {"new", &f.txtPwdNew},
                                                                   {"retype", &f.txtPwdRetype},
                                                                   {"ok", &f.cmdOk},
                                                                   {"cancel", &f.cmdCancel}};
    for (const auto& [name, control] : controls) {
        if (control->HasFocus()) {
            return name;
        }
    }
    return "none";
}

// Reads the real text, not the dashes on the screen: "lower||" is an old password with both new
// boxes empty, and "|ab|cd" an empty old box with two differing new ones.
std::string boxesOf(frmSetPwd& f) {
    return f.txtPwdOld.Text() + "|" + f.txtPwdNew.Text() + "|" + f.txtPwdRetype.Text();
}

// The defaults describe a dialog that closed without a message, so {} in a case expects just that.
// Focus and boxes stay empty once it is closed.
struct Outcome {
    bool open = false;
    Strings messages = {};
    std::string focus = {}; // while open
    std::string boxes = {}; // old|new|retype, while open
};

class SetPwd : public ::testing::Test {
protected:
    // When `expected` is {} and a password follows, the dialog must have closed quietly and stored
    // it. Leaving the password out demands that the record was not written, as after Cancel.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Outcome expected;
        // The password the record holds afterwards; none: the one stored before, untouched.
        std::optional<std::string> password = std::nullopt;
    };

    // Each case opens the dialog on a record holding `stored` ("" for none), runs its steps in
    // it, each step's events run before the next, and closes it if they did not.
    void check(const std::string& stored, const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Set anew for each case, since the one before may have replaced it. The digest is
            // read after this, because setting even the same password gives another text.
            program.settings.SetPassword(stored);
            const std::string digestBefore = program.settings.PasswordDigest();
            const Outcome got = run(c.steps);
            EXPECT_EQ(got.open, c.expected.open);
            EXPECT_EQ(got.messages, c.expected.messages);
            EXPECT_EQ(got.focus, c.expected.focus);
            EXPECT_EQ(got.boxes, c.expected.boxes);
            if (c.password) {
                EXPECT_TRUE(program.settings.PasswordMatches(*c.password));
            } else {
                // A new digest has a fresh salt: an untouched password keeps its very text.
                EXPECT_EQ(program.settings.PasswordDigest(), digestBefore);
            }
        }
    }

    Outcome run(const std::vector<Step>& steps) {
        Outcome outcome;
        test::MessageBoxRecorder boxes;
        frmSetPwd form(program);
        // Queued before ShowModal, which does not return while the dialog is open, so the steps
        // run inside it. They stop as soon as one of them closes the form.
        test::post([&] {
            for (const Step& step : steps) {
                if (!form.IsLoaded()) {
                    break;
                }
                step(form);
                // Lets a focus change, and the check and message it sets off, finish before the
                // next step acts.
                platform::DoEvents();
            }
            // The state is read before Unload, which empties the boxes. Without Unload, a dialog
            // left open by its steps would keep ShowModal from returning.
            outcome.open = form.IsLoaded();
            if (outcome.open) {
                outcome.focus = focusOf(form);
                outcome.boxes = boxesOf(form);
                form.Unload();
            }
        });
        form.ShowModal();
        for (const auto& box : boxes.boxes()) {
            EXPECT_EQ(box.icon, platform::MsgBoxIcon::Stop);
            outcome.messages.push_back(box.title + ": " + box.text);
        }
        // Holds however the dialog was closed: by Ok, by Cancel, by Escape or by the Unload above.
        EXPECT_EQ(boxesOf(form), "||") << "nothing typed outlives the dialog";
        return outcome;
    }

    // Declared before `program`, which is built from its machine and is destroyed first.
    testing_support::TempMachine temp;
    ssnuvok::Program program{temp.machine()};
};

TEST_F(SetPwd, OpensCentredWithTheGroupThatFitsTheRecord) {
    for (const char* stored : {"", "lower"}) {
        SCOPED_TRACE(stored);
        const bool has = *stored != 0;
        program.settings.SetPassword(stored);
        frmSetPwd form(program);
        test::post([&] {
            EXPECT_EQ(form.Caption(), "Set Password");
            EXPECT_EQ(form.Width(), 5370);
            EXPECT_EQ(form.Height(), 1935);
            EXPECT_NEAR(form.Left(), (platform::ScreenWidthTwips() - 5370) / 2, 15);
            EXPECT_NEAR(form.Top(), (platform::ScreenHeightTwips() - 1935) / 2, 15);
            EXPECT_EQ(test::windowFrame(form), test::WindowFrame{});
            EXPECT_EQ(form.lblPwdOld.Caption(), "&Old Password :");
            EXPECT_EQ(form.lblPwdNew.Caption(), "&New Passoword :");
            EXPECT_EQ(form.lblPwdRetype.Caption(), "&Retype New Password :");
            // Just one group is open at the start: the old password if one is stored, the new one
            // if not.
            EXPECT_EQ(form.lblPwdOld.Enabled(), has);
            EXPECT_EQ(form.txtPwdOld.Enabled(), has);
            for (platform::Control* c : std::initializer_list<platform::Control*>{
                     &form.lblPwdNew, &form.lblPwdRetype, &form.txtPwdNew, &form.txtPwdRetype}) {
                EXPECT_EQ(c->Enabled(), !has);
            }
            EXPECT_FALSE(form.cmdOk.Enabled());
            EXPECT_EQ(focusOf(form), has ? "old" : "new");
            // Typing in the old box opens the new group; the new box alone switches "Ok".
            test::typeText(form, "ab");
            // Two letters show as two dashes. They went to the box that had the focus, so with a
            // stored password the new box is still empty and "Ok" stays off.
            EXPECT_EQ(test::shownText(has ? form.txtPwdOld : form.txtPwdNew), "--");
            EXPECT_TRUE(form.txtPwdNew.Enabled());
            EXPECT_EQ(form.cmdOk.Enabled(), !has);
            form.txtPwdNew.setText("c");
            EXPECT_TRUE(form.cmdOk.Enabled());
            form.txtPwdNew.setText("");
            EXPECT_FALSE(form.cmdOk.Enabled());
            if (has) {
                // The new box is filled again so that there is something to lose: emptying the old
                // box must clear it, close it and switch "Ok" off.
                form.txtPwdNew.setText("c");
                form.txtPwdOld.setText("");
                EXPECT_FALSE(form.txtPwdNew.Enabled()) << "an empty old box closes the new group";
                EXPECT_EQ(form.txtPwdNew.Text(), "");
                EXPECT_FALSE(form.cmdOk.Enabled());
            }
            form.Unload();
        });
        form.ShowModal();
    }
}

TEST_F(SetPwd, WithoutAPasswordTheNewOneIsTypedTwice) {
    // The old box is disabled here, so typing starts in the new one. "abc" against "abd" brings
    // the retype message, empties both boxes and puts the focus back on the first. Enter with
    // nothing typed does nothing, as "Ok" is still off.
    check("",
          {
              {"one letter, twice", {type("s"), Tab, type("s"), Enter}, {}, "s"},
              {"by the mouse", {type("pw"), Tab, type("pw"), clickOn(&frmSetPwd::cmdOk)}, {}, "pw"},
              {"the retype differs",
               {type("abc"), Tab, type("abd"), Enter},
               {true, {Retype}, "new", "||"}},
              {"Enter with nothing typed", {Enter}, {true, {}, "new", "||"}},
              {"the old box cannot be reached", {accessKey('o')}, {true, {}, "new", "||"}},
              {"Alt+R", {type("a"), accessKey('r')}, {true, {}, "retype", "|a|"}},
              // Nothing is checked here, so keys typed ahead land where the focus went.
              {"typed ahead", {type("ab"), typeAhead("cd", Tab)}, {true, {}, "retype", "|ab|cd"}},
              {"Cancel", {type("x"), Tab, type("x"), clickOn(&frmSetPwd::cmdCancel)}, {}},
          });
}

TEST_F(SetPwd, WithAPasswordTheOldOneIsCheckedWhenItsBoxIsLeft) {
    // Leaving the old box, forwards or backwards, compares its text exactly, so "LOWER" and an
    // empty box are refused too, and the focus returns to the emptied box. Enter does not leave
    // it: with no new password "Ok" is off, so neither a check nor a message follows. Cancel and
    // Escape close without checking.
    check("lower",
          {
              {"right, by Tab", {type("lower"), Tab}, {true, {}, "new", "lower||"}},
              {"right, by Alt+R", {type("lower"), accessKey('r')}, {true, {}, "retype", "lower||"}},
              {"right, then a new one",
               {type("lower"), Tab, type("new pw"), Tab, type("new pw"), Enter},
               {},
               "new pw"},
              {"wrong", {type("wrong"), Tab}, {true, {Wrong}, "old", "||"}},
              {"another case", {type("LOWER"), Tab}, {true, {Wrong}, "old", "||"}},
              {"empty", {Tab}, {true, {Wrong}, "old", "||"}},
              {"backwards", {type("wrong"), BackTab}, {true, {Wrong}, "old", "||"}},
              {"Enter at once", {Enter}, {true, {}, "old", "||"}},
              {"Enter with an old one only", {type("lower"), Enter}, {true, {}, "old", "lower||"}},
              // The mouse going down on Cancel comes before the box is left.
              {"Cancel clicked over a wrong one",
               {type("wrong"), clickOn(&frmSetPwd::cmdCancel)},
               {}},
              {"Escape over a wrong one", {type("wrong"), press(key::Escape)}, {}},
              // Keys pressed during the check are not the start of the new password.
              {"typed ahead during the check",
               {type("lower"), typeAhead("xyz", Tab)},
               {true, {}, "new", "lower||"}},
          });
}

TEST_F(SetPwd, AnAcceptedOldPasswordHoldsUntilItsTextChanges) {
    // Ends in the old box after a full round: "lower" accepted, "n2" typed in both new boxes, then
    // two steps back. What follows differs only in what happens to the old text.
    const std::vector<Step> accepted = {type("lower"), Tab,     type("n2"), Tab,
                                        type("n2"),    BackTab, BackTab};
    // Works on a copy of the common steps, so the cases do not add to one another.
    const auto then = [&](std::vector<Step> more) {
        std::vector<Step> steps = accepted;
        steps.insert(steps.end(), more.begin(), more.end());
        return steps;
    };
    // "lowerx" is refused and clears the three boxes, while "lower" typed back passes without a
    // message. A retype that differs clears just the two new boxes: the old password stays
    // accepted, so "x" typed twice is then stored.
    check(
        "lower",
        {
            {"unchanged, Enter", then({Enter}), {}, "n2"},
            {"changed, Enter", then({End, type("x"), Enter}), {true, {Wrong}, "old", "||"}},
            // The press moves the focus out of the changed box: one check, and no click.
            {"changed, Ok clicked",
             then({End, type("x"), clickOn(&frmSetPwd::cmdOk)}),
             {true, {Wrong}, "old", "||"}},
            {"changed and changed back", then({End, type("x"), press(key::Back), Enter}), {}, "n2"},
            {"the retype differs, then agrees",
             {type("lower"), Tab, type("abcd"), Tab, type("abc"), Enter, type("x"), Tab, type("x"),
              Enter},
             {false, {Retype}},
             "x"},
            {"the retype differs",
             {type("lower"), Tab, type("abcd"), Tab, type("abc"), Enter},
             {true, {Retype}, "new", "lower||"}},
        });
}

} // namespace

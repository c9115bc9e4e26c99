/*
 * Checks when a box counts as left and what happens to keys pressed while the program is busy. The
 * form's handlers write into one list, so the order of events can be compared across controls. The
 * two tests that read this list clear it once the focus is in place, so it holds just what the
 * step under test raised. The third counts beeps in the form's log instead.
 */
#include "platform/forms/busy_input.h"
#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/test_face.h"
#include "platform/forms/text_box.h"
#include "platform/system/runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

namespace test = platform::test;
using Strings = std::vector<std::string>;

// A box whose leaving is checked, and a button: each event they raise is written down.
class frmCheck : public platform::Form {
public:
    frmCheck() : Form("frmCheck") {
        Move({0, 0, 4500, 1500});
        setCaption("Check");
        // Sends the label's access key, the o marked by the ampersand, on to txtOther.
        lblEntry.setBuddy(txtOther);
        txtEntry.onLostFocus = [this] { events.push_back("txtEntry_LostFocus"); };
        txtEntry.onGotFocus = [this] { events.push_back("txtEntry_GotFocus"); };
        cmdGo.onMouseDown = [this](int, int, float, float) { events.push_back("cmdGo_MouseDown"); };
        cmdGo.onClick = [this] { events.push_back("cmdGo_Click"); };
    }

    Strings events;
    platform::TextBox txtEntry{*this, {150, 150, 2000, 300}};
    platform::Label lblEntry{*this, {150, 600, 1500, 300}, "&Other :"};
    platform::TextBox txtOther{*this, {2250, 600, 2000, 300}};
    platform::CommandButton cmdGo{*this, {150, 1050, 1000, 375}, "Go"};
};

TEST(FocusOrder, APressOnAButtonRaisesItsMouseDownBeforeTheBoxIsLeft) {
    frmCheck form;
    form.Show();
    form.txtEntry.SetFocus();
    // SetFocus may have raised GotFocus, which is no part of the order checked.
    form.events.clear();
    test::click(form.cmdGo);
    // The press raises MouseDown, then the focus moves, and the release raises Click.
    EXPECT_EQ(form.events, (Strings{"cmdGo_MouseDown", "txtEntry_LostFocus", "cmdGo_Click"}));
    form.events.clear();
    test::click(form.cmdGo);
    // The button has the focus by now, so no box is left the second time.
    EXPECT_EQ(form.events, (Strings{"cmdGo_MouseDown", "cmdGo_Click"})) << "MouseDown once";
    form.Unload();
}

TEST(FocusOrder, AnotherWindowTakingTheFocusIsNoMoveFromTheBox) {
    frmCheck form;
    form.Show();
    form.txtEntry.SetFocus();
    ASSERT_TRUE(form.txtEntry.HasFocus());
    form.events.clear();
    frmCheck other;
    other.Show();
    // The focus may change some time after Show returns, so the test waits for it.
    test::waitUntil([&] { return !form.txtEntry.HasFocus(); });
    other.Unload();
    form.Show();
    test::waitUntil([&] { return form.txtEntry.HasFocus(); });
    // Neither LostFocus nor GotFocus may come, though HasFocus went false and true again.
    EXPECT_EQ(form.events, Strings{});
    // An access key moves it, as Tab does.
    test::pressAccessKey(form, 'o');
    EXPECT_TRUE(form.txtOther.HasFocus());
    EXPECT_EQ(form.events, Strings{"txtEntry_LostFocus"});
    form.Unload();
}

TEST(FocusOrder, KeysPressedWhileTheProgramIsBusyAreDroppedWithOneBeep) {
    test::LogRecorder log("ssnuvok.form");
    const auto beeps = [&] {
        return std::count(log.lines().begin(), log.lines().end(), R"({"event":"beep"})");
    };
    frmCheck form;
    form.Show();
    form.txtEntry.SetFocus();
    // These keys are still waiting when the busy step starts; without the drop DoEvents would put
    // them into the box.
    test::typeAhead(form, "ab");
    // The busy work is empty: it is the call itself that discards waiting keys.
    platform::DropInputDuring([] {});
    platform::DoEvents();
    EXPECT_EQ(form.txtEntry.Text(), "");
    EXPECT_EQ(beeps(), 1) << "one beep for the keys dropped";
    test::typeAhead(form, "cd");
    platform::DoEvents();
    EXPECT_EQ(form.txtEntry.Text(), "cd") << "what comes after is taken again";
    platform::DropInputDuring([] {});
    platform::DoEvents();
    // The count runs over the whole test, so 1 means that the second drop was silent.
    EXPECT_EQ(beeps(), 1) << "no beep when nothing was dropped";
    form.Unload();
}

} // namespace

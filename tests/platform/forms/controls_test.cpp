/*
 * Drives labels, frames, text boxes and buttons through one small form, with input made by the
 * helpers in platform::test. The form's handlers record presses, texts and pointer positions in
 * public vectors, and the tests compare these with the expected order. Tests that raise events
 * show the form first and unload it last. The helpers take positions in pixels, while the controls
 * report twips, 15 to a pixel.
 */
#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "platform/forms/frame.h"
#include "platform/forms/label.h"
#include "platform/forms/test_face.h"
#include "platform/forms/text_box.h"
#include "platform/system/failure.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

namespace test = platform::test;

// A small dialog with the usual controls: a message, a masked entry in a frame, OK and Cancel.
class frmAsk : public platform::Form {
public:
    // The body runs after the controls declared below are built, so the handlers can be attached
    // here.
    frmAsk() : Form("frmAsk") {
        Move({0, 0, 4515, 2025});
        txtEntry.setPasswordChar('-');
        cmdOk.setDefault(true);
        cmdCancel.setCancel(true);
        cmdOk.onClick = [this] { pressed.push_back("Ok"); };
        cmdCancel.onClick = [this] { pressed.push_back("Cancel"); };
        txtEntry.onChange = [this] { changes.push_back(txtEntry.Text()); };
        lblMsg.onClick = [this] { pressed.push_back("lblMsg"); };
        txtEntry.onMouseMove = [this](int, int, float x, float y) { moves.push_back({x, y}); };
    }

    std::vector<std::string> pressed;
    std::vector<std::string> changes;
    std::vector<std::pair<float, float>> moves;

    platform::Label lblMsg{*this, {105, 105, 4320, 540}, "Type it."};
    platform::Frame Frame1{*this, {105, 675, 4320, 645}, "ENTRY"};
    // Placed inside Frame1, which must therefore be declared before it; the position counts from
    // the frame's corner.
    platform::TextBox txtEntry{Frame1, {1785, 210, 2295, 360}};
    platform::CommandButton cmdOk{*this, {945, 1485, 1095, 375}, "Ok"};
    platform::CommandButton cmdCancel{*this, {2625, 1470, 975, 375}, "Cancel"};
};

TEST(Controls, SitInTwipsOnTheirContainer) {
    frmAsk form;
    // Counted from the frame: on the form the box would start at 105 + 1785 = 1890.
    EXPECT_EQ(form.txtEntry.Left(), 1785);
    EXPECT_EQ(form.txtEntry.Top(), 210);
    EXPECT_EQ(form.txtEntry.Width(), 2295);
    EXPECT_EQ(form.txtEntry.Height(), 360);
    EXPECT_EQ(form.cmdCancel.Top(), 1470);
    // The owning form is found through the frame in between.
    EXPECT_EQ(&form.txtEntry.form(), &form);
}

TEST(Controls, TypingChangesTheTextAndShowsOnlyThePasswordCharacter) {
    frmAsk form;
    form.Show();
    test::typeText(form.txtEntry, "Se cret");
    EXPECT_EQ(form.txtEntry.Text(), "Se cret");
    EXPECT_EQ(test::shownText(form.txtEntry), "-------");
    // One Change for a character typed, the space included.
    EXPECT_EQ(form.changes.size(), 7u);
    form.txtEntry.setText("");
    EXPECT_EQ(form.changes.back(), "") << "setting the text from code raises Change too";
    form.Unload();
}

TEST(Controls, EnterPressesTheDefaultButtonAndEscapeTheCancelButton) {
    frmAsk form;
    form.Show();
    test::typeText(form.txtEntry, "abc");
    // The key goes to the box, which has no use for it, and so presses the default button.
    test::pressKey(form.txtEntry, platform::key::Return);
    test::pressKey(form.txtEntry, platform::key::Escape);
    test::pressKey(form.cmdCancel, platform::key::Return); // Enter on a button presses it
    test::click(form.cmdOk);
    test::click(form.lblMsg);
    // The third entry is Cancel although Ok is the default: a focused button takes Enter for
    // itself.
    EXPECT_EQ(form.pressed, (std::vector<std::string>{"Ok", "Cancel", "Cancel", "Ok", "lblMsg"}));
    form.cmdOk.setEnabled(false);
    test::pressKey(form.txtEntry, platform::key::Return);
    EXPECT_EQ(form.pressed.size(), 5u) << "a disabled default button is not pressed";
    // Setting the value from code counts as a press. The last entry was lblMsg, so finding Cancel
    // there proves a new one.
    form.cmdCancel.setValue(true);
    EXPECT_EQ(form.pressed.back(), "Cancel");
    form.Unload();
}

TEST(Controls, AFailureInAHandlerOfAChangeFromCodeComesOutOfTheChange) {
    frmAsk form;
    form.txtEntry.onChange = [] { throw platform::Failure(380); };
    form.Show();
    try {
        form.txtEntry.setText("x");
        ADD_FAILURE() << "the failure stayed inside";
    } catch (const platform::Failure& failure) {
        EXPECT_EQ(failure.code(), 380);
    }
    // The text is stored before Change is raised, so it stays although the handler threw.
    EXPECT_EQ(form.txtEntry.Text(), "x");
    form.Unload();
}

TEST(Controls, KeyPressCanChangeOrSwallowACharacter) {
    frmAsk form;
    // Zero turns the masking off, so the box shows its real text.
    form.txtEntry.setPasswordChar(0);
    // The handler gets the character by reference: 0 drops it, another value replaces it. Typing
    // "axb" therefore gives "AB".
    form.txtEntry.onKeyPress = [](int& ascii) {
        if (ascii == 'x') {
            ascii = 0;
        } else {
            ascii = std::toupper(ascii);
        }
    };
    form.Show();
    test::typeText(form.txtEntry, "axb");
    EXPECT_EQ(form.txtEntry.Text(), "AB");
    EXPECT_EQ(test::shownText(form.txtEntry), "AB");
    form.Unload();
}

TEST(Controls, AClickBesideTheControlsLeavesTheKeysWhereTheyWere) {
    frmAsk form;
    form.Show();
    form.txtEntry.SetFocus();
    // At 15 twips a pixel this is 30, 1950, left of the controls, which start at 105.
    test::click(form, 2, 130);  // the form itself
    // This is 1500, 750 in twips: inside the frame, left of the entry that starts at 1890.
    test::click(form, 100, 50); // the frame around the entry
    test::click(form.lblMsg);   // a label
    EXPECT_TRUE(form.txtEntry.HasFocus());
    // Keys sent to the form go to the control with the focus, which shows that it never left the
    // entry.
    test::typeText(form, "ok");
    EXPECT_EQ(form.txtEntry.Text(), "ok");
    form.Unload();
}

TEST(Controls, MovesArriveInTheControlsOwnTwips) {
    frmAsk form;
    form.Show();
    test::moveMouse(form.txtEntry, 4, 7);
    ASSERT_EQ(form.moves.size(), 1u);
    // 4 and 7 pixels times 15, counted from the box's own corner and not from the frame or the
    // form.
    EXPECT_EQ(form.moves[0], (std::pair<float, float>{60, 105}));
    form.Unload();
}

} // namespace

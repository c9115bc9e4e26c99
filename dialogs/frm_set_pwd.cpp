/*
 * Takes a password change through two groups of boxes, old and new, and lets the second open only
 * as the first allows. Form_Load picks the starting state; after that the change, lost-focus and
 * click handlers move the dialog on. They share OldPasswordAccepted, which an edit of the old box
 * takes back and a successful CheckOldPassword grants, and CancelPressed, which keeps that check
 * from running on the way out. cmdOk_Click is the last gate: it makes up a check still owed,
 * compares the two new entries and only then stores.
 */
#include "dialogs/frm_set_pwd.h"

#include "platform/forms/busy_input.h"
#include "platform/forms/tab_order.h"
#include "platform/system/password_digest.h"
#include "platform/system/runtime.h"
#include "program/program.h"
#include "program/shared_routines.h"

#include <string>

namespace ssnuvok {

namespace {

const platform::Font LabelFont{"MS Sans Serif", 9.75f, true};

} // namespace

// Frame3D1 is the parent of the labels and boxes, so it has to stay declared before them in the
// class: members are built in that order.
frmSetPwd::frmSetPwd(Program& program)
    : Form("frmSetPwd"), Frame3D1(*this, {105, 0, 5160, 1275}),
      lblPwdOld(Frame3D1, {210, 210, 1575, 240}, "&Old Password :"),
      txtPwdOld(Frame3D1, {2835, 210, 2055, 285}),
      lblPwdNew(Frame3D1, {210, 570, 1800, 240}, "&New Passoword :"),
      txtPwdNew(Frame3D1, {2835, 570, 2055, 285}),
      lblPwdRetype(Frame3D1, {210, 930, 2475, 240}, "&Retype New Password :"),
      txtPwdRetype(Frame3D1, {2835, 945, 2055, 285}), cmdOk(*this, {1050, 1470, 1095, 375}, "Ok"),
      cmdCancel(*this, {3360, 1470, 975, 375}, "Cancel"), program(program) {
    setCaption("Set Password");
    setBorderStyle(platform::BorderStyle::FixedDouble);
    setControlBox(false);
    setBackColor(platform::Color::rgb(192, 192, 192));
    setWidth(5370);
    setHeight(1935);

    for (platform::Label* label : {&lblPwdOld, &lblPwdNew, &lblPwdRetype}) {
        label->setFont(LabelFont);
    }
    lblPwdOld.setBuddy(txtPwdOld);
    lblPwdNew.setBuddy(txtPwdNew);
    lblPwdRetype.setBuddy(txtPwdRetype);
    for (platform::TextBox* box : {&txtPwdOld, &txtPwdNew, &txtPwdRetype}) {
        box->setPasswordChar('-');
    }
    cmdOk.setFont(LabelFont);
    cmdCancel.setFont(LabelFont);
    cmdOk.setDefault(true);
    cmdCancel.setCancel(true);
    platform::SetTabOrder({&txtPwdOld, &txtPwdNew, &txtPwdRetype, &cmdOk, &cmdCancel});

    // The retype box has no handler, so a mismatch first shows when OK is clicked. The handlers
    // hold this form's address.
    txtPwdOld.onChange = [this] { txtPwdOld_Change(); };
    txtPwdOld.onLostFocus = [this] { txtPwdOld_LostFocus(); };
    txtPwdNew.onChange = [this] { txtPwdNew_Change(); };
    cmdCancel.onMouseDown = [this](int button, int shift, float x, float y) {
        cmdCancel_MouseDown(button, shift, x, y);
    };
    cmdCancel.onClick = [this] { cmdCancel_Click(); };
    cmdOk.onClick = [this] { cmdOk_Click(); };
}

void frmSetPwd::Form_Load() {
    CenterForm(*this);
    CancelPressed = false;
    if (!program.settings.HasPassword()) {
        // Despite its name this also enables the new group, which is why the focus can go to
        // txtPwdNew below.
        DisableOldGroup();
        cmdOk.setEnabled(false);
        OldPasswordAccepted = true;
        txtPwdNew.SetFocus();
    } else {
        DisableNewGroup();
        cmdOk.setEnabled(false);
        OldPasswordAccepted = false;
        txtPwdOld.SetFocus();
    }
}

// Whatever way the dialog closes, nothing typed stays in its boxes.
void frmSetPwd::Form_Unload(int&) {
    txtPwdOld.setText("");
    txtPwdNew.setText("");
    txtPwdRetype.setText("");
}

// An earlier check counts only for the text it saw: after "abc" is accepted, typing a "d" makes
// the check due again. The new group opens at the first character, before anything is verified, so
// that Tab has a box to go to; emptying the old box closes it again.
void frmSetPwd::txtPwdOld_Change() {
    OldPasswordAccepted = false;
    if (txtPwdOld.TextLength() == 0) {
        DisableNewGroup();
    } else {
        EnableNewGroup();
    }
}

void frmSetPwd::txtPwdOld_LostFocus() {
    // CancelPressed is set on mouse down because the click itself would come after the focus had
    // left the box, too late to stop the message about a wrong password.
    if (CancelPressed || !IsLoaded()) {
        return;
    }
    if (CheckOldPassword()) {
        OldPasswordAccepted = true;
    }
}

void frmSetPwd::txtPwdNew_Change() {
    cmdOk.setEnabled(txtPwdNew.TextLength() > 0);
}

void frmSetPwd::cmdCancel_MouseDown(int, int, float, float) {
    CancelPressed = true;
}

void frmSetPwd::cmdCancel_Click() {
    Unload();
}

void frmSetPwd::cmdOk_Click() {
    // Enter can trigger OK while the focus is still in the old box, with its lost-focus check not
    // yet made. A refusal has already been reported by CheckOldPassword, so this just stops.
    if (!OldPasswordAccepted) {
        if (!CheckOldPassword()) {
            return;
        }
        OldPasswordAccepted = true;
    }
    std::string typed = txtPwdNew.Text();
    std::string retyped = txtPwdRetype.Text();
    // Compared now, because both copies are given up before the message box below can hold this
    // function open.
    const bool same = typed == retyped;
    if (same) {
        // Making the digest takes a moment too: a second Enter must not reach the setup dialog.
        platform::DropInputDuring([&] { program.settings.SetPassword(typed); });
    }
    platform::forgetText(typed);
    platform::forgetText(retyped);
    if (same) {
        Unload();
        return;
    }
    platform::MsgBox("The retype value does not match the first value.\r\nTry again.",
                     platform::MsgBoxIcon::Stop);
    // OldPasswordAccepted stays true, so after a mismatch only the new password has to be typed
    // again.
    txtPwdNew.setText("");
    txtPwdRetype.setText("");
    txtPwdNew.SetFocus();
}

// Empties the boxes as well as disabling them, so a new password typed before a failed check has
// to be entered again.
void frmSetPwd::DisableNewGroup() {
    for (platform::Control* control : std::initializer_list<platform::Control*>{
             &lblPwdNew, &lblPwdRetype, &txtPwdNew, &txtPwdRetype}) {
        control->setEnabled(false);
    }
    txtPwdNew.setText("");
    txtPwdRetype.setText("");
}

void frmSetPwd::EnableNewGroup() {
    for (platform::Control* control : std::initializer_list<platform::Control*>{
             &lblPwdNew, &lblPwdRetype, &txtPwdNew, &txtPwdRetype}) {
        control->setEnabled(true);
    }
}

void frmSetPwd::DisableOldGroup() {
    lblPwdOld.setEnabled(false);
    txtPwdOld.setEnabled(false);
    EnableNewGroup();
}

bool frmSetPwd::CheckOldPassword() {
    std::string typed = txtPwdOld.Text();
    bool right = false;
    // The check takes a tenth of a second: what is typed meanwhile is not the next box's.
    platform::DropInputDuring([&] { right = program.settings.PasswordMatches(typed); });
    platform::forgetText(typed);
    if (right) {
        return true;
    }
    platform::MsgBox("That is not correct.\r\n\r\nTry Again.  You did write it down, didn't you.",
                     platform::MsgBoxIcon::Stop, "Change Password");
    DisableNewGroup();
    txtPwdOld.SetFocus();
    txtPwdOld.setText("");
    return false;
}

void ShowSetPwd(Program& program) {
    frmSetPwd form(program);
    form.ShowModal();
}

} // namespace ssnuvok

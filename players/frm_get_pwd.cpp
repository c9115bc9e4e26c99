/*
 * Asks for the password in a modal window and leaves the answer in program.PasswordResult. Loading
 * writes FalseText there and starts the timer; a matching password replaces it with TrueText, so
 * cancelling and running out of time need not write anything. Each of these ways out calls Unload,
 * which leads to the one clean-up handler.
 */
#include "players/frm_get_pwd.h"

#include "platform/system/password_digest.h"
#include "platform/system/runtime.h"
#include "program/activity.h"
#include "program/program.h"
#include "program/shared_routines.h"

namespace ssnuvok {

frmGetPwd::frmGetPwd(Program& program)
    : Form("frmGetPwd"), lblMsg(*this, {105, 105, 4320, 540}),
      Frame3D1(*this, {105, 675, 4320, 645}, "PASSWORD"), txtPwd(Frame3D1, {1785, 210, 2295, 360}),
      cmdOk(*this, {945, 1485, 1095, 375}, "Ok"),
      cmdCancel(*this, {2625, 1470, 975, 375}, "Cancel"), Timer1(*this), program(program) {
    setCaption("Password");
    setBorderStyle(platform::BorderStyle::FixedDouble);
    setControlBox(false);
    setBackColor(platform::Color::rgb(0xC0, 0xC0, 0xC0));
    setWidth(4515);
    setHeight(2025);

    lblMsg.setBackColor(platform::Color::rgb(0xFF, 0, 0));
    lblMsg.setForeColor(platform::Color::rgb(0x40, 0, 0));
    lblMsg.setFont({"MS Serif", 9.75f, true});
    lblMsg.setInset(true); // the message keeps off the edges of its red field
    txtPwd.setBackColor(platform::Color::rgb(0xC0, 0xC0, 0xC0));
    txtPwd.setFont({"MS Sans Serif", 9.75f, true});
    txtPwd.setPasswordChar('-');
    cmdOk.setDefault(true);
    cmdCancel.setCancel(true);
    Timer1.setInterval(10000);
    Timer1.setEnabled(false);

    cmdOk.onClick = [this] { cmdOk_Click(); };
    cmdCancel.onClick = [this] { cmdCancel_Click(); };
    Timer1.onTimer = [this] { Timer1_Timer(); };
}

void frmGetPwd::Form_Load() {
    CenterForm(*this);
    lblMsg.setCaption("This screen saver is password protected.  "
                      "You must type in the password to turn it off.");
    program.PasswordResult = FalseText;
    // The 10000 ms cover the whole prompt: a wrong password does not start them again.
    Timer1.setEnabled(true);
    platform::SetSysModalWindow(*this);
    txtPwd.SetFocus(); // first in the tab order
}

void frmGetPwd::cmdOk_Click() {
    std::string typed = txtPwd.Text();
    const bool right = program.settings.PasswordMatches(typed);
    // Stands before the branch so that the local copy is given up after a wrong password as well
    // as a right one.
    platform::forgetText(typed);
    if (!right) {
        lblMsg.setCaption("The password you entered was invalid, check your password and try "
                          "again.");
        txtPwd.SetFocus();
        return;
    }
    program.PasswordResult = TrueText;
    Unload();
}

void frmGetPwd::cmdCancel_Click() {
    // The run goes on after a cancel, so the next accepted mouse movement should cost a pause
    // instead of ending it. ParkCursor also renews the position that movements are compared with.
    program.IgnoreNextActivity = true;
    ParkCursor(program);
    Unload();
}

void frmGetPwd::Timer1_Timer() {
    Unload();
}

// Every way out of the prompt passes here: the timer stops and what was typed goes with the
// window.
void frmGetPwd::Form_Unload(int&) {
    Timer1.setEnabled(false);
    txtPwd.setText("");
}

void ShowGetPwd(Program& program) {
    frmGetPwd form(program);
    form.ShowModal();
}

} // namespace ssnuvok

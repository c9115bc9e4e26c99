#pragma once

#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "platform/forms/frame.h"
#include "platform/forms/label.h"
#include "platform/forms/text_box.h"

namespace ssnuvok {

struct Program;

// The dialog in which the user sets a first password or changes the one there is: the old one
// is verified before a new one is taken, the new one is typed twice. It reaches the password
// only through SetPassword, PasswordMatches and HasPassword; the settings file changes only when
// the setup dialog is left with "OK".
class frmSetPwd : public platform::Form {
public:
    explicit frmSetPwd(Program& program);

    platform::Frame Frame3D1;
    platform::Label lblPwdOld;
    platform::TextBox txtPwdOld;
    platform::Label lblPwdNew;
    platform::TextBox txtPwdNew;
    platform::Label lblPwdRetype;
    platform::TextBox txtPwdRetype;
    platform::CommandButton cmdOk;
    platform::CommandButton cmdCancel;

private:
    void Form_Load() override;
    void Form_Unload(int& cancel) override;
    void txtPwdOld_Change();
    void txtPwdOld_LostFocus();
    void txtPwdNew_Change();
    void cmdCancel_MouseDown(int button, int shift, float x, float y);
    void cmdCancel_Click();
    void cmdOk_Click();

    void DisableNewGroup();
    void EnableNewGroup();
    void DisableOldGroup();
    // Steps 2 and 3 of leaving the old box: true when the old password is the one set; otherwise
    // the user is told, and the old box is emptied and has the focus again.
    bool CheckOldPassword();

    Program& program;
    // The mouse went down on "Cancel": leaving the old box checks nothing.
    bool CancelPressed = false;
    // No password is set, or the old box holds the one set, unchanged since it was checked.
    bool OldPasswordAccepted = false;
};

// Shows the dialog modally; returns when it has closed.
void ShowSetPwd(Program& program);

} // namespace ssnuvok

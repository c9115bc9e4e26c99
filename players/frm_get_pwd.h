#pragma once

#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "platform/forms/frame.h"
#include "platform/forms/label.h"
#include "platform/forms/text_box.h"
#include "platform/forms/timer.h"

namespace ssnuvok {

struct Program;

// The prompt that guards the end of a protected run. It leaves PasswordResult "True" when the
// right password was confirmed, "False" when it was cancelled or its ten seconds ran out.
class frmGetPwd : public platform::Form {
public:
    explicit frmGetPwd(Program& program);

    platform::Label lblMsg;
    platform::Frame Frame3D1;
    platform::TextBox txtPwd;
    platform::CommandButton cmdOk;
    platform::CommandButton cmdCancel;
    platform::Timer Timer1;

private:
    void Form_Load() override;
    void Form_Unload(int& cancel) override;
    void cmdOk_Click();
    void cmdCancel_Click();
    void Timer1_Timer();

    Program& program;
};

// Shows the prompt modally; returns when it has closed.
void ShowGetPwd(Program& program);

} // namespace ssnuvok

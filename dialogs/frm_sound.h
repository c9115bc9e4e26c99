#pragma once

#include "platform/forms/check_3d.h"
#include "platform/forms/command_3d.h"
#include "platform/forms/dir_list_box.h"
#include "platform/forms/drive_list_box.h"
#include "platform/forms/file_list_box.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/panel_3d.h"

#include <string>

namespace ssnuvok {

struct Program;

// The dialog in which the user picks the WAV sound of a run: one file, or every WAV file of a
// folder, and whether it plays again at every pass. Each choice goes into the settings record
// at once; "TEST" plays the chosen file to its end. Its hover help goes into the setup dialog's
// status box.
class frmSound : public platform::Form {
public:
    explicit frmSound(Program& program);

    platform::Panel3D Panel3D2;
    platform::Panel3D Panel3D1;
    platform::DirListBox Dir1;
    platform::FileListBox File1;
    platform::Panel3D Panel3D6;
    platform::DriveListBox Drive1;
    platform::Panel3D Panel3D7;
    platform::Label Label2;
    platform::Check3D Check3D2;
    platform::Check3D Check3D1;
    platform::Panel3D Panel3D3;
    platform::Command3D cmdOK;
    platform::Panel3D Panel3D4;
    platform::Command3D Command3D1;

private:
    void Form_Load() override;
    void Drive1_Change();
    void Dir1_Change();
    void File1_Click();
    void Check3D1_Click();
    void Check3D2_Click();
    void Command3D1_Click();
    void cmdOK_Click();

    // Label2: the count of the listed files when every file plays, else the chosen one.
    void ShowSelection();

    Program& program;
};

// Shows the dialog modally; returns when it has closed.
void ShowSound(Program& program);

} // namespace ssnuvok

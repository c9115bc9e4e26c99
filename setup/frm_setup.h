#pragma once

#include "platform/forms/check_3d.h"
#include "platform/forms/combo_box.h"
#include "platform/forms/command_3d.h"
#include "platform/forms/dir_list_box.h"
#include "platform/forms/drive_list_box.h"
#include "platform/forms/file_list_box.h"
#include "platform/forms/form.h"
#include "platform/forms/hscroll_bar.h"
#include "platform/forms/label.h"
#include "platform/forms/list_box.h"
#include "platform/forms/panel_3d.h"
#include "platform/forms/text_box.h"

#include <string>

namespace ssnuvok {

struct Program;

// The setup dialog: the content type, its folder and file, the playback options, the sound and
// password switches, the speed, and a status box with help for the control under the mouse.
// Every control writes its setting into the settings record the moment it changes; "OK" leaves
// the record for Main to save, "Cancel" leaves without a word written.
class frmSetup : public platform::Form {
public:
    explicit frmSetup(Program& program);
    ~frmSetup() override;

    // Whether the dialog was left with "OK".
    bool Confirmed() const { return confirmed; }

    platform::Panel3D Panel3D1;
    platform::Label Label5;
    platform::Panel3D Frame3D1;
    platform::ListBox List1;
    platform::Panel3D Frame3D4;
    platform::DriveListBox Drive1;
    platform::DirListBox Dir1;
    platform::Label Label1;
    platform::FileListBox File1;
    platform::Panel3D Frame3D8;
    platform::Check3D Check3D8;
    platform::Check3D Check3D2;
    platform::Panel3D Panel3D5;
    platform::ComboBox Combo1;
    platform::Check3D Check3D1;
    platform::ComboBox Combo2;
    platform::Check3D Check3D3;
    platform::TextBox Text1;
    platform::Check3D Check3D6;
    platform::Check3D Check3D5;
    platform::Check3D Check3D7;
    platform::Command3D cmdSetText;
    platform::Panel3D Panel3D11;
    platform::Check3D Check3D4;
    platform::Command3D cmdSetSound;
    platform::Panel3D Frame3D6;
    platform::Check3D ChkPwdEnabled;
    platform::Command3D cmdSetPwd;
    platform::Panel3D Frame3D2;
    platform::Label Label3;
    platform::Label Label2;
    platform::HScrollBar HScroll2;
    platform::Panel3D Panel3D2;
    platform::Command3D cmdOK;
    platform::Panel3D Panel3D3;
    platform::Command3D CmdShow;
    platform::Panel3D Panel3D4;
    platform::Command3D CmdCancel;
    platform::Label Label4;

private:
    void Form_Load() override;
    void List1_Click();
    void Drive1_Change();
    void Dir1_Change();
    void File1_Click();
    void File1_MouseMove(int button, int shift, float X, float Y);
    void Check3D8_Click();
    void Check3D2_Click();
    void Check3D1_Click();
    void Combo1_Click();
    void Combo2_Click();
    void Check3D3_Click();
    void Text1_Change();
    void Check3D6_Click();
    void Check3D5_Click();
    void Check3D7_Click();
    void cmdSetText_Click();
    void Check3D4_Click();
    void cmdSetSound_Click();
    void ChkPwdEnabled_Click();
    void cmdSetPwd_Click();
    void HScroll2_Change();
    void cmdOK_Click();
    void CmdShow_Click();
    void CmdCancel_Click();
    void Label4_DblClick();

    // Shows the option set of a content type in Frame3D8 and hides the other two; every set
    // shows for a type that is none of the three.
    void ShowOptionSet(const std::string& type);
    // The count of the file list and a word: "12 images selected.".
    std::string FileCount(const std::string& words) const;

    Program& program;
    bool confirmed = false;
};

// Shows the setup dialog modally; true when it was left with "OK".
bool ShowSetup(Program& program);

} // namespace ssnuvok

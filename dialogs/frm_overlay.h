#pragma once

#include "platform/forms/command_3d.h"
#include "platform/forms/common_dialog.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/option_3d.h"
#include "platform/forms/panel_3d.h"
#include "platform/forms/text_box.h"
#include "platform/media/picture_box.h"
#include "store/overlay_table.h"

#include <array>
#include <string>

namespace ssnuvok {

struct Program;

// The overlay text dialog: the message the slide show writes over its pictures, its font and
// size, its colour and its position, over a sample of the picture chosen in the setup dialog.
// It edits the single overlay of the settings, or in per-picture mode the overlay table's
// column of the file selected in the setup dialog. Every edit is stored the moment it is made;
// "OK" only closes the dialog.
class frmOverlay : public platform::Form {
public:
    explicit frmOverlay(Program& program);

    // The overlay table's column edited in per-picture mode: the position of the file selected
    // in the setup dialog's file list when the dialog loaded, -1 when none was.
    int OverlayNumber = -1;

    platform::Panel3D Panel3D4;
    platform::CommonDialog CMDialog1;
    platform::Panel3D Panel3D3;
    platform::Command3D cmdFont;
    platform::Command3D cmdColor;
    std::array<platform::Option3D, 2> Option3D1; // "Center", "Size to Image"
    platform::Panel3D Panel3D2;
    platform::TextBox Text1;
    platform::Panel3D Panel3D1;
    platform::PictureBox Picture1;
    platform::Label Label1;
    platform::Panel3D Panel3D5;
    platform::Command3D cmdOk;

private:
    void Form_Load() override;
    void Text1_Change();
    void cmdFont_Click();
    void cmdColor_Click();
    void Option3D1_Click(int Index);
    void cmdOk_Click();

    // The sample's text sized to itself in the middle of the picture box, or filling the box
    // from the top.
    void CenterLayout();
    void FillLayout();
    // The layout of the position chosen, again, after the text or its font has changed.
    void LayOutSample();
    // A value of the overlay being edited; null in per-picture mode for an overlay number the
    // table has no column for.
    std::string* Overlay(OverlayTable::Row row);
    // The setup dialog's status box shows a help text, while it is open.
    void ShowHelp(const std::string& text);

    Program& program;
};

// Shows the dialog modally; returns when it has been closed.
void ShowOverlay(Program& program);

} // namespace ssnuvok

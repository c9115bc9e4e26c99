#pragma once

#include "platform/forms/file_list_box.h"
#include "platform/forms/form.h"
#include "platform/media/video_window.h"

namespace ssnuvok {

struct Program;

// The full-screen window that plays one AVI file, centred on black and repeated without end,
// at the set speed and zoom, with the sound once at the start or after passes of the video.
class frmRunAvi : public platform::Form {
public:
    explicit frmRunAvi(Program& program);

    platform::FileListBox File1; // the sounds
    platform::VideoWindow MCIWnd1;

private:
    void Form_Load() override;
    void Form_KeyDown(int& keyCode, int shift) override;
    void Form_MouseMove(int button, int shift, float X, float Y) override;
    void MCIWnd1_ModeChanged(int value);

    void ReportActivity(float X, float Y);

    Program& program;
};

// Shows the window modally; returns when it has closed.
void ShowRunAvi(Program& program);

} // namespace ssnuvok

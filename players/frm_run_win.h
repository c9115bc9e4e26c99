#pragma once

#include "platform/forms/file_list_box.h"
#include "platform/forms/form.h"
#include "platform/forms/timer.h"
#include "platform/media/animation.h"

namespace ssnuvok {

struct Program;

// The full-screen window that plays FLI/FLC animations: one file without end, or every file of
// the animation folder in turn, with the sound once at the start or once per pass.
class frmRunWin : public platform::Form {
public:
    explicit frmRunWin(Program& program);

    platform::Animation Animation1;
    platform::FileListBox File2; // the animation files
    platform::FileListBox File1; // the sounds
    platform::Timer Timer1;

private:
    void Form_Load() override;
    void Form_Resize() override;
    void Form_MouseMove(int button, int shift, float X, float Y) override;
    void Animation1_PlaybackEnded(int value);
    void Animation1_KeyDown(int& keyCode, int shift);
    void Animation1_KeyPress(int& keyAscii);
    void Animation1_MouseMove(int button, int shift, float X, float Y);
    void Timer1_Timer();

    void CenterAnimation();
    void OpenAnimation(int index);
    void ReportActivity(float X, float Y);

    Program& program;
};

// Shows the window modally; returns when it has closed.
void ShowRunWin(Program& program);

} // namespace ssnuvok

#pragma once

#include "platform/forms/file_list_box.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/timer.h"
#include "platform/media/picture_box.h"

#include <string>

namespace ssnuvok {

struct Program;

// The full-screen slide show: the one picture chosen, or every BMP and WMF picture of the
// picture folder in turn, centred on black, with an overlay text written over it (one for all
// pictures, or one of the overlay table per picture), and the sound once at the start or at
// every slide.
class frmShow : public platform::Form {
public:
    explicit frmShow(Program& program);

    platform::FileListBox File1; // the pictures
    platform::FileListBox File2; // the sounds
    platform::PictureBox Picture1;
    platform::Label Label1;
    platform::Timer Timer2;

private:
    void Form_Load() override;
    void Form_KeyDown(int& keyCode, int shift) override;
    void Form_MouseMove(int button, int shift, float X, float Y) override;
    void Picture1_KeyDown(int& keyCode, int shift);
    void Picture1_MouseMove(int button, int shift, float X, float Y);
    void Timer2_Timer();

    void LoadSteps();
    void ShowNextPicture();
    void ApplyOverlay(const std::string& text, const std::string& font, const std::string& color,
                      const std::string& size);
    void ApplySingleOverlay();
    void LayOutOverlay();
    void CenterPicture();
    void ReportActivity(float X, float Y);

    Program& program;
};

// Shows the window modally; returns when it has closed.
void ShowShow(Program& program);

} // namespace ssnuvok

#include "players/frm_run_avi.h"

#include "platform/media/sound.h"
#include "platform/system/runtime.h"
#include "program/activity.h"
#include "program/failure_rules.h"
#include "program/program.h"
#include "program/shared_routines.h"

namespace ssnuvok {

frmRunAvi::frmRunAvi(Program& program)
    : Form("frmRunAvi", platform::ScaleMode::Pixel),
      File1(*this, {0, 0, 100, 100}, program.machine, "*.wav"),
      MCIWnd1(*this, {0, 0, 0, 0}, program.machine), program(program) {
    setBorderStyle(platform::BorderStyle::None);
    setControlBox(false);
    // Above a desktop's panels, as every player is.
    setWindowState(platform::WindowState::Maximized);
    setBackColor(platform::Color::rgb(0, 0, 0));

    File1.setVisible(false);
    MCIWnd1.setSpeed(1000);
    MCIWnd1.setZoom(100);
    MCIWnd1.onModeChanged = [this](int value) { MCIWnd1_ModeChanged(value); };
}

void frmRunAvi::Form_Load() {
    Settings& s = program.settings;
    // A protected run keeps the desktop out of reach from the moment the player shows.
    setHoldsInput(ProtectedRun(s));
    ParkCursor(program);
    program.IgnoreNextActivity = true;
    program.SoundIndex = 0;
    ReportFailure([&] { File1.setPath(s.SoundPath); });
    ReportFailure([&] {
        setWidth(platform::ScreenWidthTwips());
        setHeight(platform::ScreenHeightTwips());
        CenterForm(*this);
        // No delay of it is used here; only its failures are.
        ComputeIntervals(program);
    });
    ReportFailure([&] { MCIWnd1.setFileName(JoinPath(s.Videodir, s.Vdofile)); });
    ReportFailure([&] {
        if (IsMinusOne(s.ScaleAvi)) {
            MCIWnd1.setZoom(s.ScaleAviAmt);
        }
    });
    ReportFailure([&] { MCIWnd1.setSpeed(IntegerFromText(s.Playspeed) * 50); });
    if (MCIWnd1.Width() > ScaleWidth() - 10 || MCIWnd1.Height() > ScaleHeight() - 10) {
        platform::MsgBox("The AVI file has been scaled larger than your screen size, please set "
                         "the \"Scale Avi\" setting to a lower value.");
        // The window stays black; without the control over it every movement counts.
        MCIWnd1.setVisible(false);
        return;
    }
    ReportFailure([&] {
        MCIWnd1.Move({(ScaleWidth() - MCIWnd1.Width()) / 2, (ScaleHeight() - MCIWnd1.Height()) / 2,
                      MCIWnd1.Width(), MCIWnd1.Height()});
    });
    ReportFailure([&] { MCIWnd1.setCommand("Play"); });
    ReportFailure([&] {
        if (IsTrue(s.UseSound) && IsFalse(s.SoundRepeat)) {
            // The video plays on during the sound, so it is seen with it.
            if (!Visible()) {
                Show();
            }
            platform::sndPlaySound(program.machine, JoinPath(s.SoundPath, s.SoundName), 0);
        }
    });
}

// Only the end of the video starts it again; the sounds come with the passes.
void frmRunAvi::MCIWnd1_ModeChanged(int) {
    if (MCIWnd1.Mode() != "stopped") {
        return;
    }
    const Settings& s = program.settings;
    if (IsTrue(s.UseSound)) {
        if (program.SoundIndex <= File1.ListCount() - 1) {
            if (IsTrue(s.SoundRepeat)) {
                program.CurrentSoundFile =
                    IsTrue(s.PlayAllSounds) ? File1.List(program.SoundIndex) : s.SoundName;
                PlayCurrentSound(program);
            }
            ++program.SoundIndex;
        } else {
            program.SoundIndex = 0;
        }
    }
    if (MCIWnd1.Position() == MCIWnd1.EndPosition()) {
        MCIWnd1.setPosition(0);
        MCIWnd1.setCommand("Play");
    } else if (MCIWnd1.Position() == 0) {
        MCIWnd1.setCommand("Play");
    }
}

void frmRunAvi::ReportActivity(float X, float Y) {
    CheckActivity(program, X, Y);
    if (program.EndRequested) {
        Unload();
    }
}

void frmRunAvi::Form_MouseMove(int, int, float X, float Y) {
    ReportActivity(X, Y);
}

void frmRunAvi::Form_KeyDown(int&, int) {
    ReportActivity(KeyActivityPosition, KeyActivityPosition);
}

void ShowRunAvi(Program& program) {
    frmRunAvi form(program);
    form.ShowModal();
}

} // namespace ssnuvok

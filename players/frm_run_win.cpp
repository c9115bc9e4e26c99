/*
 * Plays animation files in a black, maximized window, with a timer for repeated sounds that runs
 * apart from the video. Loading carries the settings over to the controls and opens the first
 * file; from then on the end of each playback either closes the window or brings up the next file.
 * The places in the two file lists are kept in program, not in the window, so loading sets them
 * back to 0. Keys and mouse movements, from the window or from the control on it, meet in
 * ReportActivity, which closes the window once an end has been requested.
 */
#include "players/frm_run_win.h"

#include "platform/media/sound.h"
#include "platform/system/failure.h"
#include "program/activity.h"
#include "program/program.h"
#include "program/shared_routines.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace ssnuvok {
frmRunWin::frmRunWin(Program& program)
    : Form("frmRunWin", platform::ScaleMode::Pixel),
      Animation1(*this, {0, 0, 320, 200}, program.machine),
      File2(*this, {0, 0, 100, 100}, program.machine, "*.fl*"),
      File1(*this, {0, 0, 100, 100}, program.machine, "*.wav"), Timer1(*this), program(program) {
    setBorderStyle(platform::BorderStyle::None);
    setControlBox(false);
    setWindowState(platform::WindowState::Maximized);
    setBackColor(platform::Color::rgb(0, 0, 0));

    Animation1.setLoopCount(0);
    Animation1.setFrameDelayMs(0);
    Animation1.setFadeIn(0);
    Animation1.setFadeOut(0);
    Animation1.setFadeInTime(250);
    Animation1.setFadeOutTime(250);
    Animation1.setFullScreenMode(false);
    File2.setVisible(false);
    File1.setVisible(false);
    Timer1.setInterval(1000);

    Animation1.onPlaybackEnded = [this](int value) { Animation1_PlaybackEnded(value); };
    Animation1.onKeyDown = [this](int& keyCode, int shift) { Animation1_KeyDown(keyCode, shift); };
    Animation1.onKeyPress = [this](int& keyAscii) { Animation1_KeyPress(keyAscii); };
    Animation1.onMouseMove = [this](int button, int shift, float X, float Y) {
        Animation1_MouseMove(button, shift, X, Y);
    };
    Timer1.onTimer = [this] { Timer1_Timer(); };
}

void frmRunWin::Form_Load() {
    Settings& s = program.settings;
    // A protected run keeps the desktop out of reach from the moment the player shows.
    setHoldsInput(ProtectedRun(s));
    ParkCursor(program);
    ComputeIntervals(program);
    program.IgnoreNextActivity = true;
    File2.setPath(s.Videodir);
    File1.setPath(s.SoundPath);
    program.SoundIndex = 0;
    program.AnimationIndex = 0;
    Animation1.setFadeInTime(s.FliFadeSpeed);
    Animation1.setFadeOutTime(s.FliFadeSpeed);
    if (IsTrue(s.FadeFli)) {
        Animation1.setFadeIn(1);
        Animation1.setFadeOut(1);
    } else {
        Animation1.setFadeIn(0);
        Animation1.setFadeOut(0);
    }
    Animation1.setFrameDelayMs(program.FrameDelay);
    // Only the folder show takes its loop count from the settings; a single file keeps the 0 set
    // in the constructor.
    if (IsMinusOne(s.PlayAllFli)) {
        Animation1.setLoopCount(s.LoopEachFli);
        Animation1.setAnimFile(JoinPath(s.Videodir, File2.List(program.AnimationIndex)));
    } else {
        Animation1.setAnimFile(JoinPath(s.Videodir, s.Vdofile));
    }
    if (IsMinusOne(s.FullScreen)) {
        Animation1.setFullScreenMode(true);
    } else if (IsZero(s.FullScreen)) {
        Animation1.setFullScreenMode(false);
    }
    // Has to follow the opening of the file, because the position is worked out from that file's
    // frame size.
    CenterAnimation();
    if (IsTrue(s.UseSound) && IsTrue(s.SoundRepeat)) {
        // One pass of the first file. A pass longer than a timer of the time could count still
        // gets its sound.
        const std::int64_t pass = std::int64_t(program.FrameDelay) * Animation1.FrameCount();
        // The product is formed in 64 bits and only then cut to the range of int. With a delay of
        // 70 ms and 200 frames the sound comes every 14000 ms. The interval is not worked out
        // again when a later file of the folder opens.
        Timer1.setInterval(int(std::clamp<std::int64_t>(pass, 0, INT_MAX)));
        Timer1.setEnabled(true);
    } else if (IsTrue(s.UseSound)) {
        Timer1.setEnabled(false);
        platform::sndPlaySound(program.machine, JoinPath(s.SoundPath, s.SoundName), 0);
    } else {
        Timer1.setEnabled(false);
    }
}

// The control at the file's size, in the middle of the window.
void frmRunWin::CenterAnimation() {
    const int width = Animation1.FrameWidth();
    const int height = Animation1.FrameHeight();
    // In a window of 800 x 600 a file of 320 x 200 lands at 240, 200. A file larger than the
    // window gets a negative corner and is cut off evenly on both sides.
    Animation1.Move({(ScaleWidth() - width) / 2, (ScaleHeight() - height) / 2, width, height});
}

void frmRunWin::Form_Resize() {
    CenterAnimation();
}

void frmRunWin::Animation1_PlaybackEnded(int) {
    // Hidden while the file is exchanged and the control moved; it is shown again only when the
    // new file is in place and playing.
    Animation1.setVisible(false);
    if (!IsMinusOne(program.settings.PlayAllFli)) {
        Unload();
        return;
    }
    const int count = File2.ListCount();
    // With three files the index runs 0, 1, 2, 0. An empty list gives 0 as well.
    program.AnimationIndex =
        program.AnimationIndex < count - 1 ? std::int16_t(program.AnimationIndex + 1) : 0;
    // May settle on a later file than the one asked for. It then stores that file's index, so the
    // next step counts on from what was really opened.
    OpenAnimation(program.AnimationIndex);
    CenterAnimation();
    Animation1.setPlay(true);
    Animation1.setVisible(true);
}

// A file of the folder that has gone or broken since the list was read is passed over, so that
// the show goes on with the next one; only when none of them opens does the failure end the run.
void frmRunWin::OpenAnimation(int index) {
    // At least one try is made, so an empty list still ends in the failure of that try instead of
    // an endless loop.
    const int count = std::max(1, File2.ListCount());
    for (int tried = 1;; ++tried) {
        try {
            Animation1.setAnimFile(JoinPath(program.settings.Videodir, File2.List(index)));
            program.AnimationIndex = std::int16_t(index);
            return;
        } catch (const platform::Failure&) {
            // Each file gets one try: with three files and a start at 1 the order is 1, 2, 0, and
            // the failure of the third try goes to the caller.
            if (tried >= count) {
                throw;
            }
        }
        index = index < count - 1 ? index + 1 : 0;
    }
}

void frmRunWin::Timer1_Timer() {
    const Settings& s = program.settings;
    if (IsTrue(s.UseSound) && IsTrue(s.SoundRepeat)) {
        program.CurrentSoundFile =
            IsTrue(s.PlayAllSounds) ? File1.List(program.SoundIndex) : s.SoundName;
        PlayCurrentSound(program);
    }
    // Moves on even when the same sound is played each time. With no sound files the comparison is
    // 0 < -1, so the index stays 0.
    program.SoundIndex =
        program.SoundIndex < File1.ListCount() - 1 ? std::int16_t(program.SoundIndex + 1) : 0;
}

void frmRunWin::ReportActivity(float X, float Y) {
    CheckActivity(program, X, Y);
    if (program.EndRequested) {
        Unload();
    }
}

void frmRunWin::Form_MouseMove(int, int, float X, float Y) {
    ReportActivity(X, Y);
}

void frmRunWin::Animation1_MouseMove(int, int, float X, float Y) {
    ReportActivity(X, Y);
}

void frmRunWin::Animation1_KeyDown(int&, int) {
    // Minus one for both coordinates makes CheckActivity request the end at once, without the
    // pause that a first mouse movement may get.
    ReportActivity(KeyActivityPosition, KeyActivityPosition);
}

void frmRunWin::Animation1_KeyPress(int&) {
    ReportActivity(KeyActivityPosition, KeyActivityPosition);
}

void ShowRunWin(Program& program) {
    frmRunWin form(program);
    form.ShowModal();
}

} // namespace ssnuvok

/*
 * Shows pictures centred on a black screen, with an optional text in a label that lies inside the
 * picture box. Loading applies the settings and, when a single picture is chosen, shows it
 * straight away; after that the timer drives the sounds, the picture index and, for a whole
 * folder, the change of slides. A slide is built in a fixed order, picture, text, then placement,
 * because the placement reads the sizes of both. A failure while loading gives one message and
 * skips the rest of the loading, whereas a failure during a slide change costs only the step it
 * happened in.
 */
#include "players/frm_show.h"

#include "platform/media/sound.h"
#include "platform/system/failure.h"
#include "platform/system/runtime.h"
#include "program/activity.h"
#include "program/failure_rules.h"
#include "program/overlay_label.h"
#include "program/program.h"
#include "program/shared_routines.h"

#include <cmath>
#include <cstdint>
#include <new>

namespace ssnuvok {

namespace {

constexpr const char* LoadingFailure =
    "Error loading picture.  Check that the picture/directory specified in the setup screen "
    "still exists or, if text overlay is enabled, that a font & color has been chosen for the "
    "overlay text.";

// A failure of a step of the slide change: an invalid value is passed over in silence, any
// other is reported; the show goes on with the next step either way.
void SlideStep(const std::function<void()>& step) {
    // Exceptions of other types are not caught here and leave the slide change.
    try {
        step();
    } catch (const platform::Failure& failure) {
        if (failure.code() != platform::code::TypeMismatch &&
            failure.code() != platform::code::InvalidPropertyValue) {
            ShowErrorText(failure.code());
        }
    } catch (const std::bad_alloc&) {
        // bad_alloc carries no failure code, so it is given the one for lack of memory and
        // reported like the others.
        ShowErrorText(platform::code::OutOfMemory);
    }
}

} // namespace

frmShow::frmShow(Program& program)
    : Form("frmShow"), File1(*this, {0, 0, 1500, 1500}, program.machine, "*.bmp;*.wmf"),
      File2(*this, {0, 0, 1500, 1500}, program.machine, "*.wav"),
      Picture1(*this, {2175, 2100, 2955, 2220}, program.machine),
      Label1(Picture1, {0, 0, 2955, 600}, "TEXT OVERLAY"), Timer2(*this), program(program) {
    setBorderStyle(platform::BorderStyle::None);
    setControlBox(false);
    setWindowState(platform::WindowState::Maximized);
    setBackColor(platform::Color::rgb(0, 0, 0));

    File1.setVisible(false);
    File2.setVisible(false);
    Picture1.setBorder(false);
    // The box takes the size of its picture, which CenterPicture and the overlay's placement rely
    // on.
    Picture1.setAutoSize(true);
    // Hidden until it has a picture: an empty box would stand white on the black screen.
    Picture1.setVisible(false);
    Label1.setForeColorNumber(0xFFFF00);
    Label1.setFontName("Chell Chrome");
    Label1.setFontSize(24);
    Label1.setFontBold(true);
    StyleOverlayLabel(Label1);
    Timer2.setInterval(2000);
    Timer2.setEnabled(true);

    Picture1.onKeyDown = [this](int& keyCode, int shift) { Picture1_KeyDown(keyCode, shift); };
    Picture1.onMouseMove = [this](int button, int shift, float X, float Y) {
        Picture1_MouseMove(button, shift, X, Y);
    };
    Timer2.onTimer = [this] { Timer2_Timer(); };
}

void frmShow::Form_Load() {
    // A protected run keeps the desktop out of reach from the moment the player shows.
    setHoldsInput(ProtectedRun(program.settings));
    ParkCursor(program);
    // The timer already runs from the constructor. A failure before LoadSteps sets the interval
    // therefore leaves the show ticking every 2000 ms.
    try {
        LoadSteps();
    } catch (const platform::Failure&) {
        platform::MsgBox(LoadingFailure);
    } catch (const std::bad_alloc&) {
        platform::MsgBox(LoadingFailure);
    }
}

// Loading, steps 2 to 10; a failure stops it where it happens.
void frmShow::LoadSteps() {
    const Settings& s = program.settings;
    ComputeIntervals(program);
    Label1.setVisible(false);
    // One text for all pictures can be set before any picture is there. A colour or size that
    // cannot be used fails here and stops the loading before a picture is opened.
    if (IsTrue(s.UseOverlay) && IsFalse(s.MultiOverlay)) {
        ApplySingleOverlay();
    }
    // A centred label must be as large as its text for the middle to be worked out; otherwise
    // PlaceOverlay stretches it over the box.
    Label1.setAutoSize(IsTrue(s.CenterText));
    program.PictureIndex = 0;
    program.SoundIndex = 0;
    program.IgnoreNextActivity = true;
    File1.setPath(s.GFileDir);
    File2.setPath(s.SoundPath);
    Timer2.setInterval(program.SlideDelay);
    Timer2.setEnabled(true);
    // With the whole folder chosen nothing is drawn yet: the first picture comes with the first
    // tick, one SlideDelay later.
    if (!IsTrue(s.ShowAll)) {
        Picture1.setPicture(JoinPath(s.GFileDir, s.GFile));
        CenterPicture();
        if (IsTrue(s.UseOverlay) && IsFalse(s.MultiOverlay)) {
            LayOutOverlay();
            Label1.setVisible(true);
        }
        Picture1.setVisible(true);
    }
    if (IsTrue(s.UseSound) && IsFalse(s.SoundRepeat)) {
        platform::sndPlaySound(program.machine, JoinPath(s.SoundPath, s.SoundName), 0);
    }
}

void frmShow::ApplyOverlay(const std::string& text, const std::string& font,
                           const std::string& color, const std::string& size) {
    Label1.setCaption(text);
    Label1.setFontName(font);
    // The colour and size come as text and may be refused. The caption and font are then already
    // changed, but the callers have not yet made the label visible.
    SetOverlayColor(Label1, color);
    SetOverlaySize(Label1, size);
}

void frmShow::ApplySingleOverlay() {
    const Settings& s = program.settings;
    ApplyOverlay(s.OverlayText, s.OverlayFont, s.OverlayColor, s.OverlayTextSize);
}

void frmShow::LayOutOverlay() {
    PlaceOverlay(Label1, Picture1, IsTrue(program.settings.CenterText));
}

// The picture in the middle of the screen, to the twip.
void frmShow::CenterPicture() {
    // The halves are kept until the end and rounded once: a height of 2221 on a screen of 9000
    // gives 4500 - 1110.5 = 3389.5, which becomes 3390.
    const double top = platform::ScreenHeightTwips() / 2.0 - Picture1.Height() / 2.0;
    const double left = platform::ScreenWidthTwips() / 2.0 - Picture1.Width() / 2.0;
    Picture1.Move(
        {int(std::lround(left)), int(std::lround(top)), Picture1.Width(), Picture1.Height()});
}

void frmShow::ShowNextPicture() {
    const Settings& s = program.settings;
    // Goes first so that the last slide's text does not stand over the new picture if a later step
    // fails.
    SlideStep([&] { Label1.setVisible(false); });
    // If the picture cannot be loaded, the centring is skipped too and the box keeps its place;
    // the overlay step below still runs.
    SlideStep([&] {
        program.CurrentPictureFile = File1.List(program.PictureIndex);
        Picture1.setPicture(JoinPath(s.GFileDir, program.CurrentPictureFile));
        CenterPicture();
        Picture1.setVisible(true);
    });
    SlideStep([&] {
        if (!IsTrue(s.UseOverlay)) {
            return;
        }
        if (IsTrue(s.MultiOverlay)) {
            // The table ends at column 250: a later picture goes without an overlay.
            if (program.PictureIndex >= OverlayTable::Columns) {
                return;
            }
            // The column is the picture's place in the file list, so adding or removing a file
            // shifts the texts of the pictures after it.
            const int c = program.PictureIndex;
            const OverlayTable& t = program.overlays;
            ApplyOverlay(t(OverlayTable::Text, c), t(OverlayTable::FontName, c),
                         t(OverlayTable::Color, c), t(OverlayTable::Size, c));
        } else {
            ApplySingleOverlay();
        }
        LayOutOverlay();
        // Last in the step: a refused colour or size leaves the slide without text rather than
        // with a half-styled one.
        Label1.setVisible(true);
    });
}

void frmShow::Timer2_Timer() {
    const Settings& s = program.settings;
    if (IsTrue(s.UseSound) && IsTrue(s.SoundRepeat)) {
        program.CurrentSoundFile =
            IsTrue(s.PlayAllSounds) ? File2.List(program.SoundIndex) : s.SoundName;
        PlayCurrentSound(program);
    }
    program.SoundIndex =
        program.SoundIndex < File2.ListCount() - 1 ? std::int16_t(program.SoundIndex + 1) : 0;
    // With three pictures the ticks show 0, 1 and 2 and leave the index at 3; the fourth tick only
    // sets it back to 0, so the last picture stays for two intervals. An empty list stays at 0 and
    // draws nothing.
    if (program.PictureIndex <= File1.ListCount() - 1) {
        if (IsTrue(s.ShowAll)) {
            ShowNextPicture();
        }
        // Reached even when the slide failed, as SlideStep holds the failure back, so a broken
        // file is not tried again until the next round.
        program.PictureIndex = std::int16_t(program.PictureIndex + 1);
    } else {
        program.PictureIndex = 0;
    }
}

void frmShow::ReportActivity(float X, float Y) {
    CheckActivity(program, X, Y);
    // Checked after every report, since CheckActivity only sets the flag and leaves the closing to
    // the window.
    if (program.EndRequested) {
        Unload();
    }
}

void frmShow::Form_MouseMove(int, int, float X, float Y) {
    ReportActivity(X, Y);
}

void frmShow::Picture1_MouseMove(int, int, float X, float Y) {
    ReportActivity(X, Y);
}

void frmShow::Form_KeyDown(int&, int) {
    ReportActivity(KeyActivityPosition, KeyActivityPosition);
}

void frmShow::Picture1_KeyDown(int&, int) {
    ReportActivity(KeyActivityPosition, KeyActivityPosition);
}

void ShowShow(Program& program) {
    frmShow form(program);
    form.ShowModal();
}

} // namespace ssnuvok

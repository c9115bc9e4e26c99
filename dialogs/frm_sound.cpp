#include "dialogs/frm_sound.h"

#include "platform/dos/text_encoding.h"
#include "platform/forms/tab_order.h"
#include "platform/media/sound.h"
#include "platform/system/failure.h"
#include "platform/system/runtime.h"
#include "program/failure_rules.h"
#include "program/program.h"
#include "program/shared_routines.h"

#include <utility>

namespace ssnuvok {

namespace {

using platform::Color;

constexpr Color LightGrey = Color::rgb(192, 192, 192);

} // namespace

frmSound::frmSound(Program& program)
    : Form("frmSound"), Panel3D2(*this, {0, 0, 5010, 3885}),
      Panel3D1(Panel3D2, {180, 135, 4605, 1995}),
      Dir1(Panel3D1, {90, 90, 2475, 1830}, program.machine),
      File1(Panel3D1, {2610, 90, 1905, 1785}, program.machine),
      Panel3D6(Panel3D2, {180, 2115, 2535, 510}),
      Drive1(Panel3D6, {90, 90, 2355, 315}, program.machine),
      Panel3D7(Panel3D2, {2745, 2115, 2040, 510}), Label2(Panel3D7, {90, 90, 1860, 330}),
      Check3D2(Panel3D2, {405, 2700, 1455, 195}, "Repeat"),
      Check3D1(Panel3D2, {2295, 2700, 2535, 195}, "Play all .wav's in directory"),
      Panel3D3(Panel3D2, {900, 3150, 1140, 570}), cmdOK(Panel3D3, {75, 75, 975, 390}, "OK"),
      Panel3D4(Panel3D2, {2925, 3150, 1140, 570}), Command3D1(Panel3D4, {90, 75, 960, 390}, "TEST"),
      program(program) {
    setCaption("Sound File");
    setBorderStyle(platform::BorderStyle::FixedSingle);
    setControlBox(false);
    setBackColor(Color::rgb(224, 224, 224));
    setWidth(4995);
    setHeight(3885);

    for (platform::Panel3D* panel :
         {&Panel3D2, &Panel3D1, &Panel3D6, &Panel3D7, &Panel3D3, &Panel3D4}) {
        panel->setBackColor(LightGrey);
    }
    // The lists and the selection sit in frames set into the dialog's panel, as do the buttons.
    for (platform::Panel3D* frame : {&Panel3D1, &Panel3D6, &Panel3D7, &Panel3D3, &Panel3D4}) {
        frame->setBevelOuter(platform::Bevel::Inset);
        frame->setBorderWidth(0);
    }
    Label2.setBorderStyle(platform::BorderStyle::FixedSingle);
    for (platform::Control* list :
         std::initializer_list<platform::Control*>{&Dir1, &File1, &Drive1}) {
        list->setBackColor(Color::rgb(255, 255, 255));
    }

    // "OK" is the only way out, so Enter and Escape both take it.
    cmdOK.setDefault(true);
    cmdOK.setCancel(true);
    platform::SetTabOrder({&cmdOK, &Dir1, &Command3D1, &Drive1, &File1, &Check3D2, &Check3D1});

    Drive1.onChange = [this] { Drive1_Change(); };
    Dir1.onChange = [this] { Dir1_Change(); };
    File1.onClick = [this] { File1_Click(); };
    Check3D1.onClick = [this] { Check3D1_Click(); };
    Check3D2.onClick = [this] { Check3D2_Click(); };
    Command3D1.onClick = [this] { Command3D1_Click(); };
    cmdOK.onClick = [this] { cmdOK_Click(); };

    // The help of the control under the mouse goes into the setup dialog's status box; over the
    // background the box is emptied. The drive list has none.
    const std::pair<platform::Control*, const char*> help[] = {
        {&Label2, "Currently selected sound file, or number of sounds selected if \"play all "
                  ".wav's\" is checked below."},
        {&Check3D1, "If \"Repeat\" is checked, enables playback of all sounds in directory."},
        {&Check3D2, "Check to have sound(s) play each time the animation loops, or for every "
                    "slide in slideshow.  Otherwise sound plays only once at startup."},
        {&Command3D1, "Play the selected sound file."},
        {&cmdOK, "Save settings and return to setup screen."},
        {&Dir1, "Selects the path to sound files.  "},
        {&File1, "List of available .WAV files in the current directory."},
        {&Panel3D2, ""},
    };
    for (const auto& [control, text] : help) {
        control->onMouseMove = [this, text = std::string(text)](int, int, float, float) {
            if (this->program.Label4) {
                this->program.Label4->setCaption(text);
            }
        };
    }
}

void frmSound::Form_Load() {
    const Settings& s = program.settings;
    CenterForm(*this);
    ReportFailure([&] { File1.setPattern("*.wav"); });
    // A sound never chosen names no folder: the lists stay on the current one, without a word.
    if (!s.SoundPath.empty()) {
        ReportFailure([&] { Drive1.setDrive(platform::firstCharacters(s.SoundPath, 2)); });
        ReportFailure([&] { Dir1.setPath(s.SoundPath); });
    }
    ReportFailure([&] {
        Check3D1.setValue(IsTrue(s.PlayAllSounds) ? 1 : 0);
        ShowSelection();
    });
    ReportFailure([&] {
        const bool repeat = IsTrue(s.SoundRepeat);
        Check3D2.setValue(repeat ? 1 : 0);
        Check3D1.setEnabled(repeat);
    });
    cmdOK.SetFocus(); // first in the tab order
}

void frmSound::Drive1_Change() {
    platform::SetHourglass(true);
    try {
        Dir1.setPath(Drive1.Drive());
    } catch (const platform::Failure& failure) {
        // The pointer is the normal one again while the user reads the message.
        platform::SetHourglass(false);
        ShowErrorText(failure.code());
        return;
    }
    platform::SetHourglass(false);
}

void frmSound::Dir1_Change() {
    File1.setPath(Dir1.Path());
}

void frmSound::File1_Click() {
    if (File1.ListIndex() < 0) {
        return;
    }
    Settings& s = program.settings;
    s.SoundName = File1.FileName();
    s.SoundPath = Dir1.Path();
    ShowSelection();
}

void frmSound::Check3D1_Click() {
    program.settings.PlayAllSounds = TrueFalse(Check3D1.Value());
    ShowSelection();
}

void frmSound::Check3D2_Click() {
    program.settings.SoundRepeat = TrueFalse(Check3D2.Value());
    // Disabling leaves the tick and PlayAllSounds as they are.
    Check3D1.setEnabled(Check3D2.Value() == 1);
}

// Plays to the end before anything else of the program runs: the dialog answers again after.
void frmSound::Command3D1_Click() {
    const Settings& s = program.settings;
    platform::sndPlaySound(program.machine, JoinPath(s.SoundPath, s.SoundName), 0);
}

void frmSound::cmdOK_Click() {
    Unload();
}

void frmSound::ShowSelection() {
    const Settings& s = program.settings;
    if (IsTrue(s.PlayAllSounds)) {
        Label2.setCaption(std::to_string(File1.ListCount()) + " files selected.");
    } else {
        Label2.setCaption("Sound: " + s.SoundName);
    }
}

void ShowSound(Program& program) {
    frmSound form(program);
    form.ShowModal();
}

} // namespace ssnuvok

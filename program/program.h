#pragma once

#include "program/switches.h"
#include "store/overlay_table.h"
#include "store/settings.h"

#include <cstdint>
#include <functional>
#include <string>

namespace platform {
class FileListBox;
class Label;
class Machine;
} // namespace platform

namespace ssnuvok {

struct Program;

// The one place where the routines reach the windows they show modally, and where the setup
// dialog reaches the run routine above it. Each window entry shows its window and returns when it
// has been closed; an empty entry shows nothing. The program's own windows and RunSaver are
// filled in by StandardWindows(), which only the executable knows; tests put stand-ins here.
struct Windows {
    // Returns true when the dialog was left with "OK"; "Cancel" ends the program.
    std::function<bool(Program&)> frmSetup;
    std::function<void(Program&)> frmRunWin;
    std::function<void(Program&)> frmRunAvi;
    std::function<void(Program&)> frmShow;
    std::function<void(Program&)> frmGetPwd;
    // The option dialogs that the setup dialog opens with "Set", "Select" and "Set Text".
    std::function<void(Program&)> frmSetPwd;
    std::function<void(Program&)> frmSound;
    std::function<void(Program&)> frmOverlay;
    // One screen-saver run, for the setup dialog's preview.
    std::function<void(Program&)> RunSaver;
};

Windows StandardWindows();

// What the program's windows and routines share: the machine, the settings record and the
// overlay table, and the run-wide values. Each form gets it through its constructor.
struct Program {
    explicit Program(platform::Machine& machine) : machine(machine) {}

    platform::Machine& machine;
    Settings settings;
    OverlayTable overlays;
    Windows windows;

    // Set once by Main.
    std::string ProgramDir;
    std::string DrivePrefix;

    // The players' delays and positions.
    int FrameDelay = 0;
    int SlideDelay = 0;
    std::string CurrentSoundFile;
    std::int16_t SoundIndex = 0;
    std::int16_t AnimationIndex = 0;
    std::int16_t PictureIndex = 0;
    std::string CurrentPictureFile;

    // The activity filter's state.
    float LastX = 0;
    float LastY = 0;
    bool IgnoreNextActivity = false;
    bool EndRequested = false;
    bool WaitBusy = false;

    // "True" or "False", left by the password prompt.
    std::string PasswordResult;

    // The setup dialog's status box while the dialog is open, for the option dialogs' hover
    // help; null otherwise.
    platform::Label* Label4 = nullptr;
    // The setup dialog's file list while the dialog is open, for the overlay dialog's overlay
    // number; null otherwise.
    platform::FileListBox* File1 = nullptr;

    // Drawing into a host's window: the host locks the desktop, so no prompt guards the run.
    bool Hosted = false;
};

} // namespace ssnuvok

#include "startup/main_routine.h"

#include "program/activity.h"
#include "program/failure_rules.h"
#include "program/program.h"

#include "platform/dos/machine.h"
#include "platform/dos/text_encoding.h"
#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/guard_client.h"
#include "platform/system/runtime.h"

namespace ssnuvok {

namespace {

void showModal(const std::function<void(Program&)>& window, Program& program) {
    if (window) {
        window(program);
    }
}

} // namespace

namespace {

// The program's folder, its drive, and the settings: the start of every life of the program.
void StartUp(Program& program) {
    ReportFailure([&] {
        program.ProgramDir = platform::ProgramDirectory(program.machine);
        program.DrivePrefix = platform::firstCharacters(program.ProgramDir, 2);
    });
    ReportFailure([&] {
        // No drive named leaves the current drive as it is.
        if (!program.DrivePrefix.empty()) {
            program.machine.setCurrentDrive(program.DrivePrefix[0]);
        }
    });
    ReportFailure([&] {
        LoadSettings(program.settings, program.overlays, program.machine, program.DrivePrefix);
    });
}

} // namespace

bool ProtectedRunAsked(const platform::Machine& machine) {
    Settings settings;
    OverlayTable overlays;
    try {
        const std::string dir = platform::ProgramDirectory(machine);
        LoadSettings(settings, overlays, machine, platform::firstCharacters(dir, 2));
    } catch (...) {
        // What was read before the failure counts, as it does for the run.
    }
    return ProtectedRun(settings);
}

void Main(Program& program) {
    const platform::InstanceClaim claim(program.machine);
    if (claim.PrevInstance()) {
        return;
    }
    StartUp(program);
    if (platform::upperCased(platform::CommandLine()) == "/C") {
        bool confirmed = false;
        ReportFailure(
            [&] { confirmed = program.windows.frmSetup && program.windows.frmSetup(program); });
        // Only what the user confirmed with "OK" is written; a dialog that failed on the way
        // leaves both files as they were.
        if (confirmed) {
            ReportFailure([&] {
                SaveSettings(program.settings, program.overlays, program.machine,
                             program.DrivePrefix);
            });
        }
        return;
    }
    ReportFailure([&] { RunSaver(program); });
}

void Display(Program& program) {
    // No test for another instance: a host runs one display per monitor, and a preview beside
    // them.
    program.Hosted = true;
    StartUp(program);
    ReportFailure([&] { RunSaver(program); });
    // A player that could not play leaves the host's window as it is, until the host ends the
    // program.
    for (;;) {
        platform::DoEventsWaiting(1000);
    }
}

void RunSaver(Program& program) {
    const Windows& windows = program.windows;
    // A protected run locks the screen from its start to its end: through its players, its
    // prompts, its reports and the moments between them. In display mode the host locks.
    const platform::ScreenLock lock(ProtectedRun(program.settings) && !program.Hosted);
    // The server's own saver would blank the screen over the run.
    const platform::ServerSaverOff serverSaverOff(!program.Hosted);
    // Only the password ends a protected run: a player that fails there is reported, and the
    // run goes on to the prompt, which brings the player back as after any other end.
    const auto showPlayer = [&](const std::function<void(Program&)>& window) {
        if (ProtectedRun(program.settings)) {
            ReportFailure([&] { showModal(window, program); });
        } else {
            showModal(window, program);
        }
    };
    // The guard's run that plays nothing: what plays kept ending it as soon as it started.
    if (platform::GuardAsksBlank()) {
        for (;;) {
            platform::BlackUntilInput();
            showModal(windows.frmGetPwd, program);
            if (!IsFalse(program.PasswordResult)) {
                if (IsTrue(program.PasswordResult)) {
                    platform::UnlockGuard();
                }
                return;
            }
        }
    }
    for (;;) {
        ParkCursor(program);
        // The stored name ends with one blank: ".fli " for a three-letter extension.
        const std::string ending = platform::lastCharacters(program.settings.Vdofile, 5);
        const std::string extension = platform::firstCharacters(ending, 3);
        program.EndRequested = false;
        const std::string& type = program.settings.Animtype;
        const auto wrongType = [] {
            platform::MsgBox("The animation type has changed, please select a new video file "
                             "from the setup screen list.");
        };
        if (type == "Autodesk") {
            if (extension != ".fl") {
                wrongType();
                return;
            }
            showPlayer(windows.frmRunWin);
        } else if (type == "VidForWin") {
            if (extension != ".av") {
                wrongType();
                return;
            }
            showPlayer(windows.frmRunAvi);
        } else if (type == "Bitmap") {
            showPlayer(windows.frmShow);
        }
        if (!ProtectedRun(program.settings) || program.Hosted) {
            return;
        }
        showModal(windows.frmGetPwd, program);
        // "False" runs the content again; "True", or no answer at all, ends the run. Only the
        // right password lets the guard of the run go.
        if (!IsFalse(program.PasswordResult)) {
            if (IsTrue(program.PasswordResult)) {
                platform::UnlockGuard();
            }
            return;
        }
    }
}

} // namespace ssnuvok

#include "program/program.h"
#include "startup/display_mode.h"
#include "startup/main_routine.h"
#include "startup/new_machine.h"
#include "startup/usage.h"

#include "platform/dos/machine.h"
#include "platform/dos/text_encoding.h"
#include "platform/forms/application.h"
#include "platform/forms/guard_client.h"
#include "platform/media/ffmpeg_loader.h"
#include "platform/media/sound.h"
#include "platform/system/host_program.h"
#include "platform/system/runtime.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    platform::PrepareProcess();
    // A request for help or the version opens no window, least of all a run that locks.
    if (const auto usage = ssnuvok::UsageAsked(std::vector<std::string>(argv + 1, argv + argc))) {
        std::fputs(usage->c_str(), stdout);
        return 0;
    }
    const ssnuvok::DisplayMode display = ssnuvok::DisplayModeFrom(
        std::vector<std::string>(argv + 1, argv + argc), std::getenv("XSCREENSAVER_WINDOW"));
    if (!display.error.empty()) {
        std::fprintf(stderr, "ssnuvok: %s\n", display.error.c_str());
        return 2;
    }
    if (const std::string why = platform::MissingDisplay(); !why.empty()) {
        std::fprintf(stderr, "ssnuvok: %s\n", why.c_str());
        return 1;
    }
    if (display.window) {
        platform::setDisplayHost(*display.window);
        platform::EndOnTerminationSignal();
        // A host gives each monitor a process of its own: one of them plays the sounds.
        platform::ClaimDisplaySound();
    }
    const bool setup = !display.window && argc == 2 && platform::upperCased(argv[1]) == "/C";
    // A protected run is held by a guard that reads no media: this process becomes the guard,
    // which starts the run as its own process. A new machine's first run asks for no password.
    if (!display.window && !setup && !platform::UnderGuard()) {
        const auto prefix = platform::Machine::defaultPrefix();
        std::error_code error;
        if (std::filesystem::is_directory(prefix / "drive_c", error)) {
            const platform::Machine machine(prefix);
            if (ssnuvok::ProtectedRunAsked(machine)) {
                platform::InstanceClaim claim(machine);
                if (claim.PrevInstance()) {
                    return 0;
                }
                platform::HandToGuard(argv, claim);
            }
        }
    }
    // A run plays media at once: FFmpeg's libraries are opened while the run gets ready. The
    // setup opens them only if it plays something.
    if (!setup) {
        platform::PreloadMedia();
    }
    platform::Application application(argc, argv);
    platform::Machine machine(platform::Machine::defaultPrefix());
    ssnuvok::SetUpNewMachine(machine, platform::ProgramFile());
    ssnuvok::Program program(machine);
    program.windows = ssnuvok::StandardWindows();
    if (display.window) {
        if (const std::string why = platform::AttachDisplayHost(); !why.empty()) {
            std::fprintf(stderr, "ssnuvok: %s\n", why.c_str());
            return 1;
        }
        ssnuvok::Display(program);
    }
    ssnuvok::Main(program);
    return 0;
}

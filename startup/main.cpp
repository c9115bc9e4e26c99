// The program's entry for now: it opens the emulated machine and loads the configuration.
// The windows that show and edit it come with the start-up routine, the players and the setup
// dialog.
#include "store/overlay_table.h"
#include "store/settings.h"

#include "platform/failure.h"
#include "platform/machine.h"

#include <cstdio>

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    const std::string drivePrefix = "C:";
    platform::Machine machine(platform::Machine::defaultPrefix());
    ssnuvok::Settings settings;
    ssnuvok::OverlayTable overlays;
    try {
        machine.setCurrentDrive(drivePrefix[0]);
        ssnuvok::LoadSettings(settings, overlays, machine, drivePrefix);
    } catch (const platform::Failure& failure) {
        std::fprintf(stderr, "ssnuvok: loading the configuration failed with code %d\n",
                     failure.code());
    }
    std::fprintf(stderr, "ssnuvok: machine %s, content type \"%s\"\n", machine.prefix().c_str(),
                 settings.Animtype.c_str());
    return 0;
}

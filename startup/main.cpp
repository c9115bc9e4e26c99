#include "program/program.h"
#include "startup/main_routine.h"

#include "platform/dos/machine.h"
#include "platform/forms/application.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (const std::string why = platform::MissingDisplay(); !why.empty()) {
        std::fprintf(stderr, "ssnuvok: %s\n", why.c_str());
        return 1;
    }
    platform::Application application(argc, argv);
    platform::Machine machine(platform::Machine::defaultPrefix());
    ssnuvok::Program program(machine);
    program.windows = ssnuvok::StandardWindows();
    ssnuvok::Main(program);
    return 0;
}

#include "startup/main_routine.h"
#include "startup/program.h"

#include "platform/application.h"
#include "platform/machine.h"

int main(int argc, char** argv) {
    platform::Application application(argc, argv);
    platform::Machine machine(platform::Machine::defaultPrefix());
    ssnuvok::Program program(machine);
    program.windows = ssnuvok::StandardWindows();
    ssnuvok::Main(program);
    return 0;
}

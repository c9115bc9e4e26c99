// The guard of a protected run: `ssnuvok /s` becomes it when the run asks for the password, and it
// starts the run as a process of its own (platform/lock/guard.h).
#include "platform/lock/guard.h"

int main(int argc, char** argv) {
    return platform::lock::RunGuard(argc, argv);
}

#include "startup/program.h"

namespace ssnuvok {

// Each window joins here as it is built: the players, the password prompt and the setup
// dialog.
Windows StandardWindows() {
    Windows windows;
    return windows;
}

} // namespace ssnuvok

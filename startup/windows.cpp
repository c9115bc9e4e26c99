#include "startup/program.h"

#include "players/frm_get_pwd.h"
#include "players/frm_run_win.h"

namespace ssnuvok {

// Each window joins here as it is built: the players, the password prompt and the setup
// dialog.
Windows StandardWindows() {
    Windows windows;
    windows.frmRunWin = ShowRunWin;
    windows.frmGetPwd = ShowGetPwd;
    return windows;
}

} // namespace ssnuvok

#include "program/program.h"
#include "startup/main_routine.h"

#include "dialogs/frm_overlay.h"
#include "dialogs/frm_set_pwd.h"
#include "dialogs/frm_sound.h"
#include "players/frm_get_pwd.h"
#include "players/frm_run_avi.h"
#include "players/frm_run_win.h"
#include "players/frm_show.h"
#include "setup/frm_setup.h"

namespace ssnuvok {

// Each window joins here as it is built: the players, the password prompt, the setup dialog and
// its option dialogs; the run routine joins for the setup dialog's preview.
Windows StandardWindows() {
    Windows windows;
    windows.frmRunWin = ShowRunWin;
    windows.frmRunAvi = ShowRunAvi;
    windows.frmShow = ShowShow;
    windows.frmGetPwd = ShowGetPwd;
    windows.RunSaver = RunSaver;
    windows.frmSetup = ShowSetup;
    windows.frmSetPwd = ShowSetPwd;
    windows.frmSound = ShowSound;
    windows.frmOverlay = ShowOverlay;
    return windows;
}

} // namespace ssnuvok

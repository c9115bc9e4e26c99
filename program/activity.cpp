#include "program/activity.h"

#include "program/program.h"

#include "platform/system/log.h"
#include "platform/system/runtime.h"

namespace ssnuvok {

void ParkCursor(Program& program) {
    // A twip count is far beyond the screen's pixels: the pointer lands on the last pixel.
    const int x = platform::ScreenWidthTwips();
    const int y = platform::ScreenHeightTwips();
    platform::SetCursorPos(x, y);
    program.LastX = float(x);
    program.LastY = float(y);
}

void CheckActivity(Program& program, float X, float Y) {
    if (X == program.LastX || Y == program.LastY) {
        return;
    }
    program.LastX = X;
    program.LastY = Y;
    if (!program.IgnoreNextActivity || program.LastX == KeyActivityPosition) {
        program.EndRequested = true;
        return;
    }
    // The pause's end is logged: a move made before it is passed over, one made after it ends
    // the run.
    platform::log::write(platform::log::Category::Input, R"({"event":"pause","seconds":1})");
    WaitSeconds(program, 1);
    program.IgnoreNextActivity = false;
    platform::log::write(platform::log::Category::Input, R"({"event":"pause over"})");
}

void WaitSeconds(Program& program, std::int16_t n) {
    if (n <= 0 || program.WaitBusy) {
        return;
    }
    program.WaitBusy = true;
    constexpr float day = 24.0f * 60.0f * 60.0f;
    float start = platform::TimeOfDay();
    float elapsed = 0;
    try {
        do {
            platform::DoEventsWaiting(10);
            const float now = platform::TimeOfDay();
            if (now < start) {
                start -= day; // midnight has passed
            }
            elapsed = now - start;
        } while (elapsed < float(n));
    } catch (...) {
        program.WaitBusy = false;
        throw;
    }
    program.WaitBusy = false;
}

} // namespace ssnuvok

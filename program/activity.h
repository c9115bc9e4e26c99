#pragma once

#include <cstdint>

namespace ssnuvok {

struct Program;

// The position a key press reports to CheckActivity, so that it never matches a mouse position.
inline constexpr float KeyActivityPosition = -1.0f;

// Moves the pointer to the bottom-right corner and takes that as the last activity position.
void ParkCursor(Program& program);

// Decides whether a key press (X = Y = -1) or a mouse movement ends the run: a movement that
// keeps either coordinate is no activity; the first accepted one while IgnoreNextActivity is
// set costs a one-second pause; anything else sets EndRequested.
void CheckActivity(Program& program, float X, float Y);

// Lets the events of every window run for n seconds; a pause started during a pause returns at
// once.
void WaitSeconds(Program& program, std::int16_t n);

} // namespace ssnuvok

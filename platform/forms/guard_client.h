#pragma once

// A protected run under its guard (platform/lock/guard.h): the run's side of their channel, and
// the hand-over from the program started as `ssnuvok /s` to the guard.

#include <cstdint>
#include <functional>

namespace platform {

class InstanceClaim;

// Whether this process is the run of a guard. Read once, before the application starts: the
// variable that says so is taken out of the environment, so that nothing the run starts sees it.
bool UnderGuard();

// Whether the guard asks for a run that plays nothing: a run that kept ending as soon as it
// started.
bool GuardAsksBlank();

// The program started as a protected run becomes the guard of one (the same process, with the
// claim of the instance kept). Returns only when there is no guard to hand over to: the run then
// locks on its own.
void HandToGuard(char** argv, InstanceClaim& claim);

// The right password was given: the guard lets go when the run has ended.
void UnlockGuard();

// A black screen until a key, a button or a real movement of the pointer; its window holds input
// as the players' do. For a run that plays nothing.
void BlackUntilInput();

} // namespace platform

namespace platform::detail {

// The channel while the guard lives: the hold reports its window, and learns whether the
// guard's grabs are taken.
// Says hello to the guard on the display connection of a new application, before any window.
void guardStart();
bool guarded();
bool guardHolds();
void guardInput(std::uint32_t window);
// Runs whenever what guarded() or guardHolds() say changes.
void onGuardChange(std::function<void()> changed);

} // namespace platform::detail

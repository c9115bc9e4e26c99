#pragma once

#include <functional>

namespace platform {

// Runs a piece of work that keeps the program busy for a moment without a sign on the screen
// (checking or making a password digest). Keys and mouse buttons the user presses meanwhile are
// dropped once it is done, so that they do not land in whatever has the focus afterwards (the
// next box, a message box that comes up): one beep tells the user, who types them again where
// they now belong. Releases pass, so a click that started the work still ends as a click.
void DropInputDuring(const std::function<void()>& work);

} // namespace platform

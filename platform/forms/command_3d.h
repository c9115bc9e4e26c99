#pragma once

#include "platform/forms/command_button.h"

namespace platform {

// The 3-D command button: a command button in the desktop's style, with the same default and
// cancel roles.
class Command3D : public CommandButton {
public:
    using CommandButton::CommandButton;
};

} // namespace platform

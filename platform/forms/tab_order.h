#pragma once

#include <vector>

namespace platform {

class Control;

// The order in which Tab moves the focus through a form's controls, first to last; hidden and
// disabled controls are passed over.
void SetTabOrder(const std::vector<Control*>& order);

} // namespace platform

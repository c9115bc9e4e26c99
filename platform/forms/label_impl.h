#pragma once

// The Qt side of a label; platform code only.

#include "platform/forms/label.h"

#include <QRect>

namespace platform::detail {

// Where a label writes its text, in pixels of the label: inside its border, its margins and the
// inset of its alignment's sides.
QRect labelTextRoom(const Label& label);

} // namespace platform::detail

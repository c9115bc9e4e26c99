/*
 * Links each control's widget to the one listed before it, so an empty or one-entry list changes
 * nothing.
 */
#include "platform/forms/tab_order.h"

#include "platform/forms/control.h"
#include "platform/forms/control_impl.h"

namespace platform {

void SetTabOrder(const std::vector<Control*>& order) {
    for (std::size_t i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1]->impl().widget, order[i]->impl().widget);
    }
}

} // namespace platform

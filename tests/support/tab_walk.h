#pragma once

// Walks a form's tab order as a user does, looking at each control the focus reaches.

#include "platform/forms/control.h"
#include "platform/forms/form.h"
#include "platform/forms/test_face.h"

#include <cstdint>
#include <vector>

namespace testing_support {

// What a user sees of a walk with Tab through the controls of a tab order: at each stop the
// position in the order of the control that took the focus (-1 when none of them did), and at
// which stops that control drew exactly as it did just before it had the focus.
struct TabWalk {
    std::vector<int> stops;
    std::vector<int> unseen;
};

inline TabWalk tabThrough(platform::Form& form, const std::vector<platform::Control*>& order,
                          int stops) {
    TabWalk walk;
    for (int i = 0; i < stops; ++i) {
        std::vector<std::vector<std::uint32_t>> before;
        for (platform::Control* control : order) {
            before.push_back(platform::test::controlPixels(*control));
        }
        platform::test::pressKey(form, platform::key::Tab);
        int at = -1;
        for (std::size_t c = 0; c < order.size(); ++c) {
            if (order[c]->HasFocus()) {
                at = int(c);
            }
        }
        walk.stops.push_back(at);
        if (at >= 0 &&
            platform::test::controlPixels(*order[std::size_t(at)]) == before[std::size_t(at)]) {
            walk.unseen.push_back(i);
        }
    }
    return walk;
}

// The positions in a tab order where Tab stops, from the control after the one at `from`, once
// round: the visible and enabled controls.
inline std::vector<int> stopsAfter(const std::vector<platform::Control*>& order, int from) {
    std::vector<int> live;
    for (std::size_t c = 0; c < order.size(); ++c) {
        if (order[c]->Visible() && order[c]->Enabled()) {
            live.push_back(int(c));
        }
    }
    std::vector<int> stops;
    for (std::size_t i = 0; i < live.size(); ++i) {
        if (live[i] > from) {
            stops.insert(stops.end(), live.begin() + long(i), live.end());
            stops.insert(stops.end(), live.begin(), live.begin() + long(i));
            return stops;
        }
    }
    return live;
}

} // namespace testing_support

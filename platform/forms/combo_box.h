#pragma once

#include "platform/forms/control.h"

#include <functional>
#include <string>

namespace platform {

// The drop-down list: the user picks one of its entries and cannot type. Setting ListIndex from
// code raises Click as the user's pick does.
class ComboBox : public Control {
public:
    ComboBox(ControlParent parent, const Rect& twips);

    void AddItem(const std::string& text);
    void Clear();
    int ListCount() const;
    // The entry at a position; empty for a position outside the list.
    std::string List(int index) const;
    // The chosen entry, -1 when none is; 380 for a position outside the list.
    int ListIndex() const;
    void setListIndex(int index);
    // The text of the chosen entry, empty when none is.
    std::string Text() const;

    std::function<void()> onClick;
};

} // namespace platform

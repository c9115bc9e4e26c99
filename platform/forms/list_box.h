#pragma once

#include "platform/forms/control.h"

#include <functional>
#include <string>

namespace platform {

// The list box: rows of text, one of them selected or none. Setting ListIndex from code raises
// Click as the user's pick does.
class ListBox : public Control {
public:
    ListBox(ControlParent parent, const Rect& twips);

    void AddItem(const std::string& text);
    void Clear();
    int ListCount() const;
    // The row at a position; empty for a position outside the list.
    std::string List(int index) const;
    // The selected row, -1 when none is; 380 for a position outside the list.
    int ListIndex() const;
    void setListIndex(int index);
    // The text of the selected row, empty when none is.
    std::string Text() const;

    std::function<void()> onClick;
    std::function<void()> onDblClick;
};

} // namespace platform

#pragma once

#include "platform/forms/control.h"

#include <functional>
#include <string>

namespace platform {

// The single-line text box. Setting Text from code raises Change as typing does.
class TextBox : public Control {
public:
    TextBox(ControlParent parent, const Rect& twips, const std::string& text = {});

    std::string Text() const;
    // The number of characters in the box, without making a copy of a password typed into it.
    int TextLength() const;
    void setText(const std::string& text);
    // Every character shown as this one ('-'); 0 shows the text itself.
    void setPasswordChar(char c);
    void setMaxLength(int characters); // 0: no limit
    void SelectAll();

    std::function<void()> onChange;
};

} // namespace platform

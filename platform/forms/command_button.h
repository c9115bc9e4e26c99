#pragma once

#include "platform/forms/control.h"

#include <functional>
#include <string>

namespace platform {

// The command button. The form's default button is pressed by Enter, its cancel button by
// Escape, wherever the focus is (Enter on another button presses that one).
class CommandButton : public Control {
public:
    CommandButton(ControlParent parent, const Rect& twips, const std::string& caption = {});
    ~CommandButton() override;

    std::string Caption() const;
    void setCaption(const std::string& caption);
    void setDefault(bool on);
    void setCancel(bool on);
    // Presses the button from code, as setting its value did: Click runs at once.
    void setValue(bool pressed);

    std::function<void()> onClick;
};

} // namespace platform

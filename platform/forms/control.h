#pragma once

#include "platform/forms/form.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {

// A font as a control carries it; a name the system does not have falls back to the nearest
// family it has.
struct Font {
    std::string name = "MS Sans Serif";
    float size = 8.25f; // points
    bool bold = true;
    bool italic = false;
    bool underline = false;
};

class Control;

// Where a control sits: on a form, or inside a container control (a frame, a panel).
struct ControlParent {
    ControlParent(Form& form) : form(&form) {}
    ControlParent(Control& container);
    Form* form = nullptr;
    Control* container = nullptr;
};

// What every control has: a place in twips on its container, visibility, the enabled switch,
// colours, a font, the focus, and the key and mouse events. Mouse positions are in twips of the
// control itself.
class Control {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    Form& form() const { return form_; }

    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void Move(const Rect& twips);

    bool Visible() const;
    void setVisible(bool visible);
    bool Enabled() const;
    void setEnabled(bool enabled);

    void setBackColor(Color color);
    void setForeColor(Color color);
    void setFont(const Font& font);

    void SetFocus();
    bool HasFocus() const;

    // Setting keyCode or keyAscii to 0 swallows the key.
    std::function<void(int& keyCode, int shift)> onKeyDown;
    std::function<void(int& keyAscii)> onKeyPress;
    std::function<void(int button, int shift, float x, float y)> onMouseDown;
    std::function<void(int button, int shift, float x, float y)> onMouseMove;
    std::function<void()> onGotFocus;
    std::function<void()> onLostFocus;

    struct Impl;
    Impl& impl() { return *impl_; }

protected:
    Control(ControlParent parent, const Rect& twips, std::unique_ptr<Impl> impl);

private:
    Form& form_;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform

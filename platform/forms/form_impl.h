#pragma once

// The Qt side of a form; platform code only.

#include "platform/forms/form.h"

#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace platform {

class FormWidget;
class CommandButton;

struct Form::Impl {
    std::unique_ptr<FormWidget> widget;
    CommandButton* defaultButton = nullptr; // pressed by Enter
    CommandButton* cancelButton = nullptr;  // pressed by Escape
    QEventLoop* modalLoop = nullptr;
    bool closing = false;
    // The program's window that was active when the form was shown modally over it, and the
    // window whose dialog it is while it shows.
    QPointer<QWidget> owner;
    QPointer<QWidget> dialogOf;
};

// The top-level window of a form: it turns Qt's events into the form's handlers.
class FormWidget : public QWidget {
public:
    explicit FormWidget(Form& form);
    Form& form() { return form_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    Form& form_;
};

// Windows' virtual key code for a Qt key, 0 when it has none.
int virtualKeyCode(int qtKey);
// The Qt key that reports a Windows key code, Qt::Key_unknown when none does.
int qtKeyForCode(int keyCode);
int shiftState(Qt::KeyboardModifiers modifiers);
int mouseButtons(Qt::MouseButtons buttons);

} // namespace platform

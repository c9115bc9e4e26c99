#include "platform/forms/common_dialog.h"

#include "platform/forms/form_impl.h"
#include "platform/system/log.h"
#include "platform/system/runtime_internal.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QGroupBox>

#include <cmath>

namespace platform {

namespace {

// Runs a chooser as the program's other modal boxes run: a failure in a handler meanwhile ends
// it and comes out of the call that opened it.
bool runChooser(QDialog& chooser, const char* kind) {
    const int id = detail::pushLoop([&chooser] { chooser.reject(); });
    const bool chosen = chooser.exec() == QDialog::Accepted;
    detail::popLoop(id);
    log::write(log::Category::Form, std::string("{\"event\":\"chooser\",\"kind\":\"") + kind +
                                        "\",\"result\":\"" + (chosen ? "chosen" : "cancelled") +
                                        "\"}");
    detail::rethrowPending();
    return chosen;
}

} // namespace

CommonDialog::CommonDialog(ControlParent parent) : form_(*parent.form) {}

bool CommonDialog::ShowFont() {
    // Qt's own chooser, also on desktops that have one of their own: only it honours the limits.
    QFontDialog::FontDialogOptions options = QFontDialog::DontUseNativeDialog;
    if (flags_ & ScalableOnly) {
        options |= QFontDialog::ScalableFonts;
    }
    QFontDialog chooser(form_.impl().widget.get());
    chooser.setOptions(options);
    chooser.setWindowTitle("Font");
    // It opens at the family that stands in for the current name when the system lacks it.
    QFont initial(QString::fromStdString(fontName_));
    if (fontSize_ > 0) {
        initial.setPointSizeF(fontSize_);
    }
    initial.setFamily(QFontInfo(initial).family());
    chooser.setCurrentFont(initial);
    // No effects: the box of check marks (strike-out, underline) goes, and the sample beside it
    // keeps the height the box gave their row.
    QGroupBox* effects = nullptr;
    for (QGroupBox* box : chooser.findChildren<QGroupBox*>()) {
        if (box->findChild<QCheckBox*>()) {
            effects = box;
        }
    }
    if (effects) {
        const int height = effects->sizeHint().height();
        effects->hide();
        for (QGroupBox* box : chooser.findChildren<QGroupBox*>()) {
            if (box != effects) {
                box->setMinimumHeight(height);
            }
        }
    }
    if (!runChooser(chooser, "font")) {
        return false;
    }
    const QFont chosen = chooser.selectedFont();
    fontName_ = chosen.family().toStdString();
    fontSize_ = float(chosen.pointSizeF());
    return true;
}

bool CommonDialog::ShowColor() {
    QColorDialog chooser(form_.impl().widget.get());
    chooser.setOptions(QColorDialog::DontUseNativeDialog);
    chooser.setWindowTitle("Color");
    chooser.setCurrentColor(QColor(color_ & 0xFF, (color_ >> 8) & 0xFF, (color_ >> 16) & 0xFF));
    if (!runChooser(chooser, "color")) {
        return false;
    }
    const QColor chosen = chooser.selectedColor();
    color_ = chosen.red() + 256 * chosen.green() + 65536 * chosen.blue();
    return true;
}

} // namespace platform

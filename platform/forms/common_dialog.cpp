#include "platform/forms/common_dialog.h"

#include "platform/forms/form_impl.h"
#include "platform/system/log.h"
#include "platform/system/runtime_internal.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QGridLayout>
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

// The chooser offers what the choice takes, the family and the size: the style column (bold,
// italic) and the box of effects (underline, strike-out) go, the size column moves up beside the
// families, and the sample takes the whole width below them. Qt lays its chooser out on a grid:
// family, style and size in columns 0, 2 and 4 of rows 0 to 2; the effects at row 4, column 0;
// the sample from row 4, column 2. A chooser laid out otherwise keeps its style column.
void keepFamilyAndSize(QFontDialog& chooser) {
    QGroupBox* effects = nullptr;
    QGroupBox* sample = nullptr;
    for (QGroupBox* box : chooser.findChildren<QGroupBox*>()) {
        (box->findChild<QCheckBox*>() ? effects : sample) = box;
    }
    auto* grid = qobject_cast<QGridLayout*>(chooser.layout());
    const auto at = [grid](int row, int column) -> QWidget* {
        QLayoutItem* item = grid ? grid->itemAtPosition(row, column) : nullptr;
        return item ? item->widget() : nullptr;
    };
    if (!effects || !sample || at(2, 0) == nullptr || at(2, 2) == nullptr || at(2, 4) == nullptr ||
        at(4, 0) != effects) {
        if (effects) {
            effects->hide();
        }
        return;
    }
    const int sampleHeight = effects->sizeHint().height();
    effects->hide();
    for (int row = 0; row < 3; ++row) {
        if (QWidget* style = at(row, 2)) {
            style->hide();
            grid->removeWidget(style);
        }
        if (QWidget* size = at(row, 4)) {
            grid->removeWidget(size);
            grid->addWidget(size, row, 2);
        }
    }
    grid->setColumnStretch(2, 10);
    grid->setColumnStretch(4, 0);
    grid->setColumnMinimumWidth(3, 0);
    grid->removeWidget(effects);
    grid->removeWidget(sample);
    grid->addWidget(sample, 4, 0, 1, 3);
    sample->setMinimumHeight(sampleHeight);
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
    keepFamilyAndSize(chooser);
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

/*
 * Fills a combo box once, at construction, with an entry for each drive letter the machine
 * reports, and keeps the letters in letters_ in the same order. A position in letters_ is thus
 * also a position in the box, which is how setDrive() turns a letter into a selection. A choice by
 * the user and one from code both reach onChange through the box's index signal.
 */
#include "platform/forms/drive_list_box.h"

#include "platform/dos/folder_list.h"
#include "platform/dos/machine.h"
#include "platform/forms/control_impl.h"
#include "platform/system/failure.h"
#include "platform/system/runtime_internal.h"

#include <QComboBox>

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

QComboBox* boxOf(const Control& control) {
    return static_cast<QComboBox*>(const_cast<Control&>(control).impl().widget.data());
}

char upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

} // namespace

DriveListBox::DriveListBox(ControlParent parent, const Rect& twips, const Machine& machine)
    : Control(parent, twips, std::make_unique<Impl>(new QComboBox)), letters_(machine.drives()) {
    QComboBox* box = boxOf(*this);
    box->setEditable(false);
    box->setFocusPolicy(Qt::StrongFocus);
    for (const char letter : letters_) {
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
        box->addItem(QString::fromStdString(std::string{lower, ':'} + " [" +
                                            driveLabel(machine, letter) + "]"));
    }
    // A current drive missing from the list falls back to the first entry.
    const auto current = std::find(letters_.begin(), letters_.end(), machine.currentDrive());
    box->setCurrentIndex(current == letters_.end() ? 0 : int(current - letters_.begin()));
    // Connected only now, since adding the first item and choosing the current drive both change
    // the index and would otherwise count as choices.
    QObject::connect(box, &QComboBox::currentIndexChanged, [this] {
        if (onChange) {
            detail::dispatch(onChange);
        }
    });
}

std::string DriveListBox::Drive() const {
    return boxOf(*this)->currentText().toStdString();
}

void DriveListBox::setDrive(const std::string& text) {
    // Accepts "d", "d:" and "d:\pics" but not "drive", whose second character is no colon. An
    // empty text fails the length tests before text[0] is read.
    const bool named = (text.size() == 1 || (text.size() >= 2 && text[1] == ':')) &&
                       std::isalpha(static_cast<unsigned char>(text[0]));
    const auto found =
        named ? std::find(letters_.begin(), letters_.end(), upper(text[0])) : letters_.end();
    if (found == letters_.end()) {
        throw Failure(code::DeviceUnavailable);
    }
    // Choosing the drive already chosen leaves the index as it is, so the box sends no signal and
    // onChange does not run.
    detail::runDirect([&] { boxOf(*this)->setCurrentIndex(int(found - letters_.begin())); });
}

int DriveListBox::ListCount() const {
    return boxOf(*this)->count();
}

std::string DriveListBox::List(int index) const {
    return index < 0 || index >= ListCount() ? std::string()
                                             : boxOf(*this)->itemText(index).toStdString();
}

// The box gives -1 when it has no entries.
int DriveListBox::ListIndex() const {
    return boxOf(*this)->currentIndex();
}

} // namespace platform

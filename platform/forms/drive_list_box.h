#pragma once

#include "platform/forms/control.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {

class Machine;

// The drive list: one entry per drive of the machine, ready or not, shown as its letter, a colon
// and a label ("c: [drive_c]"); the current drive of the machine is chosen at first. Choosing
// another drive, by the user or from code, raises Change; the list does not read the drive, so a
// drive without a disk is chosen all the same.
class DriveListBox : public Control {
public:
    DriveListBox(ControlParent parent, const Rect& twips, const Machine& machine);

    // The chosen drive as the list shows it: "c: [drive_c]".
    std::string Drive() const;
    // Chooses the drive that the first two characters of `text` name ("d:", "D:\PICS"); 68 for a
    // text that names no drive of the list.
    void setDrive(const std::string& text);

    int ListCount() const;
    std::string List(int index) const;
    int ListIndex() const;

    std::function<void()> onChange;

private:
    std::vector<char> letters_;
};

} // namespace platform

#pragma once

#include "platform/forms/control.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {

class Machine;

// The directory list: the open path from the drive's root down, then the subfolders of the
// current folder, in lower case and ascending order. A double click or Return on a row opens that
// folder. Setting Path, or the user opening a folder, raises Change when the folder is another.
class DirListBox : public Control {
public:
    DirListBox(ControlParent parent, const Rect& twips, const Machine& machine);

    // The current folder, with its names as they stand on disk ("C:\", "C:\anims").
    const std::string& Path() const { return path_; }
    // Opens a folder of the machine. A drive alone ("d:", or a drive list's "d: [label]") opens
    // that drive's current folder. Fails with 68 for a drive that is not ready, 76 for a missing
    // folder or an empty text, 70 for a folder that cannot be read; the list then stays as it was.
    void setPath(const std::string& dosFolder);

    // The subfolders of the current folder; List(i) is the full path of subfolder i, and of the
    // open folders above it for -1 (the current one), -2 (its parent) and so on to the root.
    int ListCount() const { return int(subfolders_.size()); }
    std::string List(int index) const;

    std::function<void()> onChange;

private:
    bool moveTo(const std::string& dosFolder);
    std::string pathOfRow(int row) const;
    void show();

    const Machine& machine_;
    std::string path_;
    char drive_ = 'C';
    std::vector<std::string> open_; // the names from the root down to the current folder
    std::vector<std::string> subfolders_;
};

} // namespace platform

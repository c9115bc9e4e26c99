#pragma once

#include "platform/forms/control.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {

class Machine;

// The file list control: the files of one folder that match its pattern, in the order of
// listFiles, read by position from 0. Setting Path or Pattern reads the folder again and leaves
// no file selected. Clicking a name, moving to one by key, or setting ListIndex raises Click.
class FileListBox : public Control {
public:
    FileListBox(ControlParent parent, const Rect& place, const Machine& machine,
                const std::string& pattern = "*.*");

    // A folder of the machine; an empty path is the current folder of the current drive.
    // Fails with 76 for a missing folder, 68 for a drive that is not ready; the list keeps its
    // folder then.
    void setPath(const std::string& dosFolder);
    const std::string& Path() const { return path_; }
    void setPattern(const std::string& patterns);
    const std::string& Pattern() const { return pattern_; }
    void Refresh();

    int ListCount() const { return int(names_.size()); }
    // The name at a position; empty for a position outside the list.
    std::string List(int index) const;
    // The selected file, -1 when none is; 380 for a position outside the list.
    int ListIndex() const;
    void setListIndex(int index);
    // The name of the selected file, the one last clicked; empty when none is selected.
    std::string FileName() const { return List(ListIndex()); }

    std::function<void()> onClick;
    std::function<void()> onDblClick;

private:
    void fill(std::vector<std::string> names);

    const Machine& machine_;
    std::string path_;
    std::string pattern_;
    std::vector<std::string> names_;
};

} // namespace platform

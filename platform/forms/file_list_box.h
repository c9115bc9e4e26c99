#pragma once

#include "platform/forms/control.h"

#include <string>
#include <vector>

namespace platform {

class Machine;

// The file list control: the files of one folder that match its pattern, in the order of
// listFiles, read by position from 0. Setting Path or Pattern reads the folder again.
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

private:
    void fill(std::vector<std::string> names);

    const Machine& machine_;
    std::string path_;
    std::string pattern_;
    std::vector<std::string> names_;
};

} // namespace platform

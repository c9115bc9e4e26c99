#include "platform/forms/file_list_box.h"

#include "platform/dos/file_list.h"
#include "platform/dos/machine.h"
#include "platform/forms/control_impl.h"

#include <QListWidget>

namespace platform {

FileListBox::FileListBox(ControlParent parent, const Rect& place, const Machine& machine,
                         const std::string& pattern)
    : Control(parent, place, std::make_unique<Impl>(new QListWidget)), machine_(machine),
      path_(machine.currentFolder(machine.currentDrive())), pattern_(pattern) {}

void FileListBox::setPath(const std::string& dosFolder) {
    const std::string folder =
        dosFolder.empty() ? machine_.currentFolder(machine_.currentDrive()) : dosFolder;
    const std::string dos = machine_.resolve(folder, PathUse::ExistingFolder).dos;
    fill(listFiles(machine_, dos, pattern_));
    path_ = dos;
}

void FileListBox::setPattern(const std::string& patterns) {
    pattern_ = patterns;
    Refresh();
}

void FileListBox::Refresh() {
    fill(listFiles(machine_, path_, pattern_));
}

std::string FileListBox::List(int index) const {
    if (index < 0 || index >= ListCount()) {
        return {};
    }
    return names_[std::size_t(index)];
}

void FileListBox::fill(std::vector<std::string> names) {
    names_ = std::move(names);
    auto* list = static_cast<QListWidget*>(impl().widget.data());
    list->clear();
    for (const std::string& name : names_) {
        list->addItem(QString::fromStdString(name));
    }
}

} // namespace platform

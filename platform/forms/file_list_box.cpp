/*
 * Reads the files of one folder that match a pattern and holds their names twice: in names_, which
 * answers List(), and as rows of the widget, which hold the selection. setPath(), setPattern() and
 * Refresh() all end in fill(), which replaces both. FileName() depends on the two agreeing, as it
 * takes the widget's current row and looks it up in names_.
 */
#include "platform/forms/file_list_box.h"

#include "platform/dos/file_list.h"
#include "platform/dos/machine.h"
#include "platform/forms/control_impl.h"
#include "platform/forms/item_list.h"
#include "platform/system/failure.h"
#include "platform/system/runtime_internal.h"

namespace platform {

FileListBox::FileListBox(ControlParent parent, const Rect& place, const Machine& machine,
                         const std::string& pattern)
    : Control(parent, place, std::make_unique<Impl>(new ItemList)), machine_(machine),
      path_(machine.currentFolder(machine.currentDrive())), pattern_(pattern) {
    auto* rows = static_cast<ItemList*>(impl().widget.data());
    rows->setFocusPolicy(Qt::StrongFocus);
    // Every row is one line of text: the list lays out thousands of names without measuring each.
    rows->setUniformItemSizes(true);
    // The handler is looked up at each click, so it can be set or replaced after construction.
    rows->clicked = [this] {
        if (onClick) {
            detail::dispatch(onClick);
        }
    };
    rows->doubleClicked = [this] {
        if (onDblClick) {
            detail::dispatch(onDblClick);
        }
    };
    try {
        Refresh(); // it shows the current folder from the start
    } catch (const Failure&) {
        // A drive that cannot be read leaves it empty until a path is set.
    }
}

void FileListBox::setPath(const std::string& dosFolder) {
    const std::string folder =
        dosFolder.empty() ? machine_.currentFolder(machine_.currentDrive()) : dosFolder;
    const std::string dos = machine_.resolve(folder, PathUse::ExistingFolder).dos;
    // The path is stored last: when resolving or reading fails, path_ and the names still belong
    // to the old folder.
    fill(listFiles(machine_, dos, pattern_));
    path_ = dos;
}

void FileListBox::setPattern(const std::string& patterns) {
    // Stored first because Refresh() reads with pattern_. If that read fails, the new pattern
    // stays and the old names remain in the list.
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

int FileListBox::ListIndex() const {
    return static_cast<const ItemList*>(const_cast<FileListBox*>(this)->impl().widget.data())
        ->currentRow();
}

void FileListBox::setListIndex(int index) {
    // -1 is allowed and stands for no selection; with three files the range is -1 to 2, and in an
    // empty list only -1 passes.
    if (index < -1 || index >= ListCount()) {
        throw Failure(code::InvalidPropertyValue);
    }
    detail::runDirect([&] { static_cast<ItemList*>(impl().widget.data())->setRow(index); });
}

// Row i must show names_[i], so the rows are built from names_ in its order, with nothing skipped
// or sorted.
void FileListBox::fill(std::vector<std::string> names) {
    names_ = std::move(names);
    QStringList rows;
    rows.reserve(qsizetype(names_.size()));
    for (const std::string& name : names_) {
        rows << QString::fromStdString(name);
    }
    static_cast<ItemList*>(impl().widget.data())->fill(rows);
}

} // namespace platform

/*
 * Keeps the open path as a drive letter, a vector of folder names and a vector of subfolders, and
 * shows them as one flat list: row 0 is the root, the open folders follow, then the subfolders.
 * Each change of folder goes through moveTo(), which resolves and reads the new folder before it
 * replaces the state and has show() rebuild the rows. pathOfRow() turns a row back into a full
 * path from that same state, for rows the user opens and for List(). Row numbers and state must
 * therefore change together.
 */
#include "platform/forms/dir_list_box.h"

#include "platform/dos/folder_list.h"
#include "platform/dos/machine.h"
#include "platform/dos/text_encoding.h"
#include "platform/forms/control_impl.h"
#include "platform/forms/item_list.h"
#include "platform/system/failure.h"
#include "platform/system/runtime_internal.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

constexpr int IndentRole = Qt::UserRole + 1;

// Draws each row indented by its depth, as the tree of open folders reads.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem shifted(option);
        shifted.rect.adjust(indent(index), 0, 0, 0);
        QStyledItemDelegate::paint(painter, shifted, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        return {size.width() + indent(index), size.height()};
    }

private:
    // Seven pixels a level. Both paint() and sizeHint() add it, so the row's reported width still
    // covers the shifted text.
    static int indent(const QModelIndex& index) { return index.data(IndentRole).toInt() * 7; }
};

// The cast is unchecked: it holds because the constructor hands Impl an ItemList.
ItemList* rowsOf(const Control& control) {
    return static_cast<ItemList*>(const_cast<Control&>(control).impl().widget.data());
}

// Splits a full path into its folder names. The scan starts at 3 to skip "C:\" and runs one step
// past the end to flush the last name: "C:\anims\cats" gives "anims" and "cats", while "C:\" gives
// none.
std::vector<std::string> namesOf(const std::string& dos) {
    std::vector<std::string> names;
    std::string current;
    for (std::size_t i = 3; i <= dos.size(); ++i) {
        if (i == dos.size() || dos[i] == '\\') {
            if (!current.empty()) {
                names.push_back(current);
            }
            current.clear();
        } else {
            current += dos[i];
        }
    }
    return names;
}

// "d:" or "d: [label]", as a drive list gives its drive: that drive's current folder.
std::string driveAlone(const std::string& text) {
    // A drive with a folder behind it, such as "d:\pics", fails the second test and is returned
    // whole.
    if (text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0])) &&
        (text.size() == 2 || text.compare(2, 2, " [") == 0)) {
        return text.substr(0, 2);
    }
    return text;
}

} // namespace

DirListBox::DirListBox(ControlParent parent, const Rect& twips, const Machine& machine)
    : Control(parent, twips, std::make_unique<Impl>(new ItemList)), machine_(machine) {
    ItemList* rows = rowsOf(*this);
    rows->setFocusPolicy(Qt::StrongFocus);
    // A view does not own its delegate; having the list as parent gets it deleted with the list.
    rows->setItemDelegate(new IndentDelegate(rows));
    const auto open = [this](int row) {
        if (row < 0) {
            return;
        }
        detail::dispatch([&] {
            bool moved = false;
            try {
                // pathOfRow() returns a string of its own, so moveTo() can replace the vectors it
                // was built from.
                moved = moveTo(pathOfRow(row));
            } catch (const Failure&) {
                return; // a folder the user cannot open leaves the list where it was
            }
            // The handler runs outside the try, so a Failure it throws is not mistaken for a
            // folder that cannot be opened. Opening the current folder reads it again but raises
            // nothing.
            if (moved && onChange) {
                onChange();
            }
        });
    };
    rows->doubleClicked = [rows, open] { open(rows->currentRow()); };
    rows->returnPressed = [rows, open] { open(rows->currentRow()); };
    try {
        moveTo(machine.currentFolder(machine.currentDrive()));
    } catch (const Failure&) {
        // The current drive cannot be read: the list starts empty.
    }
}

void DirListBox::setPath(const std::string& dosFolder) {
    // The path it shows already changes nothing: the folder is not read again.
    const std::string folder = driveAlone(dosFolder);
    // A bare drive skips this shortcut: moveTo() reads its current folder again, even when that is
    // the folder shown, and then returns false so that no Change follows.
    if (!path_.empty() && folder.size() > 2 &&
        machine_.resolve(folder, PathUse::ExistingFolder).dos == path_) {
        return;
    }
    if (moveTo(folder) && onChange) {
        onChange();
    }
}

bool DirListBox::moveTo(const std::string& dosFolder) {
    if (dosFolder.empty()) {
        throw Failure(code::PathNotFound);
    }
    const std::string dos = machine_.resolve(dosFolder, PathUse::ExistingFolder).dos;
    // The last step before the fields change that reads the folder: a Failure here or in resolve()
    // leaves path, names and rows as they were.
    std::vector<std::string> subfolders = listFolders(machine_, dos);
    const bool moved = dos != path_;
    path_ = dos;
    drive_ = dos[0];
    open_ = namesOf(dos);
    subfolders_ = std::move(subfolders);
    show();
    return moved;
}

void DirListBox::show() {
    ItemList* rows = rowsOf(*this);
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(drive_)));
    QStringList texts{QString::fromStdString(std::string{lower, ':', '\\'})};
    for (const std::string& name : open_) {
        // Only the shown text is lowered; open_ keeps the names as resolved, and paths are built
        // from those.
        texts << QString::fromStdString(lowerCased(name));
    }
    for (const std::string& name : subfolders_) {
        texts << QString::fromStdString(name);
    }
    rows->fill(texts);
    const QStyle* style = rows->style();
    const QIcon opened = style->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style->standardIcon(QStyle::SP_DirClosedIcon);
    const int depth = int(open_.size());
    for (int row = 0; row < rows->count(); ++row) {
        QListWidgetItem* item = rows->item(row);
        item->setIcon(row <= depth ? opened : closed);
        // Open folders step in one level each, and the subfolders share the level below the
        // current one. With two folders open, rows 0, 1 and 2 get those depths and each later row
        // gets 3.
        item->setData(IndentRole, std::min(row, depth + 1));
    }
    // The current folder is the list's selected row, as the user sees where they are.
    rows->setUpdatesEnabled(false);
    {
        // Selecting the row here is not a choice by the user, so the list's signals are held back
        // until the block ends.
        const QSignalBlocker quiet(rows);
        rows->setRow(depth);
    }
    rows->setUpdatesEnabled(true);
}

// Needs a row that exists; callers check the range. In "C:\anims\cats", row 0 gives "C:\", row 1
// "C:\anims", row 2 the whole path, and row 3 the first subfolder joined to it. The root alone
// ends in a backslash.
std::string DirListBox::pathOfRow(int row) const {
    const int depth = int(open_.size());
    if (row > depth) {
        return joinPath(path_, subfolders_[std::size_t(row - depth - 1)]);
    }
    std::string dos{drive_, ':'};
    for (int i = 0; i < row; ++i) {
        dos += "\\" + open_[std::size_t(i)];
    }
    return row == 0 ? dos + "\\" : dos;
}

std::string DirListBox::List(int index) const {
    const int depth = int(open_.size());
    if (index >= 0) {
        return index < ListCount() ? pathOfRow(depth + 1 + index) : std::string();
    }
    // Counts upwards from the current folder: with two folders open, -1 is row 2, -3 is row 0 (the
    // root), and -4 falls above it and gives an empty text.
    const int row = depth + 1 + index;
    return row >= 0 ? pathOfRow(row) : std::string();
}

} // namespace platform

#include "platform/forms/list_box.h"

#include "platform/forms/control_impl.h"
#include "platform/forms/item_list.h"
#include "platform/system/failure.h"
#include "platform/system/runtime_internal.h"

namespace platform {

namespace {

ItemList* rowsOf(const Control& control) {
    return static_cast<ItemList*>(const_cast<Control&>(control).impl().widget.data());
}

} // namespace

ListBox::ListBox(ControlParent parent, const Rect& twips)
    : Control(parent, twips, std::make_unique<Impl>(new ItemList)) {
    ItemList* rows = rowsOf(*this);
    rows->setFocusPolicy(Qt::StrongFocus);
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
}

void ListBox::AddItem(const std::string& text) {
    rowsOf(*this)->addItem(QString::fromStdString(text));
}

void ListBox::Clear() {
    rowsOf(*this)->fill({});
}

int ListBox::ListCount() const {
    return rowsOf(*this)->count();
}

std::string ListBox::List(int index) const {
    if (index < 0 || index >= ListCount()) {
        return {};
    }
    return rowsOf(*this)->item(index)->text().toStdString();
}

int ListBox::ListIndex() const {
    return rowsOf(*this)->currentRow();
}

void ListBox::setListIndex(int index) {
    if (index < -1 || index >= ListCount()) {
        throw Failure(code::InvalidPropertyValue);
    }
    detail::runDirect([&] { rowsOf(*this)->setRow(index); });
}

std::string ListBox::Text() const {
    const int index = ListIndex();
    return index < 0 ? std::string() : List(index);
}

} // namespace platform

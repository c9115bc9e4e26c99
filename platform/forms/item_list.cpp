#include "platform/forms/item_list.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace platform {

ItemList::ItemList() {
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QListWidget::currentRowChanged, this, [this] {
        if (filling_) {
            return;
        }
        changedByPress_ = pressing_;
        if (clicked) {
            clicked();
        }
    });
}

void ItemList::fill(const QStringList& rows) {
    filling_ = true;
    setUpdatesEnabled(false);
    clear();
    addItems(rows);
    setCurrentRow(-1);
    setUpdatesEnabled(true);
    filling_ = false;
}

void ItemList::setRow(int row) {
    setCurrentRow(row);
    if (row < 0) {
        clearSelection();
    }
}

void ItemList::mousePressEvent(QMouseEvent* event) {
    pressing_ = true;
    changedByPress_ = false;
    QListWidget::mousePressEvent(event);
    pressing_ = false;
}

// A click raises `clicked` once: when the press moved the current row it has done so already.
void ItemList::mouseReleaseEvent(QMouseEvent* event) {
    QListWidget::mouseReleaseEvent(event);
    const bool already = changedByPress_;
    changedByPress_ = false;
    if (event->button() != Qt::LeftButton || already) {
        return;
    }
    QListWidgetItem* item = itemAt(event->position().toPoint());
    if (item && row(item) == currentRow() && clicked) {
        clicked();
    }
}

void ItemList::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && itemAt(event->position().toPoint()) && doubleClicked) {
        doubleClicked();
    }
}

// Qt makes the first row current when a list without one gets the focus; the list's choice stays
// the user's: nothing is selected until a row is picked.
void ItemList::focusInEvent(QFocusEvent* event) {
    const bool none = currentRow() < 0;
    filling_ = true;
    QListWidget::focusInEvent(event);
    if (none && currentRow() >= 0) {
        setCurrentRow(-1);
    }
    filling_ = false;
}

void ItemList::keyPressEvent(QKeyEvent* event) {
    if (returnPressed && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        returnPressed();
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

} // namespace platform

/*
 * Wraps a non-editable QComboBox as a control whose onClick runs when the chosen index changes.
 * The widget itself holds the items and the choice, so the getters read it directly. Filling and
 * clearing the list block its signals and raise no click, while setListIndex lets the change
 * through.
 */
#include "platform/forms/combo_box.h"

#include "platform/forms/control_impl.h"
#include "platform/system/failure.h"
#include "platform/system/runtime_internal.h"

#include <QComboBox>

namespace platform {

namespace {

// The static_cast holds because the constructor hands a QComboBox to Impl.
QComboBox* boxOf(const Control& control) {
    return static_cast<QComboBox*>(const_cast<Control&>(control).impl().widget.data());
}

} // namespace

ComboBox::ComboBox(ControlParent parent, const Rect& twips)
    : Control(parent, twips, std::make_unique<Impl>(new QComboBox)) {
    QComboBox* box = boxOf(*this);
    box->setEditable(false);
    box->setFocusPolicy(Qt::StrongFocus);
    // A pick from the list, by the mouse or a key, and a choice from code alike.
    QObject::connect(box, &QComboBox::currentIndexChanged, [this] {
        if (onClick) {
            detail::dispatch(onClick);
        }
    });
}

void ComboBox::AddItem(const std::string& text) {
    QComboBox* box = boxOf(*this);
    // Qt selects the first item added to an empty list; blocking signals keeps that, and the reset
    // to -1 below, from raising onClick.
    const QSignalBlocker quiet(box);
    const bool first = box->count() == 0;
    box->addItem(QString::fromStdString(text));
    if (first) {
        box->setCurrentIndex(-1); // nothing is chosen until the user or the program chooses
    }
}

void ComboBox::Clear() {
    QComboBox* box = boxOf(*this);
    const QSignalBlocker quiet(box);
    box->clear();
}

int ComboBox::ListCount() const {
    return boxOf(*this)->count();
}

std::string ComboBox::List(int index) const {
    if (index < 0 || index >= ListCount()) {
        return {};
    }
    return boxOf(*this)->itemText(index).toStdString();
}

int ComboBox::ListIndex() const {
    return boxOf(*this)->currentIndex();
}

// Accepts -1 for no choice. Setting the index already chosen emits no signal, so onClick stays
// quiet.
void ComboBox::setListIndex(int index) {
    if (index < -1 || index >= ListCount()) {
        throw Failure(code::InvalidPropertyValue);
    }
    detail::runDirect([&] { boxOf(*this)->setCurrentIndex(index); });
}

// With nothing chosen the index is -1, for which List returns an empty string.
std::string ComboBox::Text() const {
    return List(ListIndex());
}

} // namespace platform

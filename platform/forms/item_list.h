#pragma once

// The Qt side of the list controls (list box, file list, directory list); platform code only.

#include <QListWidget>

#include <functional>

namespace platform {

// A list of rows the user picks from. `clicked` runs when the current row changes (a click, a
// key, or code) and when the user clicks the row that is current already; `doubleClicked` on a
// double click on a row; `returnPressed`, when set, takes the Return key from the form.
class ItemList : public QListWidget {
public:
    ItemList();

    std::function<void()> clicked;
    std::function<void()> doubleClicked;
    std::function<void()> returnPressed;

    // Replaces the rows without raising `clicked`; no row is current afterwards.
    void fill(const QStringList& rows);
    void setRow(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    bool filling_ = false;
    bool pressing_ = false;
    bool changedByPress_ = false;
};

} // namespace platform

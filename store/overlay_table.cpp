/*
 * Keeps the overlay texts in one flat array and moves them to and from a text file, one cell a
 * line. Reader and writer both go row by row and column by column, and both reach cells through
 * the checked operator.
 */
#include "store/overlay_table.h"

#include "store/settings.h"

#include "platform/dos/text_file.h"
#include "platform/system/failure.h"

namespace ssnuvok {

std::string& OverlayTable::operator()(int row, int column) {
    // Without the column test, (0, 251) would silently land on the cell of (1, 0).
    if (row < 0 || row >= Rows || column < 0 || column >= Columns) {
        throw platform::Failure(platform::code::SubscriptOutOfRange);
    }
    // Cell (1, 0) is index 251 and the last cell, (3, 250), is 1003.
    return cells_[static_cast<std::size_t>(row * Columns + column)];
}

const std::string& OverlayTable::operator()(int row, int column) const {
    // Casting const away is sound because the other overload writes nothing, and the result goes
    // out as const again.
    return const_cast<OverlayTable&>(*this)(row, column);
}

void ReadOverlayFile(OverlayTable& overlays, const platform::Machine& machine,
                     std::string_view drivePrefix) {
    platform::TextInput file(machine, OverlayPath(drivePrefix));
    for (int row = 0; !file.eof(); ++row) {
        for (int column = 0; column < OverlayTable::Columns; ++column) {
            // The cell is looked up before its line is read, so a fifth row fails here with
            // nothing stored from it.
            std::string& cell = overlays(row, column);
            cell = file.lineInput();
        }
    }
}

void WriteOverlayFile(const OverlayTable& overlays, const platform::Machine& machine,
                      std::string_view drivePrefix) {
    platform::TextOutput file(machine, OverlayPath(drivePrefix));
    for (int row = 0; row < OverlayTable::Rows; ++row) {
        for (int column = 0; column < OverlayTable::Columns; ++column) {
            file.printLine(overlays(row, column));
        }
    }
    file.close();
}

} // namespace ssnuvok

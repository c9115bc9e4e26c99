#pragma once

#include <array>
#include <string>
#include <string_view>

namespace platform {
class Machine;
}

namespace ssnuvok {

// The per-picture overlays: 4 rows (text, font name, colour, size in points; all text) by 251
// columns. Column c belongs to the picture at position c of the sorted picture list.
class OverlayTable {
public:
    static constexpr int Rows = 4;
    static constexpr int Columns = 251;

    enum Row { Text = 0, FontName = 1, Color = 2, Size = 3 };

    // A cell; a row or column outside the table fails with 9.
    std::string& operator()(int row, int column);
    const std::string& operator()(int row, int column) const;

    bool operator==(const OverlayTable&) const = default;

private:
    std::array<std::string, Rows * Columns> cells_;
};

// Reads the overlay file row by row, 251 lines a row, testing for the end of the file only before
// each row. Fails with 53 (no file), 76 (no folder), 62 (the file ends inside a row) or 9 (a fifth
// row would be needed); cells read before a failure keep their new values.
void ReadOverlayFile(OverlayTable& overlays, const platform::Machine& machine,
                     std::string_view drivePrefix);

// Writes the whole table, 1004 lines, in place of the old file; a failure leaves the old file.
void WriteOverlayFile(const OverlayTable& overlays, const platform::Machine& machine,
                      std::string_view drivePrefix);

} // namespace ssnuvok

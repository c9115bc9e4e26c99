/*
 * Tests the overlay table, 4 rows of 251 cells, and its text file, which holds one line per cell,
 * row after row. Reads go through readInto, which turns a thrown Failure into its code and gives 0
 * for success, so that tests can compare plain numbers. Cells that a read did not reach keep what
 * they held, which the tests see by filling the table beforehand.
 */
#include "store/overlay_table.h"
#include "store/settings.h"

#include "platform/system/failure.h"
#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>

using namespace ssnuvok;
using testing_support::TempMachine;

namespace {

constexpr const char* kOvr = "windows/NUVOKTXT.OVR";

std::string numberedLines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        text += "line " + std::to_string(i) + "\r\n";
    }
    return text;
}

OverlayTable filledWith(const std::string& text) {
    OverlayTable table;
    for (int r = 0; r < OverlayTable::Rows; ++r) {
        for (int c = 0; c < OverlayTable::Columns; ++c) {
            table(r, c) = text;
        }
    }
    return table;
}

int readInto(TempMachine& t, OverlayTable& table) {
    try {
        ReadOverlayFile(table, t.machine(), "C:");
    } catch (const platform::Failure& f) {
        return f.code();
    }
    return 0;
}

TEST(OverlayTable, ReadingFillsWholeRowsAndStopsAtTheFirstFailure) {
    struct Case {
        int lines;
        int failure;
        // Cells to look at, with what they must hold afterwards.
        std::vector<std::tuple<int, int, std::string>> cells;
    } cases[] = {
        {0, 0, {{0, 0, "old"}}},
        {251, 0, {{0, 0, "line 1"}, {0, 250, "line 251"}, {1, 0, "old"}}},
        {300, 62, {{0, 250, "line 251"}, {1, 48, "line 300"}, {1, 49, "old"}, {2, 0, "old"}}},
        {1004, 0, {{0, 0, "line 1"}, {3, 250, "line 1004"}}},
        {1005, 9, {{3, 250, "line 1004"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        TempMachine t;
        t.write(kOvr, numberedLines(c.lines));
        OverlayTable table = filledWith("old");
        EXPECT_EQ(readInto(t, table), c.failure);
        for (const auto& [row, column, text] : c.cells) {
            EXPECT_EQ(table(row, column), text) << "cell " << row << "," << column;
        }
    }
}

TEST(OverlayTable, MissingFileOrFolder) {
    TempMachine t;
    OverlayTable table;
    EXPECT_EQ(readInto(t, table), 53);
    // remove deletes a folder only while it is empty, so the failed read must not have created a
    // file.
    std::filesystem::remove(t.onC("windows"));
    EXPECT_EQ(readInto(t, table), 76);
    try {
        WriteOverlayFile(table, t.machine(), "C:");
        FAIL() << "no failure";
    } catch (const platform::Failure& f) {
        EXPECT_EQ(f.code(), 76);
    }
}

TEST(OverlayTable, WritingGivesAll1004LinesEveryTime) {
    TempMachine t;
    OverlayTable empty;
    WriteOverlayFile(empty, t.machine(), "C:");
    std::string expected;
    for (int i = 0; i < 1004; ++i) {
        expected += "\r\n";
    }
    EXPECT_EQ(t.read(kOvr), expected);

    OverlayTable table;
    table(0, 0) = "Welcome, \"friends\"";
    table(1, 0) = "DejaVu Sans";
    table(2, 0) = "16711680";
    table(3, 0) = "24";
    table(0, 250) = "  blanks kept  ";
    table(0, 7) = "caf\xC3\xA9";
    WriteOverlayFile(table, t.machine(), "C:");
    const std::string first = t.read(kOvr);
    WriteOverlayFile(table, t.machine(), "C:");
    // A second write replaces the file rather than adding to it.
    EXPECT_EQ(t.read(kOvr), first);
    EXPECT_TRUE(first.starts_with("Welcome, \"friends\"\r\n"));

    OverlayTable back;
    EXPECT_EQ(readInto(t, back), 0);
    // Quotes, outer blanks and the two-byte character come back unchanged.
    EXPECT_EQ(back, table);
}

TEST(OverlayTable, CellsOutsideTheTableFail) {
    OverlayTable table;
    // Each pair is just past one edge. Column 251 of row 0 must fail rather than run on into row
    // 1.
    for (auto [row, column] : {std::pair{4, 0}, {0, 251}, {-1, 0}, {0, -1}}) {
        try {
            table(row, column) = "x";
            ADD_FAILURE() << row << "," << column;
        } catch (const platform::Failure& f) {
            EXPECT_EQ(f.code(), 9);
        }
    }
}

} // namespace

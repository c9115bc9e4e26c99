// The overlay reader on an overlay file of any bytes: it fills the table or fails with one of
// its codes, changes no file, and what WriteOverlayFile writes reads back cell for cell.

#include "fuzz/fuzz_support.h"

#include "platform/dos/text_encoding.h"
#include "platform/system/failure.h"
#include "store/overlay_table.h"

using ssnuvok::OverlayTable;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::bytesOf(data, size);
    fuzz::put("windows/NUVOKTXT.OVR", bytes);
    OverlayTable table;
    try {
        ssnuvok::ReadOverlayFile(table, fuzz::machine(), "C:");
    } catch (const platform::Failure& failure) {
        // An accepted failure does not end the run: the table, with whatever cells it holds by
        // then, still goes through the checks below and must save and reload.
        fuzz::check(failure.code() == platform::code::InputPastEndOfFile ||
                        failure.code() == platform::code::SubscriptOutOfRange,
                    "a failure other than 62 or 9");
    }
    fuzz::check(fuzz::contents("windows/NUVOKTXT.OVR") == bytes, "reading changed the file");
    for (int row = 0; row < OverlayTable::Rows; ++row) {
        for (int column = 0; column < OverlayTable::Columns; ++column) {
            const std::string& cell = table(row, column);
            fuzz::check(platform::isValidUtf8(cell), "a cell that is not UTF-8");
            fuzz::check(cell.find_first_of("\r\n") == std::string::npos, "a cell over two lines");
        }
    }
    // From here on no failure code is accepted, since the input is now a table the reader itself
    // produced and not raw bytes.
    try {
        ssnuvok::WriteOverlayFile(table, fuzz::machine(), "C:");
        OverlayTable again;
        ssnuvok::ReadOverlayFile(again, fuzz::machine(), "C:");
        fuzz::check(again == table, "the table does not read back as it was written");
    } catch (const platform::Failure& failure) {
        fuzz::broken("the overlays could not be saved and read: " + std::to_string(failure.code()));
    }
    return 0;
}

SSNUVOK_FUZZ_SEEDS(overlaySeeds) {
    std::string full;
    for (int i = 0; i < 1004; ++i) {
        full += i < 251   ? "Picture " + std::to_string(i)
                : i < 502 ? "Arial"
                : i < 753 ? "255"
                          : "12";
        full += "\r\n";
    }
    // The seeds vary length, line ends and encoding. Two consist of bare line feeds, 502 and 2010
    // of them, and the byte E9 before a carriage return in ansi.ovr is not valid UTF-8.
    return {
        {"full.ovr", full},
        {"one-row.ovr", std::string(251 * 2, '\n')},
        {"short.ovr", "a\r\nb\r\nc\r\n"},
        {"too-long.ovr", std::string(1005 * 2, '\n')},
        {"ansi.ovr", "caf\xE9\r\n\x93quoted\x94\r\n"},
        {"bom.ovr", "\xEF\xBB\xBFtext\r\n"},
        {"empty.ovr", ""},
    };
}

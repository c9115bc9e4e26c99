/*
 * Builds a one-glyph bitmap font as a single string, splicing the family name and the glyph's rows
 * into otherwise fixed text.
 */
#include "tests/support/bdf_writer.h"

namespace fixtures {

std::string writeBdfFont(const std::string& family) {
    std::string glyph;
    // Each row is one byte in hex, its top bit the leftmost pixel: FF is a full bar, 81 the two
    // edges. The eight rows have to match the height given in BBX.
    for (const char* row : {"FF", "81", "81", "FF", "81", "81", "81", "81"}) {
        glyph += std::string(row) + "\n";
    }
    return "STARTFONT 2.1\n"
           "FONT -Misc-Bitmap-Medium-R-Normal--8-80-75-75-C-80-ISO10646-1\n"
           "SIZE 8 75 75\n"
           "FONTBOUNDINGBOX 8 8 0 0\n"
           "STARTPROPERTIES 8\n"
           "FOUNDRY \"Misc\"\n"
           "FAMILY_NAME \"" +
           family +
           "\"\n"
           "WEIGHT_NAME \"Medium\"\n"
           "PIXEL_SIZE 8\n"
           "CHARSET_REGISTRY \"ISO10646\"\n"
           "CHARSET_ENCODING \"1\"\n"
           "FONT_ASCENT 8\n"
           "FONT_DESCENT 0\n"
           "ENDPROPERTIES\n"
           "CHARS 1\n"
           "STARTCHAR A\n"
           "ENCODING 65\n"
           "SWIDTH 1000 0\n"
           "DWIDTH 8 0\n"
           "BBX 8 8 0 0\n"
           "BITMAP\n" +
           glyph +
           "ENDCHAR\n"
           "ENDFONT\n";
}

} // namespace fixtures

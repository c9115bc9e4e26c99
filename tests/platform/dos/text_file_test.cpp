/*
 * Checks how text is split into lines, read and written, down to the bytes. The splitter is called
 * directly, while the reader and the writer work on files of a temporary machine, where the host's
 * a.txt is opened as C:\A.TXT. The machine's own write and read handle raw bytes, so the two
 * classes are held against real file content. The last test joins them: what the writer closes,
 * the reader must give back.
 */
#include "platform/dos/text_file.h"
#include "platform/system/failure.h"
#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>

using testing_support::TempMachine;
using Lines = std::vector<std::string>;

namespace {

// A line end closes a line and does not open another: "a\r\n" is one line, "\r\n" one empty line
// and "" none. CR LF counts as one end.
TEST(TextFile, SplitsLinesAtEveryKindOfLineEnd) {
    struct Case {
        const char* text;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"\r\n", {""}},
        {"a\nb", {"a", "b"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"a\rb\n\nc", {"a", "b", "", "c"}},
    };
    for (const auto& c : cases) {
        // PrintToString escapes CR and LF, so the trace tells the cases apart.
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(platform::splitLines(c.text), c.lines);
    }
}

TEST(TextFile, InputReadsLinesThenReportsTheEnd) {
    TempMachine t;
    t.write("a.txt", "one\r\ntwo\r\n");
    platform::TextInput in(t.machine(), "C:\\A.TXT");
    EXPECT_FALSE(in.eof());
    EXPECT_EQ(in.lineInput(), "one");
    EXPECT_EQ(in.lineInput(), "two");
    // The final CR LF leaves no empty third line to read.
    EXPECT_TRUE(in.eof());
    try {
        in.lineInput();
        FAIL() << "read past the end";
    } catch (const platform::Failure& f) {
        EXPECT_EQ(f.code(), 62);
    }
}

// A lone E9 is not valid UTF-8, so it is read as Windows-1252 and comes out as C3 A9, with or
// without a mark before it.
TEST(TextFile, InputDecodesUtf8OrWindows1252) {
    struct Case {
        const char* bytes;
        const char* line;
    } cases[] = {
        {"caf\xC3\xA9", "caf\xC3\xA9"}, // UTF-8 as it is
        {"\xEF\xBB\xBF"
         "abc",
         "abc"}, // byte-order mark dropped
        {"\xEF\xBB\xBF"
         "caf\xE9",
         "caf\xC3\xA9"},            // and so it is before Windows-1252 text
        {"caf\xE9", "caf\xC3\xA9"}, // 1252 e acute
        {"\x80 \x93q\x94", "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"}, // euro sign, quotes
    };
    for (const auto& c : cases) {
        TempMachine t;
        t.write("x.txt", c.bytes);
        platform::TextInput in(t.machine(), "C:\\x.txt");
        EXPECT_EQ(in.lineInput(), c.line);
    }
}

TEST(TextFile, OutputReplacesTheFileOnlyWhenClosed) {
    TempMachine t;
    t.write("windows/out.txt", "old\r\n");
    {
        platform::TextOutput out(t.machine(), "C:\\WINDOWS\\OUT.TXT");
        out.printLine("first");
        // A break inside the text becomes a space, so one call writes one line.
        out.printLine("two\nlines");
        EXPECT_EQ(t.read("windows/out.txt"), "old\r\n");
        out.close();
    }
    EXPECT_EQ(t.read("windows/out.txt"), "first\r\ntwo lines\r\n");
    {
        // Leaving the scope without close() discards what was printed.
        platform::TextOutput abandoned(t.machine(), "C:\\WINDOWS\\OUT.TXT");
        abandoned.printLine("never written");
    }
    EXPECT_EQ(t.read("windows/out.txt"), "first\r\ntwo lines\r\n");
    // No partial or helper file may stay beside out.txt.
    EXPECT_EQ(t.entries("windows"), (std::vector<std::string>{"out.txt"}));
}

// The reader drops a leading mark, so a first line that itself starts with EF BB BF is at risk;
// its seven bytes must survive the round trip.
TEST(TextFile, ALineThatBeginsWithTheByteOrderMarkReadsBack) {
    TempMachine t;
    const std::string line = "\xEF\xBB\xBFtext"; // a zero-width no-break space, then text
    platform::TextOutput out(t.machine(), "C:\\WINDOWS\\OUT.TXT");
    out.printLine(line);
    out.close();
    platform::TextInput in(t.machine(), "C:\\WINDOWS\\OUT.TXT");
    EXPECT_EQ(in.lineInput(), line);
}

} // namespace

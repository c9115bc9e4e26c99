/*
 * Tests folder listings and wildcard matching on real host files reached by DOS paths. The listing
 * tests compare the whole result, so a stray name, a missing one or a wrong order fails alike. The
 * failure test tells a folder that is missing from one that is there but cannot be read.
 */
#include "platform/dos/file_list.h"
#include "platform/system/failure.h"
#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;
using testing_support::TempMachine;
using Names = std::vector<std::string>;

namespace {

TEST(FileList, MatchesPatternsWithoutRegardToCaseInLowerCaseAndOrder) {
    TempMachine t;
    for (const char* name : {"B.FLI", "a.flc", "c.Fli", "x.fl", ".hidden.fli", "notes.txt",
                             "Photo.BMP", "chart.wmf", "anim.fli.bak", "noext"}) {
        t.write(std::string("media/") + name, "data");
    }
    // Only what leads to a file counts: link.flc does, while folder.fli and the dangling link are
    // left out even under "*.*".
    fs::create_directories(t.onC("media/folder.fli"));
    fs::create_symlink(t.onC("media/a.flc"), t.onC("media/link.flc"));
    fs::create_symlink(t.onC("media/gone.flc"), t.onC("media/dangling.flc"));

    struct Case {
        const char* patterns;
        Names expected;
    } cases[] = {
        {"*.fl*", {"a.flc", "b.fli", "c.fli", "link.flc", "x.fl"}},
        {"*.FLI", {"b.fli", "c.fli"}},
        {"*.vdo;*.fli;*.flc", {"a.flc", "b.fli", "c.fli", "link.flc"}},
        {"*.bmp;*.wmf", {"chart.wmf", "photo.bmp"}},
        {"?.fl?", {"a.flc", "b.fli", "c.fli"}},
        {"*.*",
         {"a.flc", "anim.fli.bak", "b.fli", "c.fli", "chart.wmf", "link.flc", "noext", "notes.txt",
          "photo.bmp", "x.fl"}},
        {"*.wav", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.patterns);
        EXPECT_EQ(platform::listFiles(t.machine(), "C:\\MEDIA", c.patterns), c.expected);
    }
}

TEST(FileList, OneNameOnceWhenTwoFilesDifferOnlyInCase) {
    TempMachine t;
    t.write("m/Song.wav", "1");
    t.write("m/SONG.WAV", "2");
    EXPECT_EQ(platform::listFiles(t.machine(), "C:\\m", "*.wav"), Names{"song.wav"});
}

TEST(FileList, NamesFromAnOlderSystemKeepTheirPlaces) {
    TempMachine t;
    // Neither byte is valid UTF-8 here, so C9 is read as É and E8 as è. On disk CAF\xC9 sorts
    // first, but in lower-case UTF-8 the names hold C3 A9 and C3 A8, so è comes first: the sort
    // has to follow the conversion.
    t.write("pics/CAF\xC9.BMP", "");
    t.write("pics/caf\xE8.bmp", "");
    EXPECT_EQ(platform::listFiles(t.machine(), "C:\\pics", "*.bmp"),
              (Names{"caf\xC3\xA8.bmp", "caf\xC3\xA9.bmp"}));
}

TEST(FileList, AFolderThatCannotBeListedFails) {
    TempMachine t;
    // Mode 0311 lets the owner enter the folder but not read its entries.
    t.write("locked/a.fli", "");
    ::chmod(t.onC("locked").c_str(), 0311);
    auto failureOf = [&](const char* folder) {
        try {
            platform::listFiles(t.machine(), folder, "*.fli");
        } catch (const platform::Failure& f) {
            return f.code();
        }
        // Zero means no failure, so a listing that succeeds shows up as a mismatch.
        return 0;
    };
    EXPECT_EQ(failureOf("C:\\nowhere"), 76);
    // Root may read a folder whatever its mode, so the locked case needs this scope. Declared
    // after t, it ends before t is destroyed.
    testing_support::UnprivilegedScope unprivileged;
    if (!unprivileged.active()) {
        GTEST_SKIP() << "cannot drop root's right to read any folder here";
    }
    EXPECT_EQ(failureOf("C:\\locked"), 70);
}

TEST(FileList, WildcardsMatchCharactersNotBytes) {
    EXPECT_TRUE(platform::matchesWildcard("Ära.BMP", "?ra.bmp"));
    EXPECT_TRUE(platform::matchesWildcard("ÄRA.bmp", "ära.*"));
    EXPECT_FALSE(platform::matchesWildcard("ab.bmp", "?.bmp"));
    EXPECT_TRUE(platform::matchesWildcard("a.b.c", "*.c"));
    EXPECT_FALSE(platform::matchesWildcard("a.c.b", "*.c"));
    EXPECT_TRUE(platform::matchesWildcard("readme", "*.*"));
    EXPECT_FALSE(platform::matchesWildcard("abc", "a*d*"));
    // A host name may hold the wildcards themselves.
    EXPECT_TRUE(platform::matchesWildcard("*x.fli", "*.fl*"));
    EXPECT_TRUE(platform::matchesWildcard("a?*", "*"));
}

} // namespace

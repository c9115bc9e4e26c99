/*
 * Tests how a DOS folder is listed by pattern and how a single name is matched against a wildcard.
 * Each listing test fills a temporary drive C through host paths and then asks for a folder by its
 * DOS path, so the way from one to the other is exercised too. The wildcard test needs no machine
 * and calls the matcher directly.
 */
#include "platform/failure.h"
#include "platform/file_list.h"
#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>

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
    // The folder and the link without a target carry matching names, yet no expected list holds
    // them; the link to a.flc is listed like a file.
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

TEST(FileList, MissingFolderFails) {
    TempMachine t;
    try {
        platform::listFiles(t.machine(), "C:\\nowhere", "*.fli");
        FAIL() << "no failure";
    } catch (const platform::Failure& f) {
        EXPECT_EQ(f.code(), 76);
    }
}

TEST(FileList, WildcardsMatchCharactersNotBytes) {
    // Ä takes two bytes in UTF-8, and one "?" has to cover both.
    EXPECT_TRUE(platform::matchesWildcard("Ära.BMP", "?ra.bmp"));
    EXPECT_TRUE(platform::matchesWildcard("ÄRA.bmp", "ära.*"));
    EXPECT_FALSE(platform::matchesWildcard("ab.bmp", "?.bmp"));
    EXPECT_TRUE(platform::matchesWildcard("a.b.c", "*.c"));
    // The star must not settle for the first ".c": ".b" would be left over, so the match fails.
    EXPECT_FALSE(platform::matchesWildcard("a.c.b", "*.c"));
    EXPECT_TRUE(platform::matchesWildcard("readme", "*.*"));
    EXPECT_FALSE(platform::matchesWildcard("abc", "a*d*"));
}

} // namespace

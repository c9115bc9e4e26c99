/*
 * Tests reading and writing single keys of an INI file through the Windows profile calls. Reading
 * falls back to the caller's default instead of failing, while writing has to leave the other
 * lines' text alone and reports a missing folder as a failure. The write cases compare the file
 * byte for byte, as line ends and encoding are part of the result.
 */
#include "platform/dos/profile.h"
#include "platform/system/failure.h"
#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>

using testing_support::TempMachine;

namespace {

const std::string kFile = "C:\\windows\\test.ini";

TEST(Profile, ReadingFollowsTheProfileRules) {
    // Longer than a read returns: only the first 127 characters come back.
    const std::string longValue(200, 'v');
    TempMachine t;
    t.write("windows/test.ini", "; a comment\n"
                                "[Other]\r\n"
                                "Key=other section\r\n"
                                "[SsNuVoK]\r\n"
                                "  vdofile  =   anim.fli   \r\n"
                                "Tabbed=\tx y\t\n"
                                ";Commented=no\n"
                                "Empty=\n"
                                "Long=" +
                                    longValue +
                                    "\n"
                                    "Ansi=caf\xE9\n"
                                    "Equation=a=b\n"
                                    "[ssnuvok]\n"
                                    "Later=second section of the same name is not read\n");
    // Only the first section of a name counts, so Later gives the default, as does Key, which
    // stands under [Other]. Empty is present and gives "", not the default. A value starts after
    // the first "=", so Equation reads "a=b".
    struct Case {
        const char* section;
        const char* key;
        std::string expected;
    } cases[] = {
        {"ssnuvok", "Vdofile", "anim.fli"},
        {"SSNUVOK", "VDOFILE", "anim.fli"},
        {"ssnuvok", "Tabbed", "x y"},
        {"ssnuvok", "Empty", ""},
        {"ssnuvok", "Long", longValue.substr(0, 127)},
        {"ssnuvok", "Ansi", "caf\xC3\xA9"},
        {"ssnuvok", "Equation", "a=b"},
        {"ssnuvok", "Commented", "(default)"},
        {"ssnuvok", "Key", "(default)"},
        {"ssnuvok", "Later", "(default)"},
        {"other", "key", "other section"},
        {"missing", "Vdofile", "(default)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(
            platform::GetPrivateProfileString(t.machine(), c.section, c.key, "(default)", kFile),
            c.expected);
    }
    // A missing file, and below even a missing folder, gives the default and no failure.
    EXPECT_EQ(platform::GetPrivateProfileString(t.machine(), "ssnuvok", "Vdofile", "",
                                                "C:\\windows\\none.ini"),
              "");
    EXPECT_EQ(platform::GetPrivateProfileString(t.machine(), "ssnuvok", "Vdofile", "d",
                                                "C:\\nofolder\\test.ini"),
              "d");
}

TEST(Profile, WritingChangesOnlyWhatItMust) {
    // A replaced key keeps its spelling: "a" changes the line "A=1" to "A=new". A new key goes
    // after the last line of its section that is not blank, and a new section follows a blank
    // line. Line ends come out as CR LF throughout.
    struct Case {
        const char* name;
        const char* before; // nullptr: no file
        const char* key;
        const char* value;
        const char* after;
    } cases[] = {
        {"new file", nullptr, "A", "1", "[ssnuvok]\r\nA=1\r\n"},
        {"replace in its line", "[ssnuvok]\r\nA=1\r\nB=2\r\n", "a", "new",
         "[ssnuvok]\r\nA=new\r\nB=2\r\n"},
        {"new key ends its section",
         "; head\r\n[ssnuvok]\r\nA=1\r\n; note\r\n\r\n[other]\r\nX=1\r\n", "B", "2",
         "; head\r\n[ssnuvok]\r\nA=1\r\n; note\r\nB=2\r\n\r\n[other]\r\nX=1\r\n"},
        {"new section at the end", "[other]\nX=1\n", "A", "1",
         "[other]\r\nX=1\r\n\r\n[ssnuvok]\r\nA=1\r\n"},
        {"section in another case", "[SSNUVOK]\nA=1\n", "B", "", "[SSNUVOK]\r\nA=1\r\nB=\r\n"},
        {"empty section", "[ssnuvok]\n\n[other]\n", "A", "1",
         "[ssnuvok]\r\nA=1\r\n\r\n[other]\r\n"},
        {"line break in a value", "[ssnuvok]\n", "A", "x\r\nB=injected",
         "[ssnuvok]\r\nA=x  B=injected\r\n"},
        {"Windows-1252 file", "[ssnuvok]\nT=caf\xE9\n", "A", "\xE2\x82\xAC 1",
         "[ssnuvok]\r\nT=caf\xE9\r\nA=\x80 1\r\n"},
        {"a character beyond Windows-1252", "[ssnuvok]\nT=caf\xE9\n", "A", "\xCE\xA9",
         "[ssnuvok]\r\nT=caf\xC3\xA9\r\nA=\xCE\xA9\r\n"},
        {"Windows-1252 bytes that would read as UTF-8", "[ssnuvok]\nT=\xC3\xA9\nA=\xFF\n", "A", "1",
         "[ssnuvok]\r\nT=\xC3\x83\xC2\xA9\r\nA=1\r\n"},
    };
    // The encoding follows the content. The euro sign fits Windows-1252 and becomes 80, but Ω does
    // not, so the whole file turns to UTF-8 and E9 becomes C3 A9. In the last case FF marks the
    // file as Windows-1252; once it is replaced, C3 A9 alone would read as é, so those two
    // characters are written in UTF-8 as C3 83 C2 A9.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempMachine t;
        if (c.before) {
            t.write("windows/test.ini", c.before);
        }
        // CR and LF in a value each become a blank, so it cannot start a line of its own.
        platform::WritePrivateProfileString(t.machine(), "ssnuvok", c.key, c.value, kFile);
        EXPECT_EQ(t.read("windows/test.ini"), c.after);
    }
}

TEST(Profile, WritingIntoAMissingFolderFailsAndCreatesNothing) {
    TempMachine t;
    try {
        platform::WritePrivateProfileString(t.machine(), "s", "k", "v", "C:\\gone\\test.ini");
        FAIL() << "no failure";
    } catch (const platform::Failure& f) {
        EXPECT_EQ(f.code(), 76);
    }
    // A write may create the file but not its folder.
    EXPECT_FALSE(t.exists("gone"));
}

} // namespace

/*
 * Tests how settings are loaded from and saved to an ini section, together with the overlay
 * table's own file, and how the password is kept. Most tests put a file into a temporary machine,
 * load it, change a field, save, and compare the bytes on disk. In memory text is UTF-8, while the
 * file may be Windows-1252. A save edits an existing file in place, so the tests also check what
 * must stay: other sections, unknown keys, links, permissions, and the whole old file when a write
 * fails.
 */
#include "store/overlay_table.h"
#include "store/settings.h"

#include "platform/system/failure.h"
#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace fs = std::filesystem;
using namespace ssnuvok;
using testing_support::TempMachine;

namespace {

constexpr const char* kIni = "windows/kelvo.ini";

// Loads as start-up does; the overlay file's failure, if any, is returned.
int load(TempMachine& t, Settings& s, OverlayTable& o) {
    try {
        LoadSettings(s, o, t.machine(), "C:");
    } catch (const platform::Failure& f) {
        // Many tests drop this result: they have no overlay file, so load gives 53 although the
        // settings have been read.
        return f.code();
    }
    return 0;
}

int save(TempMachine& t, const Settings& s, const OverlayTable& o) {
    try {
        SaveSettings(s, o, t.machine(), "C:");
    } catch (const platform::Failure& f) {
        // One code speaks for both files. A failing settings file is still reported when the
        // overlay file was saved.
        return f.code();
    }
    return 0;
}

TEST(Settings, FirstStartGivesEmptyValuesAndReportsTheMissingOverlayFile) {
    TempMachine t;
    Settings s;
    // A leftover value shows that loading clears fields even when there is no settings file.
    s.Animtype = "stale";
    OverlayTable o;
    EXPECT_EQ(load(t, s, o), 53);
    // Loading puts one blank after these two file names, so a missing name becomes a single blank.
    EXPECT_EQ(s.Vdofile, " ");
    EXPECT_EQ(s.GFile, " ");
    EXPECT_EQ(s.Animtype, "");
    EXPECT_EQ(s.Playspeed, "");
    EXPECT_FALSE(s.HasPassword());
    EXPECT_EQ(o, OverlayTable{});
}

TEST(Settings, ANewFileHoldsTheSectionThenAllKeysInWriteOrder) {
    TempMachine t;
    Settings s;
    OverlayTable o;
    // This load gives GFile its blank, which is why the expected text has one after "GFile=".
    load(t, s, o);
    s.Vdofile = "demo.flc ";
    s.Animtype = "Autodesk";
    s.OverlayText = "Hello, \"world\"";
    ASSERT_EQ(save(t, s, o), 0);
    // Comparing the whole file fixes the key order, the line ends and the presence of empty keys.
    // Quotes are written as they are. PlayLength is the key that holds the password digest, empty
    // here.
    EXPECT_EQ(t.read(kIni), "[ssnuvok]\r\n"
                            "GFile= \r\n"
                            "GFileDir=\r\n"
                            "ShowAll=\r\n"
                            "PlayAllFli=\r\n"
                            "LoopEachFli=\r\n"
                            "Vdofile=demo.flc \r\n"
                            "Videodir=\r\n"
                            "Playspeed=\r\n"
                            "Animtype=Autodesk\r\n"
                            "FadeFli=\r\n"
                            "FliFadeSpeed=\r\n"
                            "FullScreen=\r\n"
                            "ScaleAvi=\r\n"
                            "ScaleAviAmt=\r\n"
                            "PlayLength=\r\n"
                            "PwdEnabled=\r\n"
                            "UseOverlay=\r\n"
                            "OverlayText=Hello, \"world\"\r\n"
                            "MultiOverlay=\r\n"
                            "OverlayFont=\r\n"
                            "OverlayColor=\r\n"
                            "OverlayTextSize=\r\n"
                            "CenterText=\r\n"
                            "UseSound=\r\n"
                            "SoundPath=\r\n"
                            "SoundName=\r\n"
                            "PlayAllSounds=\r\n"
                            "SoundRepeat=\r\n");
}

TEST(Settings, SavingKeepsTheRestOfAnExistingFile) {
    TempMachine t;
    t.write(kIni, "; written by hand\r\n"
                  "[Desktop]\r\n"
                  "Wallpaper=waves.bmp\r\n"
                  "\r\n"
                  "[SSNUVOK]\r\n"
                  "playspeed = 12\r\n"
                  "Extra=kept\r\n"
                  "\r\n"
                  "[After]\r\n"
                  "X=1\r\n");
    Settings s;
    OverlayTable o;
    load(t, s, o);
    // The section and the key are found although their case differs and blanks surround the equals
    // sign.
    EXPECT_EQ(s.Playspeed, "12");
    s.Playspeed = "30";
    ASSERT_EQ(save(t, s, o), 0);
    const std::string text = t.read(kIni);
    // The key keeps the file's own spelling but loses the blanks around the equals sign:
    // "playspeed = 12" becomes "playspeed=30". Keys the section lacked follow its last line, in
    // write order.
    EXPECT_TRUE(text.starts_with("; written by hand\r\n[Desktop]\r\nWallpaper=waves.bmp\r\n\r\n"
                                 "[SSNUVOK]\r\nplayspeed=30\r\nExtra=kept\r\nGFile= \r\n"))
        << text;
    // New keys go in before the blank line that parts the section from the next one, not after it.
    EXPECT_TRUE(text.ends_with("SoundRepeat=\r\n\r\n[After]\r\nX=1\r\n")) << text;
    EXPECT_EQ(text.find("Playspeed="), std::string::npos) << "one line per key";
}

TEST(Settings, AWindows1252FileKeepsItsBytesOutsideTheKeysWritten) {
    // As the original system wrote every file: Windows-1252, other programs' sections around.
    const std::string head = "; Einstellungen f\xFCr alle\r\n"
                             "[Gr\xFC\xDF"
                             "e]\r\n"
                             "Name = J\xFCrgen  \r\n"
                             "\r\n"
                             "[ssnuvok]\r\n";
    const std::string tail = "\r\n"
                             "[Andere]\r\n"
                             "Text=caf\xE9 \x93zitiert\x94 \x80 5\r\n";
    TempMachine t;
    t.write(kIni, head + "GFileDir=C:\\BILDER\\SCH\xD6N\r\nPlayspeed=12\r\n" + tail);
    Settings s;
    OverlayTable o;
    load(t, s, o);
    // The single byte D6 is read as Windows-1252 and becomes the two UTF-8 bytes C3 96.
    EXPECT_EQ(s.GFileDir, "C:\\BILDER\\SCH\xC3\x96N");
    s.Playspeed = "30";
    // The literal is split because a hex escape takes all hex digits that follow: without the
    // break, the letter e would become part of \x9F.
    s.OverlayText = "Gr\xC3\xBC\xC3\x9F"
                    "e \xE2\x82\xAC"; // every character in Windows-1252
    ASSERT_EQ(save(t, s, o), 0);
    std::string text = t.read(kIni);
    // Saving turns C3 96 back into the one byte D6, so an untouched value leaves its line as it
    // was.
    EXPECT_TRUE(text.starts_with(head + "GFileDir=C:\\BILDER\\SCH\xD6N\r\nPlayspeed=30\r\n"))
        << text;
    EXPECT_TRUE(text.ends_with(tail)) << text;
    EXPECT_NE(text.find("\r\nOverlayText=Gr\xFC\xDF"
                        "e \x80\r\n"),
              std::string::npos)
        << text;

    // A character that Windows-1252 has no byte for makes the whole file UTF-8.
    s.OverlayText = "\xE6\x97\xA5\xE6\x9C\xAC";
    ASSERT_EQ(save(t, s, o), 0);
    text = t.read(kIni);
    // Other programs' sections are converted too, FC becoming C3 BC, because a file with both
    // encodings could not be read back reliably.
    EXPECT_TRUE(text.starts_with("; Einstellungen f\xC3\xBCr alle\r\n[Gr\xC3\xBC\xC3\x9F"
                                 "e]\r\n"))
        << text;
    EXPECT_TRUE(
        text.ends_with("Text=caf\xC3\xA9 \xE2\x80\x9Czitiert\xE2\x80\x9D \xE2\x82\xAC 5\r\n"))
        << text;
    Settings again;
    load(t, again, o);
    // The converted file must be recognised as UTF-8 on the next load, or each character would
    // come back as several.
    EXPECT_EQ(again.OverlayText, s.OverlayText);
    EXPECT_EQ(again.GFileDir, s.GFileDir);
}

TEST(Settings, FilesAndFoldersAreReadWholeOtherValuesTo127Characters) {
    // The folder has 3 + 60 + 1 + 80 = 144 characters and the name 150 + 4 = 154, so both would be
    // cut if the limit of 127 applied to them.
    const std::string folder = "Z:\\" + std::string(60, 'd') + "\\" + std::string(80, 'e');
    const std::string name = std::string(150, 'n') + ".avi";
    TempMachine t;
    t.write(kIni, "[ssnuvok]\r\nVideodir=" + folder + "\r\nVdofile=" + name +
                      "\r\nGFileDir=" + folder + "\r\nGFile=" + name + "\r\nSoundPath=" + folder +
                      "\r\nSoundName=" + name + "\r\nOverlayText=" + std::string(200, 't') +
                      "\r\nAnimtype=" + std::string(140, 'a') + "\r\n");
    Settings s;
    OverlayTable o;
    load(t, s, o);
    EXPECT_EQ(s.Videodir, folder);
    EXPECT_EQ(s.Vdofile, name + " ");
    EXPECT_EQ(s.GFileDir, folder);
    EXPECT_EQ(s.GFile, name + " ");
    EXPECT_EQ(s.SoundPath, folder);
    // Unlike Vdofile and GFile, the sound's name gets no blank added.
    EXPECT_EQ(s.SoundName, name);
    EXPECT_EQ(s.OverlayText, std::string(127, 't'));
    EXPECT_EQ(s.Animtype, std::string(127, 'a'));
}

TEST(Settings, FileNamesKeepExactlyOneTrailingBlank) {
    TempMachine t;
    Settings s;
    OverlayTable o;
    load(t, s, o);
    s.Vdofile = "anim.fli ";
    s.GFile = "photo.bmp"; // as the setup dialog sets it, without the blank
    // Repeated cycles show that the blank is neither lost nor piled up, one more with each load.
    for (int cycle = 0; cycle < 3; ++cycle) {
        ASSERT_EQ(save(t, s, o), 0);
        // Fresh settings make sure that the values checked come from the file and not from the
        // cycle before.
        s = Settings{};
        // 0 is expected here, unlike at the first load, because the save has also written a
        // complete overlay file.
        ASSERT_EQ(load(t, s, o), 0);
        EXPECT_EQ(s.Vdofile, "anim.fli ");
        EXPECT_EQ(s.GFile, "photo.bmp ");
    }
}

TEST(Settings, OlderDigitsOnlyPasswordsAreDecoded) {
    // Each three digits are one Windows-1252 byte: 097, 098, 099 give "abc". In "0970980" the
    // single digit left over is dropped, which leaves "ab". In "065300066" the group 300 fits no
    // byte, so nothing is decoded at all.
    struct Case {
        const char* stored;
        std::string password;
    } cases[] = {
        {"097098099", "abc"},       {"0970980", "ab"}, {"065", "A"},
        {"128", "\xE2\x82\xAC"},    // Windows-1252 euro sign
        {"065300066", "065300066"}, // a group above 255: the digits themselves
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(DecodeOlderPassword(c.stored), c.password);
    }
}

TEST(Settings, AnOlderPasswordBecomesADigestAndStillMatches) {
    TempMachine t;
    t.write(kIni, "[ssnuvok]\r\nPlayLength=097098099\r\n");
    Settings s;
    OverlayTable o;
    load(t, s, o);
    EXPECT_TRUE(s.HasPassword());
    EXPECT_TRUE(s.PasswordMatches("abc"));
    EXPECT_FALSE(s.PasswordMatches("ABC"));
    EXPECT_FALSE(s.PasswordMatches(""));
    // The digest replaces the old digits already on loading, not just when the settings are next
    // saved.
    EXPECT_NE(s.PasswordDigest(), "097098099");

    ASSERT_EQ(save(t, s, o), 0);
    Settings again;
    load(t, again, o);
    const std::string stored = again.PasswordDigest();
    // Loading cuts this value at 127 characters. A longer digest would lose its end and the
    // password would no longer match after a restart.
    EXPECT_LE(stored.size(), 127u);
    EXPECT_TRUE(stored.starts_with("$argon2id$")) << stored;
    EXPECT_NE(t.read(kIni).find("PlayLength=" + stored + "\r\n"), std::string::npos);
    EXPECT_TRUE(again.PasswordMatches("abc"));
    EXPECT_FALSE(again.PasswordMatches("abd"));
}

TEST(Settings, PasswordOperations) {
    Settings s;
    EXPECT_FALSE(s.HasPassword());
    // Without a password, the empty one matches and others do not.
    EXPECT_TRUE(s.PasswordMatches(""));
    EXPECT_FALSE(s.PasswordMatches("x"));

    s.SetPassword("Secret");
    const std::string first = s.PasswordDigest();
    EXPECT_TRUE(s.HasPassword());
    EXPECT_TRUE(s.PasswordMatches("Secret"));
    EXPECT_FALSE(s.PasswordMatches("secret"));
    EXPECT_FALSE(s.PasswordMatches(""));
    EXPECT_EQ(first.find("Secret"), std::string::npos);

    s.SetPassword("Secret");
    // Equal passwords give different digests, so digests cannot be compared with each other;
    // PasswordMatches has to do the check.
    EXPECT_NE(s.PasswordDigest(), first) << "a fresh salt each time";

    // Setting an empty password removes it, rather than storing a digest of nothing.
    s.SetPassword("");
    EXPECT_FALSE(s.HasPassword());
    EXPECT_EQ(s.PasswordDigest(), "");
    EXPECT_TRUE(s.PasswordMatches(""));
}

TEST(Settings, FilesThatCannotBeWrittenStayByteForByte) {
    // What a user can do to the folder or the settings file, with the overlay file's fate: a
    // settings file that fails does not keep the overlay file from being saved.
    struct Case {
        const char* name;
        const char* path;
        // Permission bits given to path after loading and before saving.
        mode_t mode;
        bool overlaysSaved;
    } cases[] = {
        {"read-only folder", "windows", 0555, false},
        {"read-only settings file", kIni, 0444, true},
        {"unreadable settings file", kIni, 0000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempMachine t;
        const std::string old = "[ssnuvok]\r\nAnimtype=Bitmap\r\n; keep me\r\n";
        t.write(kIni, old);
        Settings s;
        OverlayTable o;
        // Loading comes before the permissions change, so that even the unreadable file is known
        // and only the save meets the obstacle.
        load(t, s, o);
        s.Animtype = "Autodesk";
        o(0, 0) = "new overlay";
        // Apart from what the case changes, the folder is the user's own: writable.
        ::chmod(t.onC("windows").c_str(), 0777);
        ::chmod(t.onC(c.path).c_str(), c.mode);
        {
            // Root may write regardless of permission bits, so the save has to run without those
            // rights. The scope ends before the permissions are put back.
            testing_support::UnprivilegedScope unprivileged;
            if (!unprivileged.active()) {
                GTEST_SKIP() << "cannot drop root's right to write into read-only folders here";
            }
            // In a writable folder a rename could replace a file whatever its own mode. The
            // failure shows that the settings file's mode is respected too.
            EXPECT_EQ(save(t, s, o), 70);
        }
        ::chmod(t.onC(c.path).c_str(), 0755);
        EXPECT_EQ(t.read(kIni), old);
        EXPECT_EQ(t.exists("windows/NUVOKTXT.OVR"), c.overlaysSaved);
        const auto expected = c.overlaysSaved
                                  ? std::vector<std::string>{"NUVOKTXT.OVR", "kelvo.ini"}
                                  : std::vector<std::string>{"kelvo.ini"};
        EXPECT_EQ(t.entries("windows"), expected) << "no temporary file is left behind";
    }
}

TEST(Settings, SavingKeepsALinkedSettingsFileAndItsPermissions) {
    TempMachine t;
    t.write("shared/kelvo.ini", "[ssnuvok]\r\nAnimtype=Bitmap\r\n");
    ::chmod(t.onC("shared/kelvo.ini").c_str(), 0600);
    // A relative link target counts from the folder of the link, here windows, hence the leading
    // "..".
    std::filesystem::create_symlink("../shared/kelvo.ini", t.onC(kIni));
    Settings s;
    OverlayTable o;
    load(t, s, o);
    EXPECT_EQ(s.Animtype, "Bitmap");
    s.Animtype = "VidForWin";
    ASSERT_EQ(save(t, s, o), 0);
    // Putting a new file in place of the link would cut it off from the shared file, which would
    // then keep the old value.
    EXPECT_TRUE(std::filesystem::is_symlink(t.onC(kIni)));
    EXPECT_NE(t.read("shared/kelvo.ini").find("Animtype=VidForWin\r\n"), std::string::npos);
    // A replacement with default permissions would open a file to others that its owner had kept
    // private.
    EXPECT_EQ(std::filesystem::status(t.onC("shared/kelvo.ini")).permissions(),
              std::filesystem::perms(0600));
}

TEST(Settings, AWriteThatFailsPartWayLeavesTheOldFilesWhole) {
    TempMachine t;
    const std::string oldIni = "[ssnuvok]\r\nAnimtype=Bitmap\r\n";
    t.write(kIni, oldIni);
    std::string overlayLines;
    // An overlay file must end at a row border; 1004 empty lines fill the table, so the load below
    // gives 0.
    for (int i = 0; i < 1004; ++i) {
        overlayLines += "\r\n";
    }
    t.write("windows/NUVOKTXT.OVR", overlayLines);
    const std::string oldOverlays = t.read("windows/NUVOKTXT.OVR");
    Settings s;
    OverlayTable o;
    ASSERT_EQ(load(t, s, o), 0);
    s.Animtype = "Autodesk";
    // This value alone is longer than the limit of 64 set below, so the new settings file cannot
    // be written whole.
    s.OverlayText = std::string(100, 'x');
    {
        testing_support::FileSizeLimit limit(64);
        EXPECT_EQ(save(t, s, o), 61);
    }
    EXPECT_EQ(t.read(kIni), oldIni);
    EXPECT_EQ(t.read("windows/NUVOKTXT.OVR"), oldOverlays);
    // The exact list also shows that no partly written file remains beside the two.
    EXPECT_EQ(t.entries("windows"), (std::vector<std::string>{"NUVOKTXT.OVR", "kelvo.ini"}));
}

TEST(Settings, AByteOrderMarkNeverCostsTheSection) {
    // A mark that an editor put in front of a file in Windows-1252 (one byte that is not UTF-8).
    TempMachine t;
    t.write(kIni, "\xEF\xBB\xBF[ssnuvok]\r\nAnimtype=Autodesk\r\nVdofile=caf\xE9.fli\r\n");
    Settings s;
    OverlayTable o;
    load(t, s, o);
    EXPECT_EQ(s.Animtype, "Autodesk");
    // The lone byte E9 is not valid UTF-8, so the file is read as Windows-1252 in spite of its
    // mark.
    EXPECT_EQ(s.Vdofile, "caf\xC3\xA9.fli ");
    ASSERT_EQ(save(t, s, o), 0);
    const std::string text = t.read(kIni);
    // Saving drops the mark but keeps the encoding, so E9 stays one byte. The blank after the name
    // comes from loading.
    EXPECT_TRUE(text.starts_with("[ssnuvok]\r\nAnimtype=Autodesk\r\nVdofile=caf\xE9.fli \r\n"))
        << text;
    // The search starts behind the section at position 0. A second one would mean that the mark
    // had hidden the first, and a new section had been added.
    EXPECT_EQ(text.find("[ssnuvok]", 1), std::string::npos) << "one section";
}

TEST(Settings, OnlyRegularFilesOfASaneSizeAreRead) {
    // In place of a file: a FIFO no one writes to, a device, a file far too large to be a
    // configuration. Nothing waits or fills memory, and only a regular overlay file is replaced.
    enum Kind { Fifo, Device, Huge };
    // On loading, a settings file that is not regular counts as absent, so 53 comes from the
    // missing overlay file; an irregular overlay file gives 75 itself. Saving refuses both with
    // 75. A huge file gives 7, except that a huge overlay file can be saved over, since a save
    // replaces it without needing its contents.
    struct Case {
        const char* name;
        const char* path;
        Kind kind;
        int loaded; // the failure LoadSettings reports
        int saved;  // and SaveSettings
    } cases[] = {
        {"FIFO as settings", kIni, Fifo, 53, 75},
        {"device as settings", kIni, Device, 53, 75},
        {"huge settings file", kIni, Huge, 7, 7},
        {"FIFO as overlays", "windows/NUVOKTXT.OVR", Fifo, 75, 75},
        {"device as overlays", "windows/NUVOKTXT.OVR", Device, 75, 75},
        {"huge overlay file", "windows/NUVOKTXT.OVR", Huge, 7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempMachine t;
        std::unique_ptr<testing_support::Fifo> fifo;
        // Fifo alone is the enum value here; the class of that name needs its namespace.
        if (c.kind == Fifo) {
            fifo = std::make_unique<testing_support::Fifo>(t, c.path);
        } else if (c.kind == Device) {
            // The null device, made here so that nothing of the system's own is at stake.
            if (::mknod(t.onC(c.path).c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                std::cerr << "skipped: no device can be made here\n";
                // Only this case is passed over. GTEST_SKIP would leave the test and drop the
                // cases that follow.
                continue;
            }
        } else {
            t.write(c.path, "[ssnuvok]\r\nAnimtype=Autodesk\r\n");
            // 64 << 20 is 67108864 bytes.
            fs::resize_file(t.onC(c.path), 64 << 20); // sparse: no disk is filled
        }
        // symlink_status looks at the entry itself, so a node replaced by a regular file would
        // show as a changed type.
        const auto typeBefore = fs::symlink_status(t.onC(c.path)).type();
        Settings s;
        OverlayTable o;
        EXPECT_EQ(load(t, s, o), c.loaded);
        // The huge settings file begins with a valid section and Animtype=Autodesk, yet nothing of
        // it may be taken over.
        EXPECT_EQ(s.Animtype, "");
        s.Animtype = "Bitmap";
        EXPECT_EQ(save(t, s, o), c.saved);
        if (fifo) {
            EXPECT_FALSE(fifo->rescued()) << "a read waited on the FIFO";
        }
        EXPECT_EQ(fs::symlink_status(t.onC(c.path)).type(), typeBefore);
        // The huge overlay file is left out because its save succeeds and replaces it.
        if (c.kind == Huge && c.saved != 0) {
            EXPECT_EQ(fs::file_size(t.onC(c.path)), 64u << 20) << "left as it was";
        }
    }
}

} // namespace

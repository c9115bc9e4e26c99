/*
 * Tests how DOS paths, drive letters and current folders map onto a prefix on the host, where
 * drives are links in "dosdevices". The tests lay out files and links first, then compare the host
 * path, the DOS spelling or the failure code that comes back. The cases turn on names that differ
 * only in case, since the host can hold several where DOS knows one. Current folders and the
 * current drive are state of the machine object, so the steps of that test build on each other.
 */
#include "platform/dos/machine.h"
#include "platform/system/failure.h"
#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;
using platform::Failure;
using platform::PathUse;
using testing_support::TempMachine;

namespace {

// Returns the code of a platform failure, or 0 when the call succeeds; another kind of exception
// passes through and fails the test.
int failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Failure& failure) {
        return failure.code();
    }
    return 0;
}

TEST(Machine, NewPrefixIsLaidOutOnceLikeAWindowsInstallation) {
    TempMachine t;
    const fs::path devices = t.prefix() / "dosdevices";
    EXPECT_EQ(fs::read_symlink(devices / "c:"), "../drive_c");
    EXPECT_EQ(fs::read_symlink(devices / "z:"), "/");
    EXPECT_TRUE(fs::is_directory(t.onC("windows")));
    EXPECT_EQ(t.machine().drives(), (std::vector<char>{'C', 'Z'}));
    EXPECT_TRUE(t.machine().isNew());

    // A second start on the same prefix keeps what a user changed, and is no new machine.
    fs::remove(devices / "z:");
    // The added d: stays, and Z is listed again although its link was just removed.
    fs::create_directory_symlink(t.root(), devices / "d:");
    t.write("windows/kelvo.ini", "x");
    platform::Machine again(t.prefix());
    EXPECT_EQ(again.drives(), (std::vector<char>{'C', 'D', 'Z'}));
    EXPECT_EQ(t.read("windows/kelvo.ini"), "x");
    EXPECT_FALSE(again.isNew());
    // Nor is one whose links are gone but whose drive C is there.
    fs::remove_all(devices);
    // With the links gone, an existing drive_c alone is enough for the prefix to count as used.
    EXPECT_FALSE(platform::Machine(t.prefix()).isNew());
}

TEST(Machine, ANewMachineUsesWhatThePrefixHoldsAlready) {
    // A user's own drive C, with its Windows folder spelt in capitals, and drive links spelt in
    // capitals: the layout makes only what is missing, and reads the user's settings.
    for (const char* onDisk : {"WINDOWS", "Windows"}) {
        SCOPED_TRACE(onDisk);
        TempMachine t;
        // A separate prefix under the temporary root, because the one t brings is laid out
        // already.
        const fs::path prefix = t.root() / "own";
        fs::create_directories(prefix / "drive_c" / onDisk);
        { std::ofstream(prefix / "drive_c" / onDisk / "KELVO.INI") << "[ssnuvok]"; }
        platform::Machine m(prefix);
        EXPECT_FALSE(m.isNew());
        EXPECT_EQ(fs::read_symlink(prefix / "dosdevices" / "c:"), "../drive_c");
        EXPECT_FALSE(fs::exists(prefix / "drive_c" / "windows")) << "no second Windows folder";
        EXPECT_EQ(m.resolve("C:\\windows\\kelvo.ini", PathUse::ExistingFile).dos,
                  std::string("C:\\") + onDisk + "\\KELVO.INI");
    }

    TempMachine t;
    const fs::path prefix = t.root() / "links";
    fs::create_directories(prefix / "dosdevices");
    fs::create_directories(prefix / "mine" / "Windows");
    // The target is relative to dosdevices, so drive C is the folder "mine" and no drive_c may
    // appear beside it.
    fs::create_directory_symlink("../mine", prefix / "dosdevices" / "C:");
    fs::create_directory_symlink(t.root(), prefix / "dosdevices" / "Z:");
    platform::Machine m(prefix);
    std::vector<std::string> links;
    for (const auto& e : fs::directory_iterator(prefix / "dosdevices")) {
        links.push_back(e.path().filename().string());
    }
    std::sort(links.begin(), links.end());
    EXPECT_EQ(links, (std::vector<std::string>{"C:", "Z:"})) << "no link covers the user's own";
    EXPECT_EQ(m.drives(), (std::vector<char>{'C', 'Z'}));
    EXPECT_EQ(fs::canonical(m.hostPath("C:\\WINDOWS", PathUse::ExistingFolder)),
              fs::canonical(prefix / "mine" / "Windows"));
    EXPECT_FALSE(fs::exists(prefix / "drive_c"));
}

TEST(Machine, OneFolderWhateverCaseTheCallerWrites) {
    // Two folders whose names differ only in case: every spelling finds the same one, so the
    // settings and the overlay file never come from two places.
    TempMachine t;
    // The drive has a "windows" already, so this makes the second folder.
    fs::create_directory(t.onC("WINDOWS"));
    auto& m = t.machine();
    const fs::path folder = m.hostPath("C:\\WINDOWS", PathUse::ExistingFolder);
    // The last path names no drive and so falls to the current one, C.
    for (const char* path : {"C:\\windows", "C:\\Windows", "c:\\wInDoWs\\", "\\WINDOWS"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(m.hostPath(path, PathUse::ExistingFolder), folder);
    }
    // Neither file exists: a new file needs only its folder, and both must land in the one found
    // above.
    EXPECT_EQ(m.hostPath("C:\\windows\\kelvo.ini", PathUse::NewFile).parent_path(), folder);
    EXPECT_EQ(m.hostPath("C:\\Windows\\NUVOKTXT.OVR", PathUse::NewFile).parent_path(), folder);
}

TEST(Machine, NamesResolveWithoutRegardToCase) {
    for (const char* onDisk : {"windows", "WINDOWS", "Windows"}) {
        SCOPED_TRACE(onDisk);
        TempMachine t;
        // For the first spelling the old and new names are the same, and the rename does nothing.
        fs::rename(t.onC("windows"), t.onC(onDisk));
        t.write(std::string(onDisk) + "/Kelvo.INI", "settings");
        t.write(std::string(onDisk) + "/nuvoktxt.ovr", "overlays");
        auto& m = t.machine();

        const fs::path ini = m.hostPath("C:\\windows\\kelvo.ini", PathUse::ExistingFile);
        const fs::path ovr = m.hostPath("C:\\Windows\\NUVOKTXT.OVR", PathUse::ExistingFile);
        EXPECT_EQ(fs::canonical(ini).parent_path(), fs::canonical(t.onC(onDisk)));
        EXPECT_EQ(fs::canonical(ovr).parent_path(), fs::canonical(t.onC(onDisk)));
        // Forward slashes separate names as backslashes do, and the result has the spelling on
        // disk: C:\windows\Kelvo.INI in the first round.
        EXPECT_EQ(m.resolve("c:/WINDOWS/kelvo.ini", PathUse::ExistingFile).dos,
                  std::string("C:\\") + onDisk + "\\Kelvo.INI");
        // A new file is created with its name as given, in the folder that exists.
        const fs::path created = m.hostPath("\\windows\\New.Txt", PathUse::NewFile);
        EXPECT_EQ(created.filename(), "New.Txt");
        EXPECT_EQ(fs::canonical(created.parent_path()), fs::canonical(t.onC(onDisk)));
    }
}

// The code depends on which part of the path fails. A missing last name gives 53 for a file, but a
// missing folder on the way gives 76, as does a file standing where a folder is needed. A folder
// where a file is wanted gives 75, and an unusable drive 68, whatever follows it.
TEST(Machine, MissingNamesAndDrivesFailWithTheirCodes) {
    TempMachine t;
    t.write("windows/kelvo.ini", "");
    // The target is never created, so D has a link but cannot be used; it must fail just as Q
    // does, which has no link at all.
    fs::create_directory_symlink(t.root() / "unmounted", t.prefix() / "dosdevices" / "d:");
    auto& m = t.machine();

    struct Case {
        std::string path;
        PathUse use;
        int code;
    } cases[] = {
        {"C:\\windows\\missing.ini", PathUse::ExistingFile, 53},
        {"C:\\nofolder\\kelvo.ini", PathUse::ExistingFile, 76},
        {"C:\\nofolder\\kelvo.ini", PathUse::NewFile, 76},
        {"C:\\nofolder", PathUse::ExistingFolder, 76},
        {"C:\\windows\\kelvo.ini", PathUse::ExistingFolder, 76},
        {"C:\\windows\\kelvo.ini\\x", PathUse::ExistingFile, 76},
        {"C:\\windows", PathUse::ExistingFile, 75},
        {"D:\\anything.fli", PathUse::ExistingFile, 68},
        {"D:\\", PathUse::ExistingFolder, 68},
        {"Q:\\anything.fli", PathUse::ExistingFile, 68},
        {"C:\\windows\\kelvo.ini", PathUse::ExistingFile, 0},
        {"C:\\windows\\kelvo.ini   ", PathUse::ExistingFile, 0},
        // The host would see a name only up to a NUL in it: ".." here.
        {std::string("C:\\..\0x", 7), PathUse::NewFile, 75},
        {std::string("C:\\..\0x", 7), PathUse::ExistingFile, 53},
        {std::string("C:\\..\0x\\y", 9), PathUse::NewFile, 76},
    };
    // The paths with a NUL are built with an explicit length, 7 or 9, since a plain literal would
    // end at the NUL and leave "C:\..".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(failureOf([&] { m.resolve(c.path, c.use); }), c.code);
    }
    EXPECT_FALSE(m.driveReady('D'));
    EXPECT_TRUE(m.driveReady('c'));
}

TEST(Machine, EachDriveKeepsItsOwnCurrentFolder) {
    TempMachine t;
    t.write("Apps/Tools/x.dll", "");
    auto& m = t.machine();
    EXPECT_EQ(m.currentDrive(), 'C');
    EXPECT_EQ(m.currentFolder('C'), "C:\\");

    // The current folder takes its spelling from the disk, not from the argument.
    m.changeFolder("c:\\apps\\tools");
    EXPECT_EQ(m.currentFolder('C'), "C:\\Apps\\Tools");
    EXPECT_EQ(m.currentFolder('Z'), "Z:\\");
    EXPECT_EQ(m.fullPath("x.dll"), "C:\\Apps\\Tools\\x.dll");
    // fullPath only works on the text and the current folder: win.ini need not exist.
    EXPECT_EQ(m.fullPath("..\\win.ini"), "C:\\Apps\\win.ini");
    // Two ".." climb from Apps\Tools to the root, and the third stays there.
    EXPECT_EQ(m.fullPath("C:..\\..\\..\\a"), "C:\\a");
    // Single dots, doubled separators and the closing backslash all drop out.
    EXPECT_EQ(m.fullPath("\\a/./b//c\\"), "C:\\a\\b\\c");
    EXPECT_EQ(m.fullPath("Z:tmp"), "Z:\\tmp");
    // With its blank removed, ".. " climbs like "..", so it cannot pass as an ordinary name.
    EXPECT_EQ(m.fullPath("C:\\.. \\.. \\x  "), "C:\\x") << "blanks end every name";
    EXPECT_EQ(m.resolve("C:\\.. ", PathUse::ExistingFolder).dos, "C:\\");
    EXPECT_TRUE(fs::exists(m.hostPath("X.DLL", PathUse::ExistingFile)));

    // A failed change leaves the current folder and drive where they were.
    EXPECT_EQ(failureOf([&] { m.changeFolder("C:\\gone"); }), 76);
    EXPECT_EQ(m.currentFolder('C'), "C:\\Apps\\Tools");
    EXPECT_EQ(failureOf([&] { m.setCurrentDrive('Q'); }), 68);
    EXPECT_EQ(m.currentDrive(), 'C');

    m.setCurrentDrive('z');
    EXPECT_EQ(m.currentDrive(), 'Z');
    EXPECT_EQ(m.fullPath("\\etc"), "Z:\\etc");
    // C keeps its own folder while Z is current, so a path with "C:" and no backslash still starts
    // from Apps\Tools.
    EXPECT_EQ(m.fullPath("C:y.dll"), "C:\\Apps\\Tools\\y.dll");
}

TEST(Machine, AmongNamesThatDifferOnlyInCaseTheRightOneIsFound) {
    TempMachine t;
    // O (4F) sorts before o (6F), so SONG.WAV is found even when the caller writes Song.wav
    // exactly.
    t.write("m/Song.wav", "exact");
    t.write("m/SONG.WAV", "upper");
    // "Media" sorts before "media" but is a file; the lookup must pass it over when more of the
    // path follows.
    t.write("Media", "a file");
    t.write("media/x.fli", "in the folder");
    t.write("pics/caf\xE9.bmp", "e acute"); // names from an older system, in Windows-1252
    t.write("pics/caf\xE8.bmp", "e grave");
    auto& m = t.machine();
    auto contentOf = [&](const char* path) {
        // The host path is cut back to one relative to drive C, which is the form read takes.
        return t.read(
            std::filesystem::relative(m.hostPath(path, PathUse::ExistingFile), t.onC("")).string());
    };
    for (const char* path : {"C:\\m\\Song.wav", "C:\\m\\song.wav", "C:\\M\\SONG.WAV"}) {
        EXPECT_EQ(contentOf(path), "upper") << path << ": byte order, SONG before Song";
    }
    EXPECT_EQ(contentOf("C:\\MEDIA\\x.fli"), "in the folder") << "a folder where one is needed";
    // É arrives as UTF-8 (C3 89) and has to match the single byte E9 on disk, across both encoding
    // and case.
    EXPECT_EQ(contentOf("C:\\pics\\CAF\xC3\x89.BMP"), "e acute");
    EXPECT_EQ(m.resolve("C:\\pics\\caf\xC3\xA8.bmp", PathUse::ExistingFile).dos,
              "C:\\pics\\caf\xC3\xA8.bmp");
}

TEST(Machine, JoinPathAddsOneBackslash) {
    EXPECT_EQ(platform::joinPath("C:\\WAVES", "DING.WAV"), "C:\\WAVES\\DING.WAV");
    EXPECT_EQ(platform::joinPath("C:\\WAVES\\", "DING.WAV"), "C:\\WAVES\\DING.WAV");
    // The blank at the end stays: joining does not trim, though fullPath does.
    EXPECT_EQ(platform::joinPath("C:\\", "a.fli "), "C:\\a.fli ");
}

} // namespace

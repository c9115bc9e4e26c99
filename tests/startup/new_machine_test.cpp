#include "startup/new_machine.h"

#include "store/overlay_table.h"
#include "store/settings.h"

#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The host folder as drive Z: names it.
std::string onZ(const fs::path& folder) {
    std::string dos = "Z:";
    for (const auto& name : folder.relative_path()) {
        dos += "\\" + name.string();
    }
    return dos;
}

TEST(NewMachine, ComesConfiguredForThePackagedDemo) {
    testing_support::TempMachine t;
    const fs::path installed = t.root() / "usr";
    writeFile(installed / "bin" / "ssnuvok", "");
    writeFile(installed / "share" / "ssnuvok" / "demo" / "aurora.flc", "FLC");
    ssnuvok::SetUpNewMachine(t.machine(), installed / "bin" / "ssnuvok");

    ssnuvok::Settings s;
    ssnuvok::OverlayTable overlays;
    overlays(0, 0) = "not read";
    ssnuvok::LoadSettings(s, overlays, t.machine(), "C:");
    const std::string demo = onZ(installed / "share" / "ssnuvok" / "demo");
    EXPECT_EQ(s.Animtype, "Autodesk");
    EXPECT_EQ(s.Videodir, demo);
    EXPECT_EQ(s.Vdofile, "aurora.flc ");
    EXPECT_EQ(s.SoundPath, demo);
    EXPECT_EQ(s.SoundName, "chime.wav");
    EXPECT_EQ(s.GFileDir, demo + "\\slides");
    EXPECT_EQ(s.PwdEnabled, "0");
    EXPECT_FALSE(s.HasPassword());
    EXPECT_EQ(overlays, ssnuvok::OverlayTable{}) << "an overlay file without texts";
    EXPECT_FALSE(t.exists("demo")) << "nothing laid into the machine itself";
}

TEST(NewMachine, OtherwiseTheDemoMakerBesideTheProgramLaysItsDemoIntoIt) {
    // Installed, the maker is beside the program; in the build tree, in demo/ beside startup/.
    for (const auto& [program, maker] : {std::pair{"bin/ssnuvok", "bin/ssnuvok_make_demo"},
                                         std::pair{"startup/ssnuvok", "demo/ssnuvok_make_demo"}}) {
        SCOPED_TRACE(maker);
        testing_support::TempMachine t;
        writeFile(t.root() / program, "");
        // A stand-in that tells what it was asked.
        writeFile(t.root() / maker, "#!/bin/sh\nprintf '%s\\n' \"$@\" >\"$1/drive_c/asked\"\n");
        fs::permissions(t.root() / maker, fs::perms::owner_all);
        ssnuvok::SetUpNewMachine(t.machine(), t.root() / program);
        EXPECT_EQ(t.read("asked"), t.prefix().string() + "\n");
    }
}

TEST(NewMachine, AMachineThatExistsIsLeftAsItIs) {
    testing_support::TempMachine t;
    const fs::path installed = t.root() / "usr";
    writeFile(installed / "bin" / "ssnuvok_make_demo", "#!/bin/sh\ntouch \"$1/drive_c/asked\"\n");
    fs::permissions(installed / "bin" / "ssnuvok_make_demo", fs::perms::owner_all);
    writeFile(installed / "share" / "ssnuvok" / "demo" / "aurora.flc", "FLC");
    // Laid out before, by the program or by hand, with no settings: as it stands.
    platform::Machine again(t.prefix());
    ssnuvok::SetUpNewMachine(again, installed / "bin" / "ssnuvok");
    EXPECT_EQ(t.entries("windows"), std::vector<std::string>{});
    EXPECT_FALSE(t.exists("asked"));

    // A new machine with neither a packaged demo nor a maker: as laid out, nothing more.
    testing_support::TempMachine bare;
    ssnuvok::SetUpNewMachine(bare.machine(), bare.root() / "elsewhere" / "ssnuvok");
    EXPECT_EQ(bare.entries("windows"), std::vector<std::string>{});
}

} // namespace

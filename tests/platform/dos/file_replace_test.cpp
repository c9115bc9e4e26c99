#include "platform/dos/file_replace.h"

#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// The hidden new files of saves beside a file, by their name.
std::vector<std::string> newFilesBeside(const testing_support::TempMachine& temp,
                                        const std::string& name) {
    std::vector<std::string> found;
    for (const std::string& entry : temp.entries("windows")) {
        if (entry.rfind("." + name + ".", 0) == 0) {
            found.push_back(entry);
        }
    }
    return found;
}

TEST(ReplaceFile, ASaveKilledBeforeItsRenameLeavesNothingAfterTheNextSave) {
    testing_support::TempMachine temp;
    temp.write("windows/kelvo.ini", "old");
    const auto file = temp.onC("windows/kelvo.ini");
    // Saves killed at random moments, some of them between writing and renaming. Each save removes
    // what the killed ones left, so the kills go on until the last one has cut a save off (under
    // a sanitizer or a loaded machine a kill lands more often outside the write).
    const std::string big(2 << 20, 'x');
    std::mt19937 random(7);
    for (int kill = 0; kill < 40 || (kill < 400 && newFilesBeside(temp, "kelvo.ini").empty());
         ++kill) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                platform::replaceFile(file, big);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 20000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    ASSERT_FALSE(newFilesBeside(temp, "kelvo.ini").empty()) << "no save was cut off";

    platform::replaceFile(file, "new");
    EXPECT_EQ(temp.read("windows/kelvo.ini"), "new");
    EXPECT_EQ(newFilesBeside(temp, "kelvo.ini"), std::vector<std::string>{});
}

TEST(ReplaceFile, OnlyLeftoversOfThisFileThatNoSaveHoldsAreRemoved) {
    testing_support::TempMachine temp;
    temp.write("windows/NUVOKTXT.OVR", "old");
    for (const char* name : {".NUVOKTXT.OVR.0badf00d", ".NUVOKTXT.OVR.12345678"}) {
        temp.write(std::string("windows/") + name, "cut off");
    }
    // Names that only look alike, and another file's leftover, stay.
    const std::vector<std::string> others = {".NUVOKTXT.OVR.bak", ".NUVOKTXT.OVR.1234567",
                                             ".NUVOKTXT.OVR.ABCDEF01", ".kelvo.ini.0badf00d",
                                             "NUVOKTXT.OVR.0badf00d"};
    for (const std::string& name : others) {
        temp.write("windows/" + name, "someone else's");
    }
    // A save in another process is writing this one now: it holds it locked.
    temp.write("windows/.NUVOKTXT.OVR.cafebabe", "being written");
    const int writing = ::open(temp.onC("windows/.NUVOKTXT.OVR.cafebabe").c_str(), O_RDONLY);
    ASSERT_GE(writing, 0);
    ASSERT_EQ(::flock(writing, LOCK_EX), 0);

    platform::replaceFile(temp.onC("windows/NUVOKTXT.OVR"), "new");
    ::close(writing);
    EXPECT_EQ(temp.read("windows/NUVOKTXT.OVR"), "new");
    for (const std::string& name : others) {
        EXPECT_TRUE(temp.exists("windows/" + name)) << name;
    }
    EXPECT_EQ(newFilesBeside(temp, "NUVOKTXT.OVR"),
              (std::vector<std::string>{".NUVOKTXT.OVR.1234567", ".NUVOKTXT.OVR.ABCDEF01",
                                        ".NUVOKTXT.OVR.bak", ".NUVOKTXT.OVR.cafebabe"}));
}

} // namespace

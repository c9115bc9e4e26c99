// Runs window tests on Qt's offscreen platform, on one screen of 640 x 480 pixels: the
// standard VGA screen, 9600 x 7200 twips.
#include "platform/forms/application.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    char path[] = "/tmp/ssnuvok-screen-XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) {
        const std::string config =
            R"({"synchronousWindowSystemEvents":true,"windowFrameMargins":false,"screens":[)"
            R"({"name":"VGA","x":0,"y":0,"width":640,"height":480,"logicalDpi":96,)"
            R"("logicalBaseDpi":96,"dpr":1}]})";
        (void)!write(fd, config.data(), config.size());
        close(fd);
        setenv("QT_QPA_PLATFORM", (std::string("offscreen:configfile=") + path).c_str(), 1);
    }
    platform::Application application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (fd >= 0) {
        unlink(path);
    }
    return result;
}

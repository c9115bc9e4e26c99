// Shows each picture as a slide change does, on a real full-screen window, and prints the
// milliseconds from the tick to the picture on the screen (file read, decoded or played, the box
// centred, painted and flushed to the X server), best and median of the runs.
//
//   picture_present <prefix> <runs> <DOS path>...
#include "platform/dos/machine.h"
#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/test_face.h"
#include "platform/media/picture_box.h"
#include "platform/system/runtime.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: picture_present <prefix> <runs> <file>...\n");
        return 2;
    }
    if (const std::string why = platform::MissingDisplay(); !why.empty()) {
        std::fprintf(stderr, "picture_present: %s\n", why.c_str());
        return 1;
    }
    platform::Application application(argc, argv);
    platform::Machine machine(argv[1]);
    platform::Form form("frmBench");
    form.setBorderStyle(platform::BorderStyle::None);
    form.setWindowState(platform::WindowState::Maximized);
    form.setBackColor(platform::Color::rgb(0, 0, 0));
    platform::PictureBox box(form, {0, 0, 1500, 1500}, machine);
    box.setAutoSize(true);
    form.Show();
    for (int i = 0; i < 20; ++i) {
        platform::DoEventsWaiting(5);
    }
    const int runs = std::atoi(argv[2]);
    for (int f = 3; f < argc; ++f) {
        std::vector<double> ms;
        for (int r = 0; r < runs; ++r) {
            box.setPicture(""); // nothing to compare against: each run decodes afresh
            platform::DoEvents();
            platform::test::LogRecorder shown("ssnuvok.media");
            const auto start = std::chrono::steady_clock::now();
            box.setPicture(argv[f]);
            box.Move({(platform::ScreenWidthTwips() - box.Width()) / 2,
                      (platform::ScreenHeightTwips() - box.Height()) / 2, box.Width(),
                      box.Height()});
            platform::test::waitUntil([&] {
                for (const std::string& line : shown.lines()) {
                    if (line.find("\"shown\"") != std::string::npos) {
                        return true;
                    }
                }
                return false;
            });
            platform::DoEvents(); // the flush to the server
            ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
        std::sort(ms.begin(), ms.end());
        std::printf("%s %.2f %.2f\n", argv[f], ms.front(), ms[ms.size() / 2]);
    }
    return 0;
}

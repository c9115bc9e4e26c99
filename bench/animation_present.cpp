// Decodes and draws every frame of an animation as fast as it goes, on a real window, and
// prints the seconds it took: the animation control's throughput, for the benchmark script to
// hold against FFmpeg's own decoding of the same file.
//
//   animation_present <prefix> <DOS path of the file> <frames> [decode|convert|display]
#include "platform/dos/machine.h"
#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/media/animation.h"
#include "platform/media/bench_face.h"
#include "platform/system/runtime.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: animation_present <prefix> <file> <frames> "
                             "[decode|convert|display]\n");
        return 2;
    }
    const std::string stageName = argc == 5 ? argv[4] : "display";
    const auto stage = stageName == "decode"    ? platform::bench::Stage::Decode
                       : stageName == "convert" ? platform::bench::Stage::Convert
                                                : platform::bench::Stage::Display;
    if (const std::string why = platform::MissingDisplay(); !why.empty()) {
        std::fprintf(stderr, "animation_present: %s\n", why.c_str());
        return 1;
    }
    platform::Application application(argc, argv);
    platform::Machine machine(argv[1]);
    platform::Form form("frmBench", platform::ScaleMode::Pixel);
    form.setBorderStyle(platform::BorderStyle::None);
    platform::Animation animation(form, {0, 0, 16, 16}, machine);
    animation.setAnimFile(argv[2]);
    const int w = animation.FrameWidth();
    const int h = animation.FrameHeight();
    animation.Move({0, 0, w, h});
    form.Move({0, 0, w * platform::TwipsPerPixel, h * platform::TwipsPerPixel});
    form.Show();
    for (int i = 0; i < 20; ++i) {
        platform::DoEventsWaiting(5); // the window is mapped and drawn once
    }
    const double seconds = platform::bench::presentUnpaced(animation, std::atoi(argv[3]), stage);
    std::printf("%.6f\n", seconds);
    return 0;
}

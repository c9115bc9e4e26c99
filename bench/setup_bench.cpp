// The setup dialog's file list filled from a folder of 10,000 files, as a click on a folder or a
// change of type fills it, on Qt's offscreen platform.
#include "platform/dos/machine.h"
#include "platform/forms/application.h"
#include "platform/forms/file_list_box.h"
#include "platform/forms/form.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Prefix {
    Prefix() {
        std::string pattern = (fs::temp_directory_path() / "ssnuvok-bench-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        machine = std::make_unique<platform::Machine>(root);
    }
    ~Prefix() { fs::remove_all(root); }
    fs::path root;
    std::unique_ptr<platform::Machine> machine;
};

void BM_FillFileList(benchmark::State& state) {
    Prefix p;
    const fs::path folder = p.root / "drive_c" / "pictures";
    fs::create_directories(folder);
    for (int i = 0; i < state.range(0); ++i) {
        // Pictures and other files alike, as a folder that has grown over the years holds them.
        std::ofstream(folder / ("Picture " + std::to_string(i) + (i % 4 ? ".bmp" : ".txt")));
    }
    platform::Form form("frmBench");
    platform::FileListBox list(form, {0, 0, 1770, 1590}, *p.machine, "*.bmp;*.wmf");
    form.Show();
    for (auto _ : state) {
        // A file comes and goes: the folder has changed, and is read afresh.
        state.PauseTiming();
        std::ofstream(folder / "new.txt");
        fs::remove(folder / "new.txt");
        state.ResumeTiming();
        list.setPath("C:\\pictures");
        benchmark::DoNotOptimize(list.ListCount());
    }
    state.counters["files listed"] = list.ListCount();
    form.Unload();
}
BENCHMARK(BM_FillFileList)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::Application application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

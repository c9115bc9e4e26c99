// Loading and saving the whole configuration, and listing a large folder: the work start-up and
// the setup dialog's "OK" do.
#include "store/overlay_table.h"
#include "store/settings.h"

#include "platform/dos/file_list.h"
#include "platform/dos/machine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct Prefix {
    Prefix() {
        // mkdtemp replaces the six X's in place, so the pattern has to be a writable string.
        std::string pattern = (fs::temp_directory_path() / "ssnuvok-bench-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        // Held by pointer because the machine can only be made once the folder exists.
        machine = std::make_unique<platform::Machine>(root);
    }
    // The folder goes while the machine still exists, as members are destroyed after this body.
    ~Prefix() { fs::remove_all(root); }
    fs::path root;
    std::unique_ptr<platform::Machine> machine;
};

void BM_SaveSettings(benchmark::State& state) {
    Prefix p;
    ssnuvok::Settings s;
    ssnuvok::OverlayTable o;
    s.Animtype = "Autodesk";
    s.Vdofile = "demo.flc ";
    // Only row 0 gets text; the other cells stay as constructed.
    for (int c = 0; c < ssnuvok::OverlayTable::Columns; ++c) {
        o(0, c) = "Overlay text for picture " + std::to_string(c);
    }
    for (auto _ : state) {
        ssnuvok::SaveSettings(s, o, *p.machine, "C:");
    }
}
BENCHMARK(BM_SaveSettings);

void BM_LoadSettings(benchmark::State& state) {
    Prefix p;
    ssnuvok::Settings s;
    ssnuvok::OverlayTable o;
    // One save before the timing gives the loop a stored configuration to load, here with default
    // values.
    ssnuvok::SaveSettings(s, o, *p.machine, "C:");
    for (auto _ : state) {
        // The same two objects are loaded into on each pass, so their construction is not timed.
        ssnuvok::LoadSettings(s, o, *p.machine, "C:");
    }
}
BENCHMARK(BM_LoadSettings);

void BM_ListFiles(benchmark::State& state) {
    Prefix p;
    const fs::path folder = p.root / "drive_c" / "pictures";
    fs::create_directories(folder);
    for (int i = 0; i < state.range(0); ++i) {
        // Each temporary stream closes at the end of its statement, leaving an empty file. A step
        // makes one picture and one .txt file, so an argument of 250 means 500 files, half of them
        // matching the patterns.
        std::ofstream(folder / ("Picture" + std::to_string(i) + (i % 2 ? ".BMP" : ".wmf")));
        std::ofstream(folder / ("other" + std::to_string(i) + ".txt"));
    }
    for (auto _ : state) {
        // The path and patterns differ in case from some names on disk: the folder is "pictures",
        // and odd-numbered files end in ".BMP".
        benchmark::DoNotOptimize(platform::listFiles(*p.machine, "C:\\PICTURES", "*.bmp;*.wmf"));
    }
}
BENCHMARK(BM_ListFiles)->Arg(250)->Arg(5000);

} // namespace

BENCHMARK_MAIN();

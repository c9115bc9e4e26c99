// The bitmap reader against Qt's BMP reader, which the picture box used before it: the time to
// turn a 1920 x 1080 BMP file in memory into a picture the screen draws (RGB32), and the ratio of
// the two.
#include "platform/media/dib.h"

#include "fixtures/bmp_writer.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// Each kind's file is built on the first request and kept for the whole process, so both readers
// time the same bytes. The returned reference stays valid when another kind is added, because a
// std::map does not move its elements.
const std::string& file(fixtures::BmpKind kind) {
    static std::map<fixtures::BmpKind, std::string> files;
    auto [it, added] = files.try_emplace(kind);
    if (added) {
        it->second = fixtures::writeBmp(kind, 1920, 1080, [kind](int x, int y) -> std::uint32_t {
            // Palette8 gets greys 0 to 199 in 8-pixel squares, few enough for a 256-entry palette:
            // x = 80, y = 16 gives 10 + 2 = 12, so 0x0C0C0C. The other branch multiplies in
            // unsigned arithmetic, where overflow simply wraps.
            return kind == fixtures::BmpKind::Palette8 ? ((x / 8 + y / 8) % 200) * 0x010101u
                                                       : std::uint32_t(x * 7 + y * 13) * 0x9E3779u;
        });
    }
    return it->second;
}

void BM_DibReader(benchmark::State& state, fixtures::BmpKind kind) {
    const std::string& bytes = file(kind);
    for (auto _ : state) {
        QImage image =
            platform::readBmp(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        // Without this use of the pixels the compiler could drop the decoding as dead work.
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_QtReader(benchmark::State& state, fixtures::BmpKind kind) {
    // The copy into a QByteArray happens once, outside the timed loop.
    QByteArray bytes = QByteArray::fromStdString(file(kind));
    for (auto _ : state) {
        // A new buffer for each pass starts reading at byte 0 again.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "bmp");
        // The conversion belongs in the measured time: Qt reads an 8-bit BMP as an indexed image,
        // which is not yet RGB32.
        QImage image = reader.read().convertToFormat(QImage::Format_RGB32);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The function and capture names form "BM_DibReader/Rgb24", the key main looks up, so a rename
// must be made there too. The millisecond unit also sets the unit of the times main prints.
BENCHMARK_CAPTURE(BM_DibReader, Rgb24, fixtures::BmpKind::Rgb24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QtReader, Rgb24, fixtures::BmpKind::Rgb24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DibReader, Palette8, fixtures::BmpKind::Palette8)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QtReader, Palette8, fixtures::BmpKind::Palette8)
    ->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time a picture, to print the ratio after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The base class still prints the usual table; this override only collects on top of it.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred && run.iterations > 0) {
                // The time is per iteration, in the benchmark's own unit. A later run of the same
                // name replaces the earlier one.
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* kind : {"Rgb24", "Palette8"}) {
        const auto ours = reporter.times.find(std::string("BM_DibReader/") + kind);
        const auto qt = reporter.times.find(std::string("BM_QtReader/") + kind);
        // A command-line filter or a failed run can leave either time out, and then no ratio is
        // printed. With 2 ms against 6 ms the line ends in 3.00.
        if (ours != reporter.times.end() && qt != reporter.times.end() && ours->second > 0) {
            std::printf("1920 x 1080 %s BMP: the DIB reader %.2f ms, Qt's reader %.2f ms: %.2f "
                        "times as fast\n",
                        kind, ours->second, qt->second, qt->second / ours->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}

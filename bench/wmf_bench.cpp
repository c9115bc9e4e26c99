// The metafile player's cost: the slide benchmark's metafile of the mixed kind played into a
// 640 x 480 picture, as the picture box draws it, at 10,000 and at 1,000,000 records; the time
// of one picture and of one record (targets: 10,000 records under 30 ms).
#include "bench/mixed_metafile.h"
#include "platform/media/wmf_player.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

void BM_PlayMixedMetafile(benchmark::State& state) {
    const std::string file = mixedMetafile(int(state.range(0)));
    auto metafile = platform::Metafile::read(std::vector<std::uint8_t>(file.begin(), file.end()));
    if (!metafile) {
        state.SkipWithError("the metafile does not read");
        return;
    }
    const QSize size = metafile->info().naturalSize;
    QImage image(size, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        metafile->play(painter, QRect(QPoint(0, 0), size));
    }
    const double records = double(metafile->info().recordCount);
    state.counters["records"] = records;
    state.counters["per record"] =
        benchmark::Counter(records * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlayMixedMetafile)->Arg(1111)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayMixedMetafile)->Arg(111111)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

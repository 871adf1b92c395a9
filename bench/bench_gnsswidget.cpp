// One paint of the satellite sky view with a full sky, at the minimum window size and at full HD.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QImage>

#include "BenchReport.h"
#include "GnssWidget.h"

namespace {

// 40 satellites of three systems spread over the sky, with every signal band.
orvel::visible_satellite_list fortySatellites()
{
    orvel::visible_satellite_list sats;
    for (int i = 0; i < 40; ++i) {
        const orvel::SatelliteSystem system = i % 3 == 2 ? orvel::satellite_glonass
                                              : i % 7 == 6 ? orvel::satellite_sbas
                                                           : orvel::satellite_gps;
        sats << orvel::visible_satellite(quint8(system), quint8(i + 1), 0, quint8(i * 37 % 91),
                                         quint16(i * 113 % 360), quint8(i * 13 % 55));
    }
    return sats;
}

void BM_PaintSkyView(benchmark::State &state)
{
    orvel::GnssWidget view(nullptr);
    view.resize(int(state.range(0)), int(state.range(1)));
    view.setSats(fortySatellites());
    view.setSatsInfo({{orvel::satellite_gps, qMakePair(20, 23)}, {orvel::satellite_glonass, qMakePair(9, 13)}});

    // The format of a window's backing store. The first paint builds the cached background,
    // which later paints only copy.
    QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&target);

    for (auto _ : state) {
        view.render(&target);
        benchmark::DoNotOptimize(target.constBits());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PaintSkyView)->Args({350, 300})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

// The floor: the same dialog without the sky plot, painted at the same size
// into the same kind of target.
void BM_PaintBareDialog(benchmark::State &state)
{
    QDialog dialog(nullptr);
    dialog.resize(int(state.range(0)), int(state.range(1)));
    QImage target(dialog.size(), QImage::Format_ARGB32_Premultiplied);
    dialog.render(&target);

    for (auto _ : state) {
        dialog.render(&target);
        benchmark::DoNotOptimize(target.constBits());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PaintBareDialog)->Args({350, 300})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Painting needs a GUI application, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    using orvel::bench::Comparison;
    return orvel::bench::runBenchmarks(
        argc, argv,
        {{"sky view paint, 40 satellites, 350 x 300", "BM_PaintSkyView/350/300", "BM_PaintBareDialog/350/300", "",
          "us", 1e6},
         {"sky view paint, 40 satellites, 1920 x 1080", "BM_PaintSkyView/1920/1080", "BM_PaintBareDialog/1920/1080",
          "", "us", 1e6}});
}

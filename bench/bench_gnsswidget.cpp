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
        const orvel::SatelliteSystem system = i % 3 == 2   ? orvel::satellite_glonass
                                              : i % 7 == 6 ? orvel::satellite_sbas
                                                           : orvel::satellite_gps;
        sats << orvel::visible_satellite(quint8(system), quint8(i + 1), 0, quint8(i * 37 % 91), quint16(i * 113 % 360),
                                         quint8(i * 13 % 55));
    }
    return sats;
}

// Paints `widget` at the size given by the arguments, into a target of the
// format of a window's backing store. The first paint, untimed, builds what
// later paints only copy (the sky view's cached background).
void paintRepeatedly(benchmark::State &state, QWidget *widget)
{
    widget->resize(int(state.range(0)), int(state.range(1)));
    QImage target(widget->size(), QImage::Format_ARGB32_Premultiplied);
    widget->render(&target);

    for (auto _ : state) {
        widget->render(&target);
        benchmark::DoNotOptimize(target.constBits());
        benchmark::ClobberMemory();
    }
}

void BM_PaintSkyView(benchmark::State &state)
{
    orvel::GnssWidget view(nullptr);
    view.setSats(fortySatellites());
    view.setSatsInfo({{orvel::satellite_gps, qMakePair(20, 23)}, {orvel::satellite_glonass, qMakePair(9, 13)}});
    paintRepeatedly(state, &view);
}
BENCHMARK(BM_PaintSkyView)->Args({350, 300})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

// The floor: the same dialog without the sky plot, painted at the same size
// into the same kind of target.
void BM_PaintBareDialog(benchmark::State &state)
{
    QDialog dialog(nullptr);
    paintRepeatedly(state, &dialog);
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
    return orvel::bench::runBenchmarks(argc, argv,
                                       {{"sky view paint, 40 satellites, 350 x 300", "BM_PaintSkyView/350/300",
                                         "BM_PaintBareDialog/350/300", "", "us", 1e6},
                                        {"sky view paint, 40 satellites, 1920 x 1080", "BM_PaintSkyView/1920/1080",
                                         "BM_PaintBareDialog/1920/1080", "", "us", 1e6}});
}

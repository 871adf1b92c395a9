// Start-up: from starting the program to its first window exposed and painted,
// offscreen, for the control panel and for a bare QApplication + QMainWindow
// program; and the peak memory (VmHWM) at that moment. Each start is a new
// process; the figures are medians over the starts, after one start that
// warms the caches (and writes the window's settings, as every later start of
// an operator's control panel finds them). ORVEL_BENCH_STARTS sets the number
// of starts (default 20). Beside the wall time, the fastest start and the CPU
// time of the start tell a busy machine from a slow program.
#include "BenchReport.h"
#include "ChildProgram.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using orvel::bench::ChildProgram;

struct StartUp
{
    double wallMs = 0.0;
    double cpuMs = 0.0;
    double peakMiB = 0.0;
};

bool startOnce(const QString &program, const QByteArray &configHome, StartUp *result)
{
    ChildProgram child;
    if (!child.start(program, QStringLiteral("startup"), {{"XDG_CONFIG_HOME", configHome}}))
        return false;
    const QByteArray shown = child.waitForReport("shown", 30000);
    const int status = child.waitForExit(10000);
    const QList<QByteArray> fields = shown.split(' ');
    if (fields.size() != 3 || status != 0)
        return false;
    result->wallMs = double(fields.at(1).toLongLong() - child.startedNs()) / 1e6;
    result->peakMiB = fields.at(2).toDouble() / 1024.0;
    // The probe ends the program as soon as the window is shown.
    result->cpuMs = child.exitCpuSeconds() * 1000.0;
    return true;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

void BM_StartUp(benchmark::State &state, const char *path)
{
    const QString program = QString::fromUtf8(path);
    QTemporaryDir configHome;
    const QByteArray configPath = QFile::encodeName(configHome.path());
    StartUp first;
    if (!startOnce(program, configPath, &first)) {
        state.SkipWithError("the program did not start and show its window");
        return;
    }

    std::vector<double> walls;
    std::vector<double> cpus;
    std::vector<double> peaks;
    for (auto _ : state) {
        StartUp run;
        if (!startOnce(program, configPath, &run)) {
            state.SkipWithError("the program did not start and show its window");
            return;
        }
        state.SetIterationTime(run.wallMs / 1000.0);
        walls.push_back(run.wallMs);
        cpus.push_back(run.cpuMs);
        peaks.push_back(run.peakMiB);
    }
    state.counters["wall_ms"] = median(walls);
    state.counters["min_wall_ms"] = *std::min_element(walls.begin(), walls.end());
    state.counters["cpu_ms"] = median(cpus);
    state.counters["peak_MiB"] = median(peaks);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    const int starts = qEnvironmentVariableIsSet("ORVEL_BENCH_STARTS") ? qEnvironmentVariableIntValue("ORVEL_BENCH_STARTS")
                                                                       : 20;
    const std::pair<const char *, const char *> programs[] = {{"bare_window", ORVEL_BARE_WINDOW_PATH},
                                                              {"orvel_cpanel", ORVEL_CPANEL_PATH}};
    for (const auto &program : programs) {
        if (!QFileInfo::exists(QString::fromUtf8(program.second))) {
            std::fprintf(stderr, "bench_startup: %s is missing\n", program.second);
            return 1;
        }
        benchmark::RegisterBenchmark((std::string("BM_StartUp/") + program.first).c_str(), BM_StartUp, program.second)
            ->Iterations(qMax(1, starts))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }

    using orvel::bench::Comparison;
    return orvel::bench::runBenchmarks(
        argc, argv,
        {{"start-up to the first shown window (median)", "BM_StartUp/orvel_cpanel", "BM_StartUp/bare_window",
          "wall_ms", "ms", 1.0, Comparison::RatioAtMost, 1.3},
         {"  fastest start", "BM_StartUp/orvel_cpanel", "BM_StartUp/bare_window", "min_wall_ms", "ms", 1.0},
         {"  CPU time of the start (median, all threads)", "BM_StartUp/orvel_cpanel", "BM_StartUp/bare_window",
          "cpu_ms", "ms", 1.0},
         {"peak memory at the first shown window", "BM_StartUp/orvel_cpanel", "BM_StartUp/bare_window", "peak_MiB",
          "MiB", 1.0, Comparison::RatioAtMost, 1.3}});
}

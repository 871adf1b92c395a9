// Start-up: from starting the program to its first window exposed and painted,
// offscreen, and the memory at that moment: peak (VmHWM), mostly the
// toolkit's shared library pages, and private (USS), what this program alone
// costs. An idle control panel stays up throughout, so that every library
// page that either program maps counts as shared, whatever else runs on the
// machine.
// The control panel is measured against its three forms built bare
// (bare_forms.cpp: the same window without controller or logic) and, on a
// second line, against an empty main window. Each start is a new process; the
// three programs take turns, so that a machine busy with other work slows
// them alike. The figures are medians over the starts, after one round that
// warms the caches (and writes the window's settings, as every later start of
// an operator's control panel finds them). ORVEL_BENCH_STARTS sets the number
// of rounds (default 20). Beside the wall time, the fastest start and the CPU
// time of the start tell a busy machine from a slow program.
#include "BenchReport.h"
#include "ChildProgram.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using orvel::bench::ChildProgram;

struct Program
{
    const char *name;
    const char *path;
};

const Program PROGRAMS[] = {{"cpanel", ORVEL_CPANEL_PATH},
                            {"forms", ORVEL_BARE_FORMS_PATH},
                            {"window", ORVEL_BARE_WINDOW_PATH}};
const int PROGRAM_COUNT = int(sizeof PROGRAMS / sizeof PROGRAMS[0]);

struct StartUp
{
    double wallMs = 0.0;
    double cpuMs = 0.0;
    double peakMiB = 0.0;
    double privateMiB = 0.0;
};

bool startOnce(const Program &program, const QByteArray &configHome, StartUp *result)
{
    ChildProgram child;
    if (!child.start(QString::fromUtf8(program.path), QStringLiteral("startup"), {{"XDG_CONFIG_HOME", configHome}}))
        return false;
    const QByteArray shown = child.waitForReport("shown", 30000);
    const int status = child.waitForExit(10000);
    const QList<QByteArray> fields = shown.split(' ');
    if (fields.size() != 4 || status != 0)
        return false;
    result->wallMs = double(fields.at(1).toLongLong() - child.startedNs()) / 1e6;
    result->peakMiB = fields.at(2).toDouble() / 1024.0;
    result->privateMiB = fields.at(3).toDouble() / 1024.0;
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

struct Samples
{
    std::vector<double> walls;
    std::vector<double> cpus;
    std::vector<double> peaks;
    std::vector<double> privates;
};

void BM_StartUp(benchmark::State &state)
{
    QTemporaryDir configHome;
    const QByteArray configPath = QFile::encodeName(configHome.path());
    ChildProgram sharer;
    if (!sharer.start(QStringLiteral(ORVEL_CPANEL_PATH), QStringLiteral("none"), {{"XDG_CONFIG_HOME", configPath}})
        || sharer.waitForReport("shown", 30000).isEmpty()) {
        state.SkipWithError("the control panel did not start and show its window");
        return;
    }
    StartUp warm;
    for (const Program &program : PROGRAMS) {
        if (!startOnce(program, configPath, &warm)) {
            state.SkipWithError((std::string(program.path) + " did not start and show its window").c_str());
            return;
        }
    }

    Samples samples[PROGRAM_COUNT];
    int round = 0;
    for (auto _ : state) {
        // Each round starts with the next program, so that none always follows the same one.
        for (int i = 0; i < PROGRAM_COUNT; ++i) {
            const int p = (round + i) % PROGRAM_COUNT;
            StartUp run;
            if (!startOnce(PROGRAMS[p], configPath, &run)) {
                state.SkipWithError((std::string(PROGRAMS[p].path) + " did not start and show its window").c_str());
                return;
            }
            if (p == 0)
                state.SetIterationTime(run.wallMs / 1000.0);
            samples[p].walls.push_back(run.wallMs);
            samples[p].cpus.push_back(run.cpuMs);
            samples[p].peaks.push_back(run.peakMiB);
            samples[p].privates.push_back(run.privateMiB);
        }
        ++round;
    }
    for (int p = 0; p < PROGRAM_COUNT; ++p) {
        const std::string name = PROGRAMS[p].name;
        const Samples &s = samples[p];
        state.counters[name + "_wall_ms"] = median(s.walls);
        state.counters[name + "_min_wall_ms"] = *std::min_element(s.walls.begin(), s.walls.end());
        state.counters[name + "_cpu_ms"] = median(s.cpus);
        state.counters[name + "_peak_MiB"] = median(s.peaks);
        state.counters[name + "_private_MiB"] = median(s.privates);
    }
}

// The control panel's figure beside the same figure of a baseline program.
orvel::bench::Comparison panelAgainst(const char *label, const std::string &baseline, const std::string &counter,
                                      const char *unit, double ratioAtMost = 0.0)
{
    using orvel::bench::Comparison;
    return Comparison(label, "BM_StartUp", "BM_StartUp", "cpanel_" + counter, unit, 1.0,
                      ratioAtMost > 0.0 ? Comparison::RatioAtMost : Comparison::NoTarget, ratioAtMost,
                      baseline + '_' + counter);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    for (const Program &program : PROGRAMS) {
        if (!QFileInfo::exists(QString::fromUtf8(program.path))) {
            std::fprintf(stderr, "bench_startup: %s is missing\n", program.path);
            return 1;
        }
    }
    const int rounds = qEnvironmentVariableIsSet("ORVEL_BENCH_STARTS")
                           ? qEnvironmentVariableIntValue("ORVEL_BENCH_STARTS")
                           : 20;
    benchmark::RegisterBenchmark("BM_StartUp", BM_StartUp)
        ->Iterations(qMax(1, rounds))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);

    // The target holds against the same forms built bare; the empty window
    // shows what the toolkit costs before any form.
    const double target = 1.10;
    return orvel::bench::runBenchmarks(
        argc, argv,
        {panelAgainst("start-up to the first shown window (median) / bare forms", "forms", "wall_ms", "ms", target),
         panelAgainst("  / empty window", "window", "wall_ms", "ms"),
         panelAgainst("  fastest start / bare forms", "forms", "min_wall_ms", "ms"),
         panelAgainst("  CPU time of the start (median, all threads) / bare forms", "forms", "cpu_ms", "ms"),
         panelAgainst("peak memory (VmHWM) at the first shown window / bare forms", "forms", "peak_MiB", "MiB", target),
         panelAgainst("  / empty window", "window", "peak_MiB", "MiB"),
         panelAgainst("private memory (USS) at the first shown window / bare forms", "forms", "private_MiB", "MiB",
                      target),
         panelAgainst("  / empty window", "window", "private_MiB", "MiB")});
}

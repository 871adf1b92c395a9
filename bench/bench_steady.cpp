// Steady state: what the control panel costs over a minute of polling the
// stand-in service (a moving state, the fifteen-key configuration, 40
// satellites) with the sky view open. Two runs:
//  - the CPU time, as a share of one core, beside the bare forms
//    (bare_forms.cpp) idling for the same minute;
//  - the instructions, counted by valgrind's callgrind over the same length of
//    polling: unlike the CPU share the same on any machine and under any load,
//    so that they are set beside a count recorded before (INSTRUCTIONS_BEFORE).
// The stand-in runs in a thread of this program, on a loopback address of its
// own; the control panel, started offscreen with the window probe preloaded,
// connects to the address its settings offer and opens the sky view as the
// operator would. ORVEL_BENCH_STEADY_SECONDS changes the minute (for a quick
// look). The instruction run leaves the callgrind profile of its measured
// minute in steady.callgrind.1 (callgrind_annotate reads it).
// ORVEL_BENCH_PANEL_WRAPPER runs the panel of the CPU run under another
// command, words split at blanks, e.g. "valgrind --tool=callgrind
// --instr-atstart=no" with "callgrind_control -i on" once it polls (the CPU
// share is then the wrapper's).
#include "BenchReport.h"
#include "ChildProgram.h"
#include "StandIn.h"

#include "LoopbackBlock.h"
#include "Protocol.h"
#include "ServiceSim.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

using orvel::bench::ChildProgram;

// Recorded on this project's shared 8-core machine, on the tree of commit
// aa87ff8, where every changed label of the information page made its tab lay
// out and repaint the whole page (RelWithDebInfo, offscreen, 60 s). The
// instructions: 1075-1083 M in three runs; the CPU share: 0.65-0.80 % of a
// core in three runs, with a load average of 5 to 11 from other work.
const double INSTRUCTIONS_BEFORE_M = 1075.0;
const double CPU_PCT_BEFORE = 0.70;

// Time for the panel to settle (first answers, first paints of the sky view)
// before the measured minute begins.
const int SETTLE_MS = 5000;
const int POLLING_TIMEOUT_MS = 20000;
// Under a wrapper such as valgrind the panel starts some fifty times slower.
const int POLLING_TIMEOUT_WRAPPED_MS = 300000;

int measuredSeconds()
{
    return qEnvironmentVariableIsSet("ORVEL_BENCH_STEADY_SECONDS")
               ? qMax(1, qEnvironmentVariableIntValue("ORVEL_BENCH_STEADY_SECONDS"))
               : 60;
}

// The stand-in service in its own thread, its state and sky moving every second.
class StandInService
{
public:
    StandInService() { m_context->moveToThread(&m_thread); }

    ~StandInService()
    {
        QMetaObject::invokeMethod(
            m_context, [this]() { delete m_sim; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
        delete m_context;
    }

    bool start()
    {
        std::atomic<int> listening{-1};
        m_thread.start();
        QTimer::singleShot(0, m_context, [this, &listening]() {
            m_sim = new orvel::sim::ServiceSim(m_context);
            m_sim->setConfig(orvel::bench::fifteenKeyConfig());
            m_clock.start();
            update();
            auto *timer = new QTimer(m_sim);
            QObject::connect(timer, &QTimer::timeout, m_sim, [this]() { update(); });
            timer->start(1000);
            listening = m_sim->listen(LoopbackBlock::address(1), orvel::COMMUNICATION_PORT_JSON) ? 1 : 0;
        });
        while (listening < 0)
            std::this_thread::yield();
        return listening == 1;
    }

    // Status requests received since the last call.
    int statusPolls()
    {
        int polls = 0;
        QMetaObject::invokeMethod(
            m_context,
            [this, &polls]() {
            polls = m_sim->requests(orvel::sim::ServiceSim::Status).size();
            m_sim->clearRequests();
            },
            Qt::BlockingQueuedConnection);
        return polls;
    }

private:
    void update()
    {
        const qint64 elapsed = m_clock.elapsed();
        m_sim->setState(orvel::bench::realisticState(elapsed));
        m_sim->setSatellites(orvel::bench::fortySatellites(elapsed));
    }

    QThread m_thread;
    QObject *m_context = new QObject;
    orvel::sim::ServiceSim *m_sim = nullptr;
    QElapsedTimer m_clock;
};

// The stand-in, and a settings store that offers its address as the one the
// operator used last time.
class SteadyRig
{
public:
    bool start()
    {
        if (!m_service.start())
            return false;
        QSettings settings(m_configHome.filePath(QStringLiteral("OSTREL/ORVEL Control Panel.conf")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("address_list"), QStringList{LoopbackBlock::host(1)});
        settings.setValue(QStringLiteral("last_address"), LoopbackBlock::host(1));
        return true;
    }

    QMap<QByteArray, QByteArray> environment() const
    {
        return {{"XDG_CONFIG_HOME", QFile::encodeName(m_configHome.path())}};
    }

    // Starts the control panel and waits until it polls with the sky view open.
    bool startPolling(ChildProgram *panel, int timeoutMs) const
    {
        return panel->start(QStringLiteral(ORVEL_CPANEL_PATH), QStringLiteral("drive"), environment())
               && !panel->waitForReport("polling", timeoutMs).isEmpty();
    }

    // Lets the panel settle, then runs `begin`, waits for the measured time
    // and runs `end`. Returns the seconds elapsed between the two; `polls`
    // are the status requests received meanwhile.
    double measure(const std::function<bool()> &begin, const std::function<bool()> &end, int *polls)
    {
        QThread::msleep(SETTLE_MS);
        m_service.statusPolls();
        QElapsedTimer wall;
        if (!begin())
            return -1.0;
        wall.start();
        QThread::sleep(unsigned(measuredSeconds()));
        if (!end())
            return -1.0;
        const double elapsed = wall.nsecsElapsed() / 1e9;
        *polls = m_service.statusPolls();
        return elapsed;
    }

private:
    StandInService m_service;
    QTemporaryDir m_configHome;
};

void BM_SteadyState(benchmark::State &state)
{
    SteadyRig rig;
    if (!rig.start()) {
        state.SkipWithError("the stand-in could not listen on its loopback address");
        return;
    }
    const QByteArray wrapper = qgetenv("ORVEL_BENCH_PANEL_WRAPPER");
    ChildProgram panel;
    ChildProgram bare;
    panel.setWrapper(wrapper);
    if (!bare.start(QStringLiteral(ORVEL_BARE_FORMS_PATH), QStringLiteral("none"), rig.environment())
        || bare.waitForReport("shown", POLLING_TIMEOUT_MS).isEmpty()) {
        state.SkipWithError("the bare forms did not start and show their window");
        return;
    }
    if (!rig.startPolling(&panel, wrapper.isEmpty() ? POLLING_TIMEOUT_MS : POLLING_TIMEOUT_WRAPPED_MS)) {
        state.SkipWithError("the control panel did not connect and open the sky view");
        return;
    }

    for (auto _ : state) {
        double panelStart = 0.0, bareStart = 0.0, panelCpu = 0.0, bareCpu = 0.0;
        int polls = 0;
        const double elapsed = rig.measure(
            [&]() {
            panelStart = panel.cpuSeconds();
            bareStart = bare.cpuSeconds();
            return true;
            },
            [&]() {
            panelCpu = panel.cpuSeconds() - panelStart;
            bareCpu = bare.cpuSeconds() - bareStart;
            return true;
        },
                     &polls);
        state.SetIterationTime(elapsed);
        state.counters["cpanel_cpu_pct"] = 100.0 * panelCpu / elapsed;
        state.counters["bare_cpu_pct"] = 100.0 * bareCpu / elapsed;
        state.counters["status_polls"] = polls;
        if (polls < measuredSeconds() / 2)
            state.SkipWithError("the control panel did not poll");
    }
}
BENCHMARK(BM_SteadyState)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Sends a command to the callgrind of process `pid` ("zero", "dump").
bool callgrind(const QString &vgdb, pid_t pid, const QString &command)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(vgdb, {QStringLiteral("--pid=%1").arg(pid), command});
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The instructions of a callgrind profile: the first event of its summary.
double profiledInstructions(const QString &path)
{
    QFile profile(path);
    if (!profile.open(QIODevice::ReadOnly))
        return -1.0;
    while (!profile.atEnd()) {
        const QByteArray line = profile.readLine().trimmed();
        if (line.startsWith("summary:"))
            return line.mid(8).trimmed().split(' ').value(0).toDouble();
    }
    return -1.0;
}

void BM_SteadyInstructions(benchmark::State &state)
{
    const QString vgdb = QStandardPaths::findExecutable(QStringLiteral("vgdb"));
    if (vgdb.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("valgrind")).isEmpty()) {
        state.SkipWithError("valgrind is not installed");
        return;
    }
    SteadyRig rig;
    if (!rig.start()) {
        state.SkipWithError("the stand-in could not listen on its loopback address");
        return;
    }
    // Callgrind writes the profile of the measured minute at "dump", and the rest at the end.
    const QString profile = QDir::current().absoluteFilePath(QStringLiteral("steady.callgrind"));
    const QString measured = profile + QStringLiteral(".1");
    QFile::remove(profile);
    QFile::remove(measured);
    ChildProgram panel;
    panel.setWrapper("valgrind --tool=callgrind --callgrind-out-file=" + QFile::encodeName(profile));
    if (!rig.startPolling(&panel, POLLING_TIMEOUT_WRAPPED_MS)) {
        state.SkipWithError("the control panel did not connect and open the sky view under valgrind");
        return;
    }

    for (auto _ : state) {
        int polls = 0;
        const double elapsed = rig.measure([&]() { return callgrind(vgdb, panel.pid(), QStringLiteral("zero")); },
                                           [&]() { return callgrind(vgdb, panel.pid(), QStringLiteral("dump")); },
                                           &polls);
        const double instructions = profiledInstructions(measured);
        if (elapsed < 0.0 || instructions < 0.0) {
            state.SkipWithError("callgrind did not count the measured minute");
            return;
        }
        state.SetIterationTime(elapsed);
        state.counters["instructions_M_per_60s"] = instructions / 1e6 * 60.0 / elapsed;
        state.counters["status_polls"] = polls;
        // A panel that falls behind under valgrind does less work than a minute's.
        if (polls < measuredSeconds() * 9 / 10)
            state.SkipWithError("the control panel did not poll every second under valgrind");
    }
    std::printf("callgrind profile of the measured time: %s\n", qPrintable(measured));
}
BENCHMARK(BM_SteadyInstructions)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    using orvel::bench::Comparison;
    return orvel::bench::runBenchmarks(
        argc, argv,
        {{"steady state: CPU share of one core, sky view open / bare forms", "BM_SteadyState", "BM_SteadyState",
          "cpanel_cpu_pct", "%", 1.0, Comparison::FigureAtMost, 0.5, "bare_cpu_pct"},
         Comparison::againstReference("  / before (recorded on this project's machine)", "BM_SteadyState",
                                      "cpanel_cpu_pct", "%", 1.0, CPU_PCT_BEFORE),
         Comparison::againstReference("steady state: instructions per 60 s / before", "BM_SteadyInstructions",
                                      "instructions_M_per_60s", "M", 1.0, INSTRUCTIONS_BEFORE_M,
                                      Comparison::RatioAtMost, 0.5)});
}

// Steady state: the CPU time the control panel uses over a minute of polling
// the stand-in service (a moving state, the fifteen-key configuration, 40
// satellites) with the sky view open, as a share of one core, beside the bare
// window idling for the same minute. The stand-in runs in a thread of this
// program, on 127.0.0.142; the control panel, started offscreen with the window
// probe preloaded, connects to the address its settings offer and opens the
// sky view as the operator would. ORVEL_BENCH_STEADY_SECONDS changes the
// minute (for a quick look); ORVEL_BENCH_PANEL_WRAPPER runs the panel under
// another command, e.g. "valgrind --tool=callgrind --collect-atstart=no" with
// "callgrind_control -i on" once it polls, to see where its time goes (the
// CPU share is then the wrapper's).
#include "BenchReport.h"
#include "ChildProgram.h"
#include "StandIn.h"

#include "Protocol.h"
#include "ServiceSim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

using orvel::bench::ChildProgram;

const QString ADDRESS = QStringLiteral("127.0.0.142");
// Time for the panel to settle (first answers, first paints of the sky view)
// before the measured minute begins.
const int SETTLE_MS = 3000;

// The stand-in service in its own thread, its state and sky moving every second.
class StandInService
{
public:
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
            listening = m_sim->listen(QHostAddress(ADDRESS), orvel::COMMUNICATION_PORT_JSON) ? 1 : 0;
        });
        while (listening < 0)
            std::this_thread::yield();
        return listening == 1;
    }

    // Requests of each endpoint received so far.
    void counts(int *status, int *config, int *sats)
    {
        QMetaObject::invokeMethod(
            m_context,
            [this, status, config, sats]() {
                *status = m_sim->requests(orvel::sim::ServiceSim::Status).size();
                *config = m_sim->requests(orvel::sim::ServiceSim::ConfigGet).size();
                *sats = m_sim->requests(orvel::sim::ServiceSim::Sats).size();
                m_sim->clearRequests();
            },
            Qt::BlockingQueuedConnection);
    }

    ~StandInService()
    {
        QMetaObject::invokeMethod(m_context, [this]() { delete m_sim; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
        delete m_context;
    }

    StandInService() { m_context->moveToThread(&m_thread); }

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

void BM_SteadyState(benchmark::State &state)
{
    const int seconds = qEnvironmentVariableIsSet("ORVEL_BENCH_STEADY_SECONDS")
                            ? qMax(1, qEnvironmentVariableIntValue("ORVEL_BENCH_STEADY_SECONDS"))
                            : 60;

    StandInService service;
    if (!service.start()) {
        state.SkipWithError("the stand-in could not listen on 127.0.0.142:10164");
        return;
    }

    // The address the operator used last time, so that the box offers it.
    QTemporaryDir configHome;
    {
        QSettings settings(configHome.filePath(QStringLiteral("OSTREL/ORVEL Control Panel.conf")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("address_list"), QStringList{ADDRESS});
        settings.setValue(QStringLiteral("last_address"), ADDRESS);
    }
    const QMap<QByteArray, QByteArray> environment{{"XDG_CONFIG_HOME", QFile::encodeName(configHome.path())}};

    ChildProgram panel;
    ChildProgram bare;
    panel.setWrapper(qgetenv("ORVEL_BENCH_PANEL_WRAPPER"));
    const bool wrapped = !qEnvironmentVariableIsEmpty("ORVEL_BENCH_PANEL_WRAPPER");
    if (!panel.start(QStringLiteral(ORVEL_CPANEL_PATH), QStringLiteral("drive"), environment)
        || !bare.start(QStringLiteral(ORVEL_BARE_WINDOW_PATH), QStringLiteral("none"), environment)) {
        state.SkipWithError("the programs could not be started");
        return;
    }
    if (panel.waitForReport("polling", wrapped ? 300000 : 20000).isEmpty()
        || bare.waitForReport("shown", 20000).isEmpty()) {
        state.SkipWithError("the control panel did not connect and open the sky view");
        return;
    }

    for (auto _ : state) {
        QThread::msleep(SETTLE_MS);
        int status = 0, config = 0, sats = 0;
        service.counts(&status, &config, &sats);

        QElapsedTimer wall;
        const double panelStart = panel.cpuSeconds();
        const double bareStart = bare.cpuSeconds();
        wall.start();
        QThread::sleep(unsigned(seconds));
        const double panelCpu = panel.cpuSeconds() - panelStart;
        const double bareCpu = bare.cpuSeconds() - bareStart;
        const double elapsed = wall.nsecsElapsed() / 1e9;
        service.counts(&status, &config, &sats);

        state.SetIterationTime(elapsed);
        state.counters["cpanel_cpu_pct"] = 100.0 * panelCpu / elapsed;
        state.counters["bare_cpu_pct"] = 100.0 * bareCpu / elapsed;
        state.counters["status_polls"] = status;
        state.counters["config_polls"] = config;
        state.counters["sats_polls"] = sats;
        if (sats < seconds / 2)
            state.SkipWithError("the control panel did not poll the satellites");
    }
}
BENCHMARK(BM_SteadyState)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    using orvel::bench::Comparison;
    return orvel::bench::runBenchmarks(
        argc, argv,
        {{"steady state: CPU share of one core, sky view open", "BM_SteadyState", "BM_SteadyState",
          "cpanel_cpu_pct", "%", 1.0, Comparison::FigureAtMost, 0.5, "bare_cpu_pct"}});
}

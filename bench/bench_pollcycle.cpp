// One poll cycle of the controller through the real transport, against the
// stand-in service in a process of its own that holds the benchmarks'
// realistic status, fifteen-key configuration and 40 satellites: a tick, its
// three requests through the communicator and our network manager's replies
// over the kept connections, the answers read and parsed by our HTTP parser,
// then by the controller into its snapshots and queued signals, delivered to
// a stand-in of the views. Its baseline is the toolkit's own network manager
// fetching the same three answers at once, with the same request, each body
// then parsed bare. The two take turns within each iteration, each starting
// every other one, so that a change in the machine's load meets both alike;
// each is timed from the tick or the first request until all that its three
// answers posted has been delivered. The first cycle of each, which opens
// the connections that the rest keep, is not timed.
// The controller's and the communicator's own work part by part, above a
// stand-in reply with no socket, is bench_pollcycle_nosocket's.
#include "BenchReport.h"
#include "LoopbackBlock.h"
#include "PostedEvents.h"
#include "QuietLog.h"
#include "ServiceProcess.h"
#include "StandIn.h"
#include "TransportClient.h"
#include "TransportPollRig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace {

using orvel::bench::TransportClient;
using orvel::bench::TransportPollRig;

ServiceProcess *g_service = nullptr;

// The baseline's cycle: the three GETs at once through the toolkit's manager,
// each body parsed bare as it comes, then whatever the replies posted. False
// when one failed.
bool fetchAndParse(TransportClient &toolkit, const QStringList &urls)
{
    int ended = 0;
    int failed = 0;
    for (const QString &url : urls) {
        toolkit.get(url, [&ended, &failed](bool ok, const QByteArray &body) {
            ++ended;
            failed += ok ? 0 : 1;
            benchmark::DoNotOptimize(QJsonDocument::fromJson(body).toVariant());
        });
    }
    // Every request ends by the client's time-out at the latest.
    while (ended < urls.size())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    orvel::bench::deliverPostedEvents();
    return failed == 0;
}

// The time `work` took in seconds, or -1 when it failed.
double timed(const std::function<bool()> &work)
{
    QElapsedTimer clock;
    clock.start();
    const bool ok = work();
    const qint64 ns = clock.nsecsElapsed();
    return ok ? double(ns) / 1e9 : -1.0;
}

void BM_PollCycleThroughTransport(benchmark::State &state)
{
    TransportPollRig rig(LoopbackBlock::host(1));
    TransportClient toolkit(TransportClient::Toolkit);
    const QStringList urls = orvel::bench::tickUrls(orvel::bench::serviceBaseUrl(1));
    const std::function<bool()> sides[2] = {[&rig]() { return rig.cycle(); },
                                            [&toolkit, &urls]() { return fetchAndParse(toolkit, urls); }};
    if (!sides[0]() || !sides[1]()) {
        state.SkipWithError("the first cycle did not end as it must");
        return;
    }
    const int accepted = g_service->acceptedConnections();

    double seconds[2] = {0.0, 0.0};
    int first = 0;
    for (auto _ : state) {
        double taken[2] = {0.0, 0.0};
        for (int turn = 0; turn < 2; ++turn) {
            const int side = (first + turn) % 2;
            taken[side] = timed(sides[side]);
        }
        if (taken[0] < 0.0 || taken[1] < 0.0) {
            state.SkipWithError("a cycle did not end as it must");
            break;
        }
        seconds[0] += taken[0];
        seconds[1] += taken[1];
        state.SetIterationTime(taken[0]);
        first = 1 - first;
    }

    const double iterations = double(qMax<benchmark::IterationCount>(1, state.iterations()));
    state.counters["ours_ms"] = seconds[0] * 1e3 / iterations;
    state.counters["toolkit_ms"] = seconds[1] * 1e3 / iterations;
    // By either side after its first cycle. Ours keeps the three it opened
    // then; the toolkit's manager now and then opens another of its six when
    // the machine is busy, which lengthens that turn of the baseline.
    state.counters["connections_opened"] = g_service->acceptedConnections() - accepted;
}
BENCHMARK(BM_PollCycleThroughTransport)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    orvel::bench::installQuietMessageHandler();
    QCoreApplication app(argc, argv);
    orvel::bench::registerMetaTypes();

    ServiceProcess service;
    if (!orvel::bench::startServiceProcess(service, "bench_pollcycle"))
        return 1;
    g_service = &service;

    using orvel::bench::Comparison;
    const std::string name = "BM_PollCycleThroughTransport";
    return orvel::bench::runBenchmarks(
        argc, argv,
        {Comparison("poll cycle through the real transport / "
                    "the toolkit's manager fetching and parsing the same three answers",
                    name, name, "ours_ms", "us", 1e3, Comparison::RatioAtMost, 3.0, "toolkit_ms")});
}

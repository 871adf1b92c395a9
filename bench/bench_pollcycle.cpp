// One poll cycle of the controller: the stand-in's three answers (status, the
// fifteen-key configuration, 40 satellites) through the controller's callbacks
// into its snapshots and its queued signals, against the bare parse of the
// same bodies. The communicator is a link-time stand-in that keeps the
// requests, so that only the controller's own work is timed.
#include "BenchReport.h"
#include "FakeJsonCommunicator.h"
#include "PollRig.h"
#include "QuietLog.h"
#include "StandIn.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QVariant>

#include <cstdio>

namespace {

// The stand-in listens here while the bodies are fetched; afterwards the
// address is only text.
const QString ADDRESS = QStringLiteral("127.0.0.140");

orvel::bench::PollBodies g_bodies;

void BM_PollCycle(benchmark::State &state)
{
    orvel::bench::PollRig rig(g_bodies, ADDRESS);
    for (auto _ : state)
        rig.answerAll();
}
BENCHMARK(BM_PollCycle)->Unit(benchmark::kMicrosecond);

void BM_PollCycleFloor(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(QJsonDocument::fromJson(g_bodies.status).toVariant());
        benchmark::DoNotOptimize(QJsonDocument::fromJson(g_bodies.config).toVariant());
        benchmark::DoNotOptimize(QJsonDocument::fromJson(g_bodies.sats).toVariant());
    }
}
BENCHMARK(BM_PollCycleFloor)->Unit(benchmark::kMicrosecond);

// The same cycle answer by answer, each beside the parse of its body.
enum Endpoint { Status, Config, Sats };

const QByteArray &bodyOf(Endpoint endpoint)
{
    return endpoint == Status ? g_bodies.status : endpoint == Config ? g_bodies.config : g_bodies.sats;
}

void BM_Answer(benchmark::State &state)
{
    orvel::bench::PollRig rig(g_bodies, ADDRESS);
    const Endpoint endpoint = Endpoint(state.range(0));
    const orvel::JsonCommunicator::Callback &callback =
        endpoint == Status ? rig.status : endpoint == Config ? rig.config : rig.sats;
    const QByteArray &body = bodyOf(endpoint);
    for (auto _ : state) {
        callback(true, body);
        rig.deliver();
    }
}
BENCHMARK(BM_Answer)->ArgName("endpoint")->Arg(Status)->Arg(Config)->Arg(Sats)->Unit(benchmark::kMicrosecond);

void BM_Parse(benchmark::State &state)
{
    const QByteArray &body = bodyOf(Endpoint(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(body).toVariant());
}
BENCHMARK(BM_Parse)->ArgName("endpoint")->Arg(Status)->Arg(Config)->Arg(Sats)->Unit(benchmark::kMicrosecond);

// The other half of a cycle: the tick that builds the three requests, up to
// the network manager.
void BM_PollTick(benchmark::State &state)
{
    orvel::bench::PollRig rig(g_bodies, ADDRESS);
    for (auto _ : state) {
        rig.tick();
        benchmark::DoNotOptimize(orvel::bench::takeFakeRequests());
    }
}
BENCHMARK(BM_PollTick)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    orvel::bench::installQuietMessageHandler();
    QCoreApplication app(argc, argv);
    orvel::bench::registerMetaTypes();

    g_bodies = orvel::bench::fetchPollBodies(ADDRESS);
    if (g_bodies.status.isEmpty() || g_bodies.config.isEmpty() || g_bodies.sats.isEmpty()) {
        std::fprintf(stderr, "bench_pollcycle: the stand-in on %s:10164 did not answer\n", qPrintable(ADDRESS));
        return 1;
    }
    std::printf("answers of the stand-in: status %d, configuration %d, satellites %d bytes\n",
                g_bodies.status.size(), g_bodies.config.size(), g_bodies.sats.size());

    using orvel::bench::Comparison;
    std::vector<Comparison> comparisons;
    comparisons.push_back({"poll cycle / bare parse of its bodies", "BM_PollCycle", "BM_PollCycleFloor", "", "us",
                           1e6, Comparison::RatioAtMost, 3.0});
    const char *names[] = {"status", "configuration", "satellites"};
    for (int i = 0; i < 3; ++i) {
        const std::string arg = "/endpoint:" + std::to_string(i);
        comparisons.push_back({std::string("  ") + names[i] + " answer / its parse", "BM_Answer" + arg,
                               "BM_Parse" + arg, "", "us", 1e6, Comparison::NoTarget, 0.0});
    }
    comparisons.push_back({"  tick building the three requests", "BM_PollTick", "", "", "us", 1e6,
                           Comparison::NoTarget, 0.0});
    return orvel::bench::runBenchmarks(argc, argv, comparisons);
}

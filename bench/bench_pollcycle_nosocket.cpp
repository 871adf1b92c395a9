// One poll cycle of the controller above a stand-in reply, with no socket:
// the tick's three requests through its communicator up to the network
// manager, and the stand-in's three answers (status, the fifteen-key
// configuration, 40 satellites) back through both into the controller's
// snapshots and its queued signals, against the bare parse of the same bodies.
// The network manager's get() is replaced at link time (StandInReply.h), so
// that no socket, no reply of the transport and none of its parsing runs:
// what is left is the controller's and the communicator's own work and the
// toolkit's objects they make, part by part. The cycle through the real
// transport, against the stand-in in a process of its own, is bench_pollcycle.
#include "BenchReport.h"
#include "PollRig.h"
#include "QuietLog.h"
#include "StandIn.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QVariant>

#include <cstdio>

namespace {

using orvel::bench::PollRig;

orvel::bench::PollBodies g_bodies;

void BM_PollCycle(benchmark::State &state)
{
    PollRig rig(g_bodies);
    for (auto _ : state)
        rig.cycle();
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

// The same cycle part by part: the tick, then each answer with its delivery.
// The rest of the cycle runs with the clock stopped, which adds the cost of
// stopping and starting it (about a microsecond) to each part.
enum Part {
    Tick,
    StatusAnswer,
    ConfigAnswer,
    SatsAnswer
};

void BM_CyclePart(benchmark::State &state)
{
    PollRig rig(g_bodies);
    const Part timed = Part(state.range(0));
    const auto step = [&state, timed](Part part, const auto &work) {
        if (part == timed)
            state.ResumeTiming();
        work();
        if (part == timed)
            state.PauseTiming();
    };
    for (auto _ : state) {
        state.PauseTiming();
        step(Tick, [&rig]() { rig.tick(); });
        for (const PollRig::Endpoint endpoint : {PollRig::Status, PollRig::Config, PollRig::Sats}) {
            step(Part(endpoint + 1), [&rig, endpoint]() {
                rig.answer(endpoint);
                PollRig::deliver();
            });
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CyclePart)->ArgName("part")->DenseRange(Tick, SatsAnswer)->Unit(benchmark::kMicrosecond);

const QByteArray &bodyOf(Part part)
{
    return part == StatusAnswer ? g_bodies.status : part == ConfigAnswer ? g_bodies.config : g_bodies.sats;
}

void BM_Parse(benchmark::State &state)
{
    const QByteArray &body = bodyOf(Part(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(body).toVariant());
}
BENCHMARK(BM_Parse)->ArgName("part")->DenseRange(StatusAnswer, SatsAnswer)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    orvel::bench::installQuietMessageHandler();
    QCoreApplication app(argc, argv);
    orvel::bench::registerMetaTypes();

    g_bodies = orvel::bench::requirePollBodies("bench_pollcycle_nosocket");
    std::printf("answers of the stand-in: status %d, configuration %d, satellites %d bytes\n", g_bodies.status.size(),
                g_bodies.config.size(), g_bodies.sats.size());

    using orvel::bench::Comparison;
    std::vector<Comparison> comparisons;
    comparisons.push_back({"poll cycle above a stand-in reply, no socket / bare parse", "BM_PollCycle",
                           "BM_PollCycleFloor", "", "us", 1e6, Comparison::RatioAtMost, 3.0});
    comparisons.push_back({"  tick building the three requests, no socket", "BM_CyclePart/part:0", "", "", "us", 1e6});
    const char *names[] = {"status", "configuration", "satellites"};
    for (int part = StatusAnswer; part <= SatsAnswer; ++part) {
        const std::string arg = "/part:" + std::to_string(part);
        comparisons.push_back({std::string("  ") + names[part - 1] + " answer from a stand-in reply / its parse",
                               "BM_CyclePart" + arg, "BM_Parse" + arg, "", "us", 1e6});
    }
    return orvel::bench::runBenchmarks(argc, argv, comparisons);
}

// The link to the service as the controller sees it: GETs through our
// communicator to a stand-in in a process of its own, each beside the same
// request through the toolkit's own network manager, read the same way, in
// the same run. The stand-in holds the benchmarks' realistic service
// (StandIn.h). The whole poll cycle through this transport, controller
// included, is bench_pollcycle's.
//   poll/...     the three answers of a poll tick, one at a time and the three
//                at once. Both sides keep their connections open between
//                requests; the toolkit with "Connection: close" shows what a
//                new connection per request would cost.
//   large/...    a 16 MiB answer with its length announced and without one
//                (the body ends with the connection).
//   hostile/...  answers that never end or never stop adding to their head,
//                the toolkit beside ours where its manager ends them by the
//                time-out (not a header flood: see HostileAnswer).
// The sides take turns within each iteration (see compareSides), and each
// exchange is timed from the request to its last callback. Peak memory is
// the growth of the process's peak resident size; the hold is the longest
// this thread's event loop was kept from a 10 ms timer, beside the most
// processor time it used between two ticks (EventLoopHold).
#include "BenchReport.h"
#include "EventLoopHold.h"
#include "LoopbackBlock.h"
#include "PeakMemory.h"
#include "QuietLog.h"
#include "ServiceProcess.h"
#include "StandIn.h"
#include "TransportClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using orvel::bench::Comparison;
using orvel::bench::EventLoopHold;
using orvel::bench::TransportClient;
using orvel::sim::Behaviour;
using orvel::sim::ServiceSim;

constexpr qint64 LARGE_BYTES = 16777216;
constexpr double MIB = 1024.0 * 1024.0;
// Ends the wait for a callback that does not come; well beyond the time-out.
constexpr int CAP_MS = 20000;
// How long a hostile exchange is watched after its callback, for a second one.
constexpr int SETTLE_MS = 200;
// The closing toolkit opens a connection per request: a few thousand a
// run stay far from the ports that TIME_WAIT may hold.
constexpr int POLL_EXCHANGES = 500;
constexpr int LARGE_EXCHANGES = 5;

ServiceProcess *g_service = nullptr;
QString g_base;

QString endpointUrl(const char *endpoint)
{
    return g_base + QLatin1String(endpoint);
}

// What the callbacks of a run of exchanges received. Shared with the
// callbacks, so that one coming late finds it still there.
struct Tally
{
    int expected = 0;
    int calls = 0;
    int failures = 0;
    qint64 bytes = 0;
    qint64 lastCallbackNs = 0; // from the first request
    QElapsedTimer clock;
    QPointer<QEventLoop> loop;
};

// Sends a GET to each of `urls` at once and runs this thread's event loop
// until every callback has come, or CAP_MS.
std::shared_ptr<Tally> exchange(TransportClient &client, const QStringList &urls)
{
    QEventLoop loop;
    const auto tally = std::make_shared<Tally>();
    tally->expected = urls.size();
    tally->loop = &loop;
    tally->clock.start();
    for (const QString &url : urls) {
        client.get(url, [tally](bool ok, const QByteArray &body) {
            ++tally->calls;
            tally->failures += ok ? 0 : 1;
            tally->bytes += body.size();
            tally->lastCallbackNs = tally->clock.nsecsElapsed();
            if (tally->calls >= tally->expected && tally->loop)
                tally->loop->quit();
        });
    }
    QTimer::singleShot(CAP_MS, &loop, &QEventLoop::quit);
    if (tally->calls < tally->expected)
        loop.exec();
    return tally;
}

void runEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// One benchmark's exchange and how it must end.
struct ExchangeCase
{
    // Asked for at once.
    QStringList urls;
    // How the stand-in answers the status; else as a service does.
    std::optional<Behaviour> statusBehaviour;
    // Every callback a success, or every one a failure.
    bool ok = true;
    // >= 0: the bodies' bytes in all.
    qint64 bytes = -1;
    // One unmeasured exchange per side first.
    bool warmUp = true;
    // Measure peak memory growth and the event-loop hold.
    bool costs = false;
    // Watched this long after its callbacks, for a late one.
    int settleMs = 0;
};

// One side's exchanges within a benchmark: their summed time and the
// largest cost any of them had.
struct Side
{
    explicit Side(TransportClient::Kind sideKind)
        : kind(sideKind)
        , client(std::make_unique<TransportClient>(sideKind))
    {
    }

    TransportClient::Kind kind;
    std::unique_ptr<TransportClient> client;
    double seconds = 0.0;
    qint64 peakGrowth = 0;
    qint64 holdNs = 0;
    qint64 busyNs = 0;
    int callbacks = 0; // the most that one exchange had
};

// Makes the exchange on `side`; returns its time to the last callback in
// seconds, or -1 when it did not end as it must.
double measure(Side &side, const ExchangeCase &exchangeCase)
{
    EventLoopHold hold;
    std::optional<PeakMemory> memory;
    if (exchangeCase.costs) {
        memory.emplace();
        hold.start();
    }
    const auto tally = exchange(*side.client, exchangeCase.urls);
    if (exchangeCase.settleMs > 0)
        runEventsFor(exchangeCase.settleMs);
    hold.stop();
    if (memory) {
        side.peakGrowth = qMax(side.peakGrowth, memory->growth());
        side.holdNs = qMax(side.holdNs, hold.longest());
        side.busyNs = qMax(side.busyNs, hold.longestBusy());
    }
    side.callbacks = qMax(side.callbacks, tally->calls);
    const int failures = exchangeCase.ok ? 0 : tally->expected;
    const bool ended = tally->calls == tally->expected && tally->failures == failures
                       && (exchangeCase.bytes < 0 || tally->bytes == exchangeCase.bytes);
    if (!ended)
        return -1.0;
    const double seconds = double(tally->lastCallbackNs) / 1e9;
    side.seconds += seconds;
    return seconds;
}

void recordCounters(benchmark::State &state, const std::vector<Side> &sides, bool costs)
{
    for (const Side &side : sides) {
        const std::string name = TransportClient::name(side.kind);
        state.counters[name + "_ms"] = side.seconds * 1e3
                                       / double(qMax<benchmark::IterationCount>(1, state.iterations()));
        if (costs) {
            state.counters[name + "_peak_MiB"] = double(side.peakGrowth) / MIB;
            state.counters[name + "_hold_ms"] = double(side.holdNs) / 1e6;
            state.counters[name + "_busy_ms"] = double(side.busyNs) / 1e6;
            state.counters[name + "_callbacks"] = side.callbacks;
        }
    }
}

// Each iteration makes the same exchange on every side in turn, starting
// with another side each time, so that a change in the machine's load meets
// all sides alike. The iteration's time is ours; every side's mean time and
// costs are counters.
void compareSides(benchmark::State &state, const std::vector<TransportClient::Kind> &kinds,
                  const ExchangeCase &exchangeCase)
{
    if (exchangeCase.statusBehaviour && !g_service->setBehaviour(ServiceSim::Status, *exchangeCase.statusBehaviour))
        state.SkipWithError("the stand-in took no behaviour");
    std::vector<Side> sides(kinds.cbegin(), kinds.cend());
    // The toolkit's first exchange opens the connections it keeps, and the
    // first large body moves the allocator's thresholds where they stay.
    for (Side &side : sides) {
        if (exchangeCase.warmUp)
            exchange(*side.client, exchangeCase.urls);
    }
    size_t first = 0;
    for (auto _ : state) {
        double ours = 0.0;
        for (size_t i = 0; i < sides.size() && ours >= 0.0; ++i) {
            Side &side = sides[(first + i) % sides.size()];
            const double seconds = measure(side, exchangeCase);
            ours = side.kind == TransportClient::Communicator || seconds < 0.0 ? seconds : ours;
        }
        if (ours < 0.0) {
            state.SkipWithError("an exchange did not end as it must");
            break;
        }
        state.SetIterationTime(ours);
        first = (first + 1) % sides.size();
    }
    recordCounters(state, sides, exchangeCase.costs);
    g_service->resetBehaviours();
}

struct HostileAnswer
{
    const char *name;
    const char *label;
    Behaviour behaviour;
    // The toolkit's manager ends it by the time-out. It does not end a
    // header flood: it takes every field and merges each into its reply by a
    // linear search in this thread (20,000 fields held it 4.5 s, 40,000 for
    // 22 s), so whether 100,000 end by the time-out depends only on whether
    // its HTTP thread has parsed them by then.
    bool toolkitEnds;
};

const HostileAnswer HOSTILE_ANSWERS[] = {
    {"header-fields", "100000 header fields", Behaviour::headerLines(100000), false},
    {"header-line", "endless header line", Behaviour::endlessHeader(), true},
    {"status-line", "endless status line", Behaviour::endlessStatus(), true},
    {"chunk-size-line", "endless chunk-size line", Behaviour::chunkSizeLine(qint64(1) << 50), true},
    {"one-byte-chunks", "endless one-byte chunks", Behaviour::endlessChunks(), true},
};

const char *const POLL_ENDPOINTS[] = {"status", "config", "sats", "tick"};

QStringList pollUrls(const char *endpoint)
{
    if (std::strcmp(endpoint, "tick") != 0)
        return {endpointUrl(endpoint)};
    return {endpointUrl("status"), endpointUrl("config"), endpointUrl("sats")};
}

void registerBenchmarks()
{
    using Kind = TransportClient::Kind;
    const std::vector<Kind> polled{Kind::Communicator, Kind::Toolkit, Kind::ToolkitClosing};
    for (const char *endpoint : POLL_ENDPOINTS) {
        ExchangeCase poll;
        poll.urls = pollUrls(endpoint);
        benchmark::RegisterBenchmark((std::string("poll/") + endpoint).c_str(), compareSides, polled, poll)
            ->UseManualTime()
            ->Iterations(POLL_EXCHANGES)
            ->Unit(benchmark::kMicrosecond);
    }
    for (const bool announced : {true, false}) {
        ExchangeCase large;
        large.urls = pollUrls("status");
        large.statusBehaviour = Behaviour::sized(LARGE_BYTES, announced);
        large.bytes = LARGE_BYTES;
        large.costs = true;
        benchmark::RegisterBenchmark(announced ? "large/length" : "large/close", compareSides,
                                     std::vector<Kind>{Kind::Communicator, Kind::Toolkit}, large)
            ->UseManualTime()
            ->Iterations(LARGE_EXCHANGES)
            ->Unit(benchmark::kMillisecond);
    }
    for (const HostileAnswer &answer : HOSTILE_ANSWERS) {
        ExchangeCase hostile;
        hostile.urls = pollUrls("status");
        hostile.statusBehaviour = answer.behaviour;
        hostile.ok = false;
        hostile.warmUp = false;
        hostile.costs = true;
        hostile.settleMs = SETTLE_MS;
        // Ours first: the toolkit's HTTP thread may go on reading an endless
        // answer after the time-out has ended its reply.
        std::vector<Kind> sides{Kind::Communicator};
        if (answer.toolkitEnds)
            sides.push_back(Kind::Toolkit);
        benchmark::RegisterBenchmark((std::string("hostile/") + answer.name).c_str(), compareSides, sides, hostile)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
}

// A comparison of two sides' counters within one benchmark.
Comparison sideBySide(const std::string &label, const std::string &benchmark, const char *measure,
                      TransportClient::Kind baseline, const char *unit, double scale,
                      Comparison::Target target = Comparison::NoTarget, double limit = 0.0)
{
    const auto counter = [measure](TransportClient::Kind kind) {
        return std::string(TransportClient::name(kind)) + '_' + measure;
    };
    return Comparison(label, benchmark, benchmark, counter(TransportClient::Communicator), unit, scale, target, limit,
                      counter(baseline));
}

void addPollComparisons(std::vector<Comparison> &comparisons)
{
    for (const char *endpoint : POLL_ENDPOINTS) {
        const bool tick = std::strcmp(endpoint, "tick") == 0;
        const std::string label = tick ? "poll tick, three at once, per exchange" : std::string("poll ") + endpoint;
        const std::string name = std::string("poll/") + endpoint;
        const double scale = tick ? 1e3 / 3 : 1e3;
        comparisons.push_back(
            sideBySide(label + ": ours / toolkit", name, "ms", TransportClient::Toolkit, "us", scale));
        comparisons.push_back(sideBySide("  ours / toolkit closing each connection", name, "ms",
                                         TransportClient::ToolkitClosing, "us", scale));
    }
}

void addLargeComparisons(std::vector<Comparison> &comparisons)
{
    for (const bool announced : {true, false}) {
        const std::string name = announced ? "large/length" : "large/close";
        const std::string label = std::string("16 MiB answer, ") + (announced ? "length announced" : "until close");
        comparisons.push_back(sideBySide(label + ", to the callback", name, "ms", TransportClient::Toolkit, "ms", 1.0,
                                         Comparison::RatioAtMost, 2.0));
        comparisons.push_back(
            sideBySide("  peak memory growth", name, "peak_MiB", TransportClient::Toolkit, "MiB", 1.0));
        comparisons.push_back(
            sideBySide("  event loop held at most", name, "hold_ms", TransportClient::Toolkit, "ms", 1.0));
        comparisons.push_back(sideBySide("  most processor time between two ticks", name, "busy_ms",
                                         TransportClient::Toolkit, "ms", 1.0));
    }
}

void addHostileComparisons(std::vector<Comparison> &comparisons)
{
    for (const HostileAnswer &answer : HOSTILE_ANSWERS) {
        const std::string name = std::string("hostile/") + answer.name;
        // The time-out is a coarse timer: it fires within 5 % of its 5 s.
        comparisons.push_back(sideBySide(std::string(answer.label) + ", to the failed callback", name, "ms",
                                         TransportClient::Toolkit, "ms", 1.0, Comparison::FigureAtMost, 5250.0));
        comparisons.push_back(sideBySide("  peak memory growth", name, "peak_MiB", TransportClient::Toolkit, "MiB", 1.0,
                                         Comparison::FigureAtMost, 64.0));
        comparisons.push_back(sideBySide("  event loop held at most", name, "hold_ms", TransportClient::Toolkit, "ms",
                                         1.0, Comparison::FigureAtMost, 100.0));
        comparisons.push_back(sideBySide("  most processor time between two ticks", name, "busy_ms",
                                         TransportClient::Toolkit, "ms", 1.0));
    }
}

void printAnswerSizes()
{
    TransportClient client(TransportClient::Toolkit);
    std::printf("answers of the stand-in in its own process:");
    for (const char *endpoint : {"status", "config", "sats"})
        std::printf(" %s %lld", endpoint, exchange(client, {endpointUrl(endpoint)})->bytes);
    std::printf(" bytes\n");
}

} // namespace

int main(int argc, char **argv)
{
    orvel::bench::installQuietMessageHandler();
    QCoreApplication app(argc, argv);

    ServiceProcess service;
    if (!orvel::bench::startServiceProcess(service, "bench_transport"))
        return 1;
    g_service = &service;
    g_base = QStringLiteral("http://%1:%2/api/").arg(LoopbackBlock::host(1)).arg(LoopbackBlock::SERVICE_PORT);
    printAnswerSizes();

    registerBenchmarks();
    std::vector<Comparison> comparisons;
    addPollComparisons(comparisons);
    addLargeComparisons(comparisons);
    addHostileComparisons(comparisons);
    return orvel::bench::runBenchmarks(argc, argv, comparisons);
}

// The link to the service as the controller sees it: GETs through our
// communicator to a stand-in in a process of its own, each beside the same
// request through the toolkit's own network manager, read the same way, in
// the same run. The stand-ins hold the benchmarks' realistic service
// (StandIn.h). The whole poll cycle through this transport, controller
// included, is bench_pollcycle's.
//   poll/...     the three answers of a poll tick, one at a time and the three
//                at once. Both keep their connections open; the toolkit with
//                "Connection: close" shows what a connection per request
//                costs, as the reply before ours made one.
//   latency/...  a poll tick through a relay in a process of its own that
//                delays the link by 20 or 150 ms each way, as a remote
//                service is: there a new connection costs a round trip.
//   minute       a minute of polling once a second, each side against a
//                stand-in of its own: the sockets left in TIME_WAIT and the
//                stand-in's processor time per poll.
//   panel/...    the controller itself through a link of 260 ms each way:
//                how often it polls the status.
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
#include "ProcessReadings.h"
#include "QuietLog.h"
#include "RelayProcess.h"
#include "ServiceProcess.h"
#include "StandIn.h"
#include "TransportClient.h"

#include "Controller.h"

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
// The closing toolkit opens a connection per request: a few thousand a run
// stay far from the ports that TIME_WAIT may hold.
constexpr int POLL_EXCHANGES = 500;
constexpr int LARGE_EXCHANGES = 5;

// The loopback addresses of this run's block: the stand-in that most
// benchmarks share, the relays in front of it, and a stand-in for each side
// of the minute of polling.
enum Address {
    ServiceAddress = 1,
    Relay20Address,
    Relay150Address,
    PanelRelayAddress,
    MinuteOursAddress,
    MinuteToolkitAddress,
};

// A link to the shared stand-in through a relay.
struct SlowLink
{
    const char *name;
    int delayMs;
    Address address;
    int exchanges;
};

const SlowLink SLOW_LINKS[] = {
    {"latency/20ms", 20, Relay20Address, 50},
    {"latency/150ms", 150, Relay150Address, 10},
};
// The link on which the reply before ours polled the status every other second.
constexpr int PANEL_DELAY_MS = 260;
constexpr int PANEL_SETTLE_MS = 2000;
constexpr int PANEL_WATCH_MS = 30000;
constexpr int MINUTE_MS = 60000;
constexpr int POLL_INTERVAL_MS = 1000;

ServiceProcess *g_service = nullptr;
QString g_base;
ServiceProcess *g_minuteServices[2] = {nullptr, nullptr}; // ours, the toolkit's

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
    return orvel::bench::tickUrls(g_base);
}

// One side polling its stand-in as the controller does: a tick's three
// requests at once, once a second, and no tick while one of the last is out.
class Poller
{
public:
    Poller(TransportClient::Kind kind, const QString &base)
        : m_client(kind)
        , m_urls(orvel::bench::tickUrls(base))
    {
    }

    void tick()
    {
        if (m_inFlight > 0)
            return;
        ++ticks;
        m_inFlight = m_urls.size();
        for (const QString &url : qAsConst(m_urls)) {
            m_client.get(url, [this](bool ok, const QByteArray &) {
                --m_inFlight;
                failures += ok ? 0 : 1;
            });
        }
    }

    bool idle() const { return m_inFlight == 0; }

    int ticks = 0;
    int failures = 0;

private:
    TransportClient m_client;
    const QStringList m_urls;
    int m_inFlight = 0;
};

// A minute of polling by ours and the toolkit at once, each against a
// stand-in of its own, so that what each leaves behind is told apart by
// address: the sockets in TIME_WAIT at its end (while the kept connections
// are still open), and the stand-in's processor time per tick.
void minuteOfPolling(benchmark::State &state)
{
    using Kind = TransportClient::Kind;
    const Kind kinds[] = {Kind::Communicator, Kind::Toolkit};
    const Address addresses[] = {MinuteOursAddress, MinuteToolkitAddress};
    for (auto _ : state) {
        std::vector<std::unique_ptr<Poller>> pollers;
        qint64 cpuStart[2];
        for (int side = 0; side < 2; ++side) {
            pollers.push_back(std::make_unique<Poller>(kinds[side], orvel::bench::serviceBaseUrl(addresses[side])));
            cpuStart[side] = orvel::bench::processorTimeNs(g_minuteServices[side]->processId());
        }
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [&pollers]() {
            for (const auto &poller : pollers)
                poller->tick();
        });
        timer.start(POLL_INTERVAL_MS);
        for (const auto &poller : pollers)
            poller->tick();
        runEventsFor(MINUTE_MS);
        timer.stop();
        QElapsedTimer cap;
        cap.start();
        while (!(pollers[0]->idle() && pollers[1]->idle()) && cap.elapsed() < CAP_MS)
            runEventsFor(10);
        state.SetIterationTime(MINUTE_MS / 1e3);
        for (int side = 0; side < 2; ++side) {
            const std::string name = TransportClient::name(kinds[side]);
            const Poller &poller = *pollers[side];
            if (poller.failures > 0 || !poller.idle() || poller.ticks == 0) {
                state.SkipWithError("a poll of the minute failed");
                return;
            }
            const qint64 cpuEnd = orvel::bench::processorTimeNs(g_minuteServices[side]->processId());
            state.counters[name + "_time_wait"] = orvel::bench::timeWaitSockets(LoopbackBlock::address(addresses[side]),
                                                                                LoopbackBlock::SERVICE_PORT);
            state.counters[name + "_cpu_per_tick_us"] = double(cpuEnd - cpuStart[side]) / 1e3 / poller.ticks;
            state.counters[name + "_ticks"] = poller.ticks;
        }
    }
}

// The controller, as the panel runs it, with satellites wanted, polling the
// shared stand-in through a link of PANEL_DELAY_MS each way; counts the
// status requests the stand-in answered while it was watched.
void panelOnSlowLink(benchmark::State &state)
{
    for (auto _ : state) {
        orvel::Controller controller(nullptr);
        controller.start();
        controller.setNeedSats(true);
        QEventLoop online;
        QObject::connect(&controller, SIGNAL(connected()), &online, SLOT(quit()));
        QTimer::singleShot(CAP_MS, &online, &QEventLoop::quit);
        controller.connectToService(LoopbackBlock::host(PanelRelayAddress));
        online.exec();
        // The tick after the first answer finds its status request still out
        // on the new connection; then the watch, whatever its phase, holds
        // one status request per tick.
        runEventsFor(PANEL_SETTLE_MS);
        if (!g_service->clearRequests()) {
            state.SkipWithError("the stand-in kept its requests");
            return;
        }
        runEventsFor(PANEL_WATCH_MS);
        const int polls = g_service->requests(ServiceSim::Status).size();
        state.SetIterationTime(PANEL_WATCH_MS / 1e3);
        state.counters["status_polls_per_s"] = polls * 1e3 / PANEL_WATCH_MS;
    }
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
    for (const SlowLink &link : SLOW_LINKS) {
        ExchangeCase slow;
        slow.urls = orvel::bench::tickUrls(orvel::bench::serviceBaseUrl(link.address));
        benchmark::RegisterBenchmark(link.name, compareSides, polled, slow)
            ->UseManualTime()
            ->Iterations(link.exchanges)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("minute", minuteOfPolling)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("panel/260ms", panelOnSlowLink)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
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

void addLinkComparisons(std::vector<Comparison> &comparisons)
{
    for (const SlowLink &link : SLOW_LINKS) {
        const std::string label = "poll tick through a link of " + std::to_string(link.delayMs) + " ms each way";
        comparisons.push_back(sideBySide(label + ": ours / toolkit", link.name, "ms", TransportClient::Toolkit, "ms",
                                         1.0, Comparison::RatioAtMost, 1.1));
        comparisons.push_back(sideBySide("  ours / toolkit closing each connection", link.name, "ms",
                                         TransportClient::ToolkitClosing, "ms", 1.0));
    }
    comparisons.push_back(sideBySide("a minute of polling: sockets left in TIME_WAIT", "minute", "time_wait",
                                     TransportClient::Toolkit, "sockets", 1.0, Comparison::AboveBaselineAtMost, 5.0));
    comparisons.push_back(sideBySide("  the stand-in's processor time per tick", "minute", "cpu_per_tick_us",
                                     TransportClient::Toolkit, "us", 1.0, Comparison::RatioAtMost, 1.1));
    comparisons.push_back(Comparison("status polls a second through a link of 260 ms each way", "panel/260ms", "",
                                     "status_polls_per_s", "/s", 1.0, Comparison::FigureAtLeast, 0.95));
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
    ServiceProcess minuteServices[2];
    if (!orvel::bench::startServiceProcess(service, "bench_transport", ServiceAddress)
        || !orvel::bench::startServiceProcess(minuteServices[0], "bench_transport", MinuteOursAddress)
        || !orvel::bench::startServiceProcess(minuteServices[1], "bench_transport", MinuteToolkitAddress))
        return 1;
    g_service = &service;
    g_minuteServices[0] = &minuteServices[0];
    g_minuteServices[1] = &minuteServices[1];
    g_base = orvel::bench::serviceBaseUrl(ServiceAddress);
    printAnswerSizes();

    const std::pair<int, Address> relayed[] = {{SLOW_LINKS[0].delayMs, SLOW_LINKS[0].address},
                                               {SLOW_LINKS[1].delayMs, SLOW_LINKS[1].address},
                                               {PANEL_DELAY_MS, PanelRelayAddress}};
    RelayProcess relays[3];
    for (int i = 0; i < 3; ++i) {
        if (!relays[i].start(LoopbackBlock::address(relayed[i].second), LoopbackBlock::SERVICE_PORT,
                             LoopbackBlock::address(ServiceAddress), LoopbackBlock::SERVICE_PORT, relayed[i].first)) {
            std::fprintf(stderr, "bench_transport: %s\n", qPrintable(relays[i].errorString()));
            return 1;
        }
    }

    registerBenchmarks();
    std::vector<Comparison> comparisons;
    addPollComparisons(comparisons);
    addLinkComparisons(comparisons);
    addLargeComparisons(comparisons);
    addHostileComparisons(comparisons);
    return orvel::bench::runBenchmarks(argc, argv, comparisons);
}

// A flood of satellites: a service whose every answer lists 150,000 of them
// (about 15 MB) has the controller's thread hand the information page a new
// list each second, while the sky view is open. Where painting a list takes
// longer than the next one takes to come, lists wait in the window thread's
// queue. Measured over ORVEL_BENCH_FLOOD_SECONDS (30 by default), with the
// lists made in a thread of their own and queued to the page as the
// controller's signal queues them:
//  - the growth of the process's resident memory from the end of the first
//    second to the highest it reached;
//  - the longest time the window thread gave no timer its turn (what a click
//    waits at most);
//  - the lists handed to the page, and the paints of the sky view.
// Lists every 100 ms stand for a machine on which painting one takes longer
// than the second the next one takes to come. An ordinary sky of 40
// satellites runs alongside: every list is painted.
// The "before" figures were recorded with this program built on the tree
// before the sky view painted the newest list only.
#include "BenchReport.h"
#include "PaintCounter.h"

#include "Controller.h"
#include "GnssWidget.h"
#include "InfoWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

// Recorded on this project's shared 8-core machine (RelWithDebInfo,
// offscreen, 30 s, lists every 100 ms, a load average of about 14 from
// other work), with this program built on the tree of commit 5419304,
// where each list was painted as it came: 139 paints of 319 lists.
const double RSS_GROWTH_BEFORE_MIB = 1005.0;
const double LONGEST_GAP_BEFORE_MS = 26921.0;

int floodSeconds()
{
    const int seconds = qEnvironmentVariableIntValue("ORVEL_BENCH_FLOOD_SECONDS");
    return seconds > 0 ? seconds : 30;
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Makes a list of `count` satellites every `interval_ms`, each a little
// moved from the one before, and hands it on as the controller does.
class ListMaker : public QObject
{
    Q_OBJECT

public:
    ListMaker(int count, int interval_ms)
        : m_count(count)
        , m_interval_ms(interval_ms)
    {
    }

    int made = 0;

Q_SIGNALS:
    void listMade(const orvel::visible_satellite_list &sats);

public Q_SLOTS:
    void start()
    {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, &ListMaker::make);
        m_timer->start(m_interval_ms);
    }

    // In its own thread: the timer belongs to it.
    void stop() { delete m_timer; }

private:
    void make()
    {
        orvel::visible_satellite_list sats;
        sats.reserve(m_count);
        for (int i = 0; i < m_count; ++i)
            sats << orvel::visible_satellite(quint8(i % 3), quint8(i % 256), 0, quint8((i * 7 + made) % 91),
                                             quint16((i * 13 + made) % 360), quint8(i % 50));
        ++made;
        Q_EMIT listMade(sats);
    }

    const int m_count;
    const int m_interval_ms;
    QTimer *m_timer = nullptr;
};

// The window thread's own view of the flood: how long its timers waited at
// most, and how far its memory grew.
struct Watch
{
    QElapsedTimer clock;
    qint64 last_tick_ms = 0;
    qint64 longest_gap_ms = 0;
    long first_second_kib = -1;
    long highest_kib = 0;

    void tick()
    {
        const qint64 now = clock.elapsed();
        longest_gap_ms = std::max(longest_gap_ms, now - last_tick_ms);
        last_tick_ms = now;
        const long kib = residentKiB();
        highest_kib = std::max(highest_kib, kib);
        if (first_second_kib < 0 && now >= 1000)
            first_second_kib = kib;
    }
};

void BM_SkyFlood(benchmark::State &state)
{
    orvel::Controller controller;
    orvel::InfoWidget page(&controller, nullptr);
    page.show();
    QMetaObject::invokeMethod(&page, "showGnssWidget");
    auto *sky = page.findChild<orvel::GnssWidget *>();
    if (!sky) {
        state.SkipWithError("the page opened no sky view");
        return;
    }
    PaintCounter counter;
    sky->installEventFilter(&counter);

    QThread thread;
    ListMaker maker(int(state.range(0)), int(state.range(1)));
    maker.moveToThread(&thread);
    // The page's slot is private, reachable by its signature as the controller's signal reaches it.
    QObject::connect(&maker, SIGNAL(listMade(orvel::visible_satellite_list)), &page,
                                    SLOT(onSatsReceived(orvel::visible_satellite_list)));
    QObject::connect(&thread, &QThread::started, &maker, &ListMaker::start);

    for (auto _ : state) {
        Watch watch;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&watch]() { watch.tick(); });
        watch.clock.start();
        ticks.start(50);
        thread.start();
        QEventLoop loop;
        QTimer::singleShot(floodSeconds() * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        QMetaObject::invokeMethod(&maker, &ListMaker::stop, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
        state.SetIterationTime(watch.clock.elapsed() / 1000.0);
        state.counters["lists"] = maker.made;
        state.counters["paints"] = counter.paints;
        state.counters["rss_growth_MiB"] = (watch.highest_kib - watch.first_second_kib) / 1024.0;
        state.counters["longest_gap_ms"] = double(watch.longest_gap_ms);
    }
}
BENCHMARK(BM_SkyFlood)
    ->ArgNames({"sats", "every_ms"})
    ->Args({150000, 1000})
    ->Args({150000, 100})
    ->Args({40, 1000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Named as the program names it: the lists cross threads under this name.
    qRegisterMetaType<orvel::visible_satellite_list>("orvel::visible_satellite_list");

    using orvel::bench::Comparison;
    return orvel::bench::runBenchmarks(
        argc, argv,
        {Comparison::againstReference("sky flood, 150,000 satellites every 100 ms: memory growth / before",
                                      "BM_SkyFlood/sats:150000/every_ms:100", "rss_growth_MiB", "MiB", 1.0,
                                      RSS_GROWTH_BEFORE_MIB),
         Comparison::againstReference("  longest wait of the window thread / before",
                                      "BM_SkyFlood/sats:150000/every_ms:100", "longest_gap_ms", "ms", 1.0,
                                      LONGEST_GAP_BEFORE_MS)});
}

#include "bench_skyflood.moc"

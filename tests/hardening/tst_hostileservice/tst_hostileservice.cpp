// A real controller on its own thread, with the main window and its pages
// and the sky view attached, polled hard against a stand-in service that
// misbehaves in every way it can, and against a peer that speaks broken
// HTTP, while an operator edits settings and reconnects whenever the window
// has dropped the link. Poll ticks are posted to the controller as timer
// events, so that hundreds of them pass in seconds. At the end the link must
// settle on the last answer, release every request, and the process must not
// have grown beyond a generous bound.
#include "Controller.h"
#include "ControllerRig.h"
#include "ConfigData.h"
#include "GnssWidget.h"
#include "InfoWidget.h"
#include "JsonCommunicator.h"
#include "JsonReading.h"
#include "LoopbackBlock.h"
#include "MainWindow.h"
#include "PeakMemory.h"
#include "ServiceProcess.h"
#include "ServiceSim.h"
#include "SettingsWidget.h"
#include "Waiting.h"

#include "HostilePayloads.h"
#include "RawPeer.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QToolBar>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using orvel::sim::Behaviour;
using orvel::sim::ServiceSim;

namespace {

const QString SERVICE = LoopbackBlock::host(120);
const QString BROKEN_PEER = LoopbackBlock::host(121);
const QString NOBODY = LoopbackBlock::host(122); // nothing listens: refused at once

// A service that turns hostile: bombs and endless bodies.
constexpr int HOSTILE_SERVICE = 123;
// What such a service may cost the panel at the most.
constexpr qint64 HOSTILE_PEAK_BYTES = 64 * 1024 * 1024;

const int CYCLES = 400;
// Generous: requests that hang end only at the 5 s time-out, and a loaded
// machine under a sanitizer is slow.
const int SETTLE_MS = 2 * fixture::WAIT_MS;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVEL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORVEL_SANITIZED 1
#endif
#endif

// Far above what the run needs (about 350 MiB at its peak: the largest body
// accepted is 16 MiB, and the stand-in shares the process), far below what a
// gigabyte answer taken in whole would need. A sanitizer's shadow memory, red
// zones and quarantine more than double the peak.
#ifdef ORVEL_SANITIZED
const qint64 PEAK_MEMORY_LIMIT_KB = 2560 * 1024;
#else
const qint64 PEAK_MEMORY_LIMIT_KB = 900 * 1024;
#endif

// What the controller makes of a map that the stand-in sends.
QVariant overTheWire(const QVariant &value)
{
    const QJsonDocument sent = value.type() == QVariant::List
                                   ? QJsonDocument(QJsonArray::fromVariantList(value.toList()))
                                   : QJsonDocument(QJsonObject::fromVariantMap(value.toMap()));
    return orvel::readJsonDocument(sent.toJson(QJsonDocument::Compact)).toVariant();
}

QtMessageHandler testLogger = nullptr;

// The controller logs every configuration key it is sent, megabytes of them
// here; what the log says is not what this test looks at.
void shortenedLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    testLogger(type, context, message.size() > 300 ? message.left(300) + QStringLiteral("...") : message);
}

} // namespace

// What the exchanges lead to, told in the test's thread, whichever thread
// it happened in: a request that reaches a peer, and a reply or time-out
// timer that the controller's communicator releases. The test waits for
// these, not for a time: each in-flight request comes to one of them.
class ExchangeEvents : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void happened();
};

namespace {

// Tells `events` of every child that the watched objects lose; lives in
// their thread, as a child of the first.
class ReleaseWatch : public QObject
{
public:
    ReleaseWatch(const QList<QObject *> &watched, ExchangeEvents *events)
        : QObject(watched.first())
        , m_events(events)
    {
        for (QObject *object : watched)
            object->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildRemoved)
            QMetaObject::invokeMethod(m_events, &ExchangeEvents::happened, Qt::QueuedConnection);
        return false;
    }

private:
    ExchangeEvents *const m_events;
};

} // namespace

// The stand-in and the broken peer on a thread of their own, as a service
// is a program of its own: a busy GUI must not slow its answers down.
class Peers
{
public:
    Peers()
        : m_service(new ServiceSim)
        , m_broken_peer(new RawPeer)
    {
        m_thread.setObjectName(QStringLiteral("service"));
        m_service->moveToThread(&m_thread);
        m_broken_peer->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_service, &QObject::deleteLater);
        QObject::connect(&m_thread, &QThread::finished, m_broken_peer, &QObject::deleteLater);
        m_thread.start();
    }
    ~Peers()
    {
        m_thread.quit();
        m_thread.wait();
    }

    // Runs `work` on the stand-in in its thread and waits for it.
    void service(const std::function<void(ServiceSim &)> &work)
    {
        QMetaObject::invokeMethod(
            m_service, [&]() { work(*m_service); }, Qt::BlockingQueuedConnection);
    }
    int requests(ServiceSim::Endpoint endpoint)
    {
        int count = 0;
        service([&](ServiceSim &sim) { count = sim.requests(endpoint).size(); });
        return count;
    }
    // Requests the stand-in has received and the broken peer has answered.
    int exchanges()
    {
        int count = 0;
        service([&](ServiceSim &sim) { count = sim.requests().size() + m_broken_peer->answered(); });
        return count;
    }
    int brokenAnswers()
    {
        int count = 0;
        service([&](ServiceSim &) { count = m_broken_peer->answered(); });
        return count;
    }
    // Each request that reaches the stand-in or the broken peer.
    void relayArrivals(ExchangeEvents *events)
    {
        service([&](ServiceSim &sim) {
            QObject::connect(&sim, &ServiceSim::requestReceived, events, &ExchangeEvents::happened);
            QObject::connect(m_broken_peer, &RawPeer::requestAnswered, events, &ExchangeEvents::happened);
        });
    }
    bool listen()
    {
        bool ok = false;
        service([&](ServiceSim &sim) {
            ok = LoopbackBlock::listenOn(sim, QHostAddress(SERVICE))
                 && LoopbackBlock::listenOn(*m_broken_peer, QHostAddress(BROKEN_PEER));
        });
        return ok;
    }

private:
    QThread m_thread;
    ServiceSim *const m_service;
    RawPeer *const m_broken_peer;
};

class tst_HostileService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    // Before the cycles, whose giant texts widen the window: a repaint of it
    // would cost more than what is measured here.
    void hostileBodiesCostBoundedMemory_data();
    void hostileBodiesCostBoundedMemory();
    void survivesHostileCycles();
    void settlesOnTheLastGoodAnswer();
    void failureEndsTheLinkAndReleasesEveryRequest();
    void memoryStaysBounded();

private:
    // The controller's signals as the GUI thread sees them.
    bool online() const;
    int linkChanges() const;
    void tick();
    bool pollUntil(const std::function<bool()> &condition);
    void watchExchanges();
    struct InFlight
    {
        int replies = 0;
        int timers = 0;
    };
    InFlight inFlight();
    int pendingRequests();
    void misbehave(int cycle, QRandomGenerator &random);
    void edit(int cycle);

    // The operator's hands on the main window.
    QToolBar *toolbar() const { return m_window->findChild<QToolBar *>(QStringLiteral("toolbar")); }
    QAction *connectAction() const;
    bool linkChecked() const { return connectAction()->isChecked(); }
    void pressConnect();
    void connectTo(const QString &address);
    QString statusText() const { return m_window->statusBar()->currentMessage(); }

    template<typename T>
    T *settingsChild(const char *name) const
    {
        return m_settings->findChild<T *>(QString::fromLatin1(name));
    }

    Peers m_peers;
    ExchangeEvents m_exchanges;
    std::unique_ptr<ControllerRig> m_rig;
    orvel::Controller *m_controller = nullptr;
    std::unique_ptr<orvel::MainWindow> m_window;
    orvel::InfoWidget *m_info = nullptr;
    orvel::SettingsWidget *m_settings = nullptr;
};

void tst_HostileService::initTestCase()
{
    testLogger = qInstallMessageHandler(shortenedLog);
    QStandardPaths::setTestModeEnabled(true);
    QSettings().clear();
    qRegisterMetaType<orvel::StateData>("orvel::StateData");
    qRegisterMetaType<orvel::visible_satellite_list>("orvel::visible_satellite_list");

    m_peers.service([](ServiceSim &sim) {
        sim.setStatusMap(payload::goodStatus(0));
        sim.setConfig(payload::goodConfig(0));
        sim.setSatelliteMaps(payload::goodSatellites(0));
    });
    QVERIFY2(m_peers.listen(), "cannot listen on the stand-ins' addresses");

    // As the program runs it, on its own thread "ctrl".
    m_rig.reset(new ControllerRig);
    m_controller = m_rig->controller();
    watchExchanges();
    m_window.reset(new orvel::MainWindow(m_controller, nullptr));
    m_info = m_window->findChild<orvel::InfoWidget *>();
    m_settings = m_window->findChild<orvel::SettingsWidget *>();
    QVERIFY(m_info && m_settings && connectAction());
    // Never active, so that no editor holds the focus that would keep it
    // from showing what the service sends.
    m_window->setAttribute(Qt::WA_ShowWithoutActivating);
    m_window->show();
    // The sky view open, so that satellites are polled and drawn too.
    QVERIFY(QMetaObject::invokeMethod(m_info, "showGnssWidget"));
    const orvel::GnssWidget *sky = m_info->findChild<orvel::GnssWidget *>();
    QVERIFY(sky && sky->isVisible());

    connectTo(SERVICE);
    QVERIFY2(pollUntil([this]() { return online() && !m_controller->config().isEmpty(); }),
             "the stand-in never answered");
}

void tst_HostileService::cleanupTestCase()
{
    // As the program ends: the window first, then the controller's thread.
    m_window.reset();
    m_rig.reset();
}

bool tst_HostileService::online() const
{
    const QStringList &events = m_rig->recorder().events;
    return events.lastIndexOf(QStringLiteral("connected")) > events.lastIndexOf(QStringLiteral("disconnected"));
}

int tst_HostileService::linkChanges() const
{
    const SignalRecorder &recorder = m_rig->recorder();
    return recorder.count(QStringLiteral("connected")) + recorder.count(QStringLiteral("disconnected"));
}

QAction *tst_HostileService::connectAction() const
{
    for (QAction *action : toolbar()->actions()) {
        if (action->isCheckable())
            return action;
    }
    return nullptr;
}

void tst_HostileService::pressConnect()
{
    QTest::mouseClick(toolbar()->widgetForAction(connectAction()), Qt::LeftButton);
}

// Types the address and connects, disconnecting first if need be.
void tst_HostileService::connectTo(const QString &address)
{
    if (linkChecked())
        pressConnect();
    QLineEdit *edit = toolbar()->findChild<QComboBox *>(QString(), Qt::FindDirectChildrenOnly)->lineEdit();
    edit->clear();
    QTest::keyClicks(edit, address);
    pressConnect();
}

void tst_HostileService::tick()
{
    // The controller's timer event takes no notice of which timer fired.
    QCoreApplication::postEvent(m_controller, new QTimerEvent(0));
}

// Ticks until the condition holds, or SETTLE_MS has passed. After a tick the
// condition is looked at again on each event of an exchange, until the
// requests in flight are over; when the tick sent none, after the next
// event of one pending from before. What the controller reported comes
// first, as it was posted first.
bool tst_HostileService::pollUntil(const std::function<bool()> &condition)
{
    QElapsedTimer clock;
    clock.start();
    const auto remaining = [&clock]() { return int(qMax<qint64>(0, SETTLE_MS - clock.elapsed())); };
    while (!condition()) {
        QSignalSpy exchanged(&m_exchanges, &ExchangeEvents::happened);
        tick();
        InFlight pending = inFlight();
        const bool sent = pending.replies > 0;
        while (!condition() && (pending.replies > 0 || (!sent && pending.timers > 0))) {
            if (exchanged.isEmpty() && !exchanged.wait(remaining()))
                return false;
            exchanged.clear();
            if (!sent)
                break;
            pending = inFlight();
        }
        QCoreApplication::processEvents();
        if (remaining() == 0)
            return condition();
    }
    return true;
}

// The events of every request: its arrival at a peer, and the release of
// its reply and of its time-out timer.
void tst_HostileService::watchExchanges()
{
    m_peers.relayArrivals(&m_exchanges);
    QMetaObject::invokeMethod(
        m_controller,
        [this]() {
        auto *communicator = m_controller->findChild<orvel::JsonCommunicator *>();
        auto *manager = communicator ? communicator->findChild<QNetworkAccessManager *>() : nullptr;
        if (manager)
            new ReleaseWatch({communicator, manager}, &m_exchanges);
        },
        Qt::BlockingQueuedConnection);
}

// Requests the communicator has not ended or released yet: each keeps its
// reply under the network manager and its time-out timer under the
// communicator. Counted in the controller's thread, which owns them, after
// whatever the test posted to it before.
tst_HostileService::InFlight tst_HostileService::inFlight()
{
    InFlight pending;
    QMetaObject::invokeMethod(
        m_controller,
        [this, &pending]() {
        const auto *communicator = m_controller->findChild<orvel::JsonCommunicator *>();
        if (!communicator)
            return;
        pending.replies = communicator->findChildren<QNetworkReply *>().size();
        pending.timers = communicator->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly).size();
        },
        Qt::BlockingQueuedConnection);
    return pending;
}

int tst_HostileService::pendingRequests()
{
    const InFlight pending = inFlight();
    return pending.replies + pending.timers;
}

// One endpoint misbehaves in one of many ways; rare ones that cost seconds
// (hanging past the time-out, a gigabyte) come at fixed cycles.
void tst_HostileService::misbehave(int cycle, QRandomGenerator &random)
{
    const auto pick = [&](ServiceSim::Endpoint endpoint) {
        switch (random.bounded(16)) {
        case 0: return Behaviour::status(500);
        case 1: return Behaviour::status(404);
        case 2: return Behaviour::rawBody("{}");
        case 3: return Behaviour::rawBody("[]");
        case 4: return Behaviour::rawBody("null");
        case 5: return Behaviour::rawBody("<html><body>It works!</body></html>");
        case 6: return Behaviour::rawBody(QByteArray());
        case 7:
            return Behaviour::rawBody(
                payload::truncated(QJsonDocument(QJsonObject::fromVariantMap(payload::goodStatus(cycle))).toJson()));
        case 8: return Behaviour::rawBody(payload::nestedObject(1000 + random.bounded(48)));
        case 9: return Behaviour::rawBody(payload::nestedArray(random.bounded(2) ? 1024 : 100000));
        case 10: return Behaviour::rawBody(payload::repeatedMembers(2000));
        case 11:
            return Behaviour::rawBody(endpoint == ServiceSim::Sats ? payload::hugeArray(20000)
                                                                   : payload::hugeText(256 << 10));
        case 12: return Behaviour::closing();
        case 13: return Behaviour::delayed(random.bounded(200));
        case 14: {
            Behaviour late = Behaviour::rawBody("{\"stratum\":1}", 503);
            late.delayMs = random.bounded(100);
            return late;
        }
        default: return Behaviour::normal();
        }
    };

    for (ServiceSim::Endpoint endpoint :
         {ServiceSim::Status, ServiceSim::ConfigGet, ServiceSim::ConfigPut, ServiceSim::Sats}) {
        // Half of the cycles answer well: the link flaps between good and bad.
        Behaviour behaviour = random.bounded(2) ? Behaviour::normal() : pick(endpoint);
        const int slot = (cycle + int(endpoint) * 7) % 100;
        if (slot == 11)
            behaviour = Behaviour::silent(); // hangs past the time-out
        else if (slot == 37)
            behaviour = Behaviour::delayed(5500); // answers after the time-out
        else if (slot == 53)
            behaviour = Behaviour::sized(Q_INT64_C(1) << 30, true); // a gigabyte, announced
        else if (slot == 71)
            behaviour = Behaviour::sized(Q_INT64_C(1) << 30, false); // a gigabyte, up to the close
        else if (slot == 89 && cycle < 200) {
            behaviour = Behaviour::sized(32 << 20, true); // 32 MiB inflated from a few KiB
            behaviour.deflate = true;
        }
        m_peers.service([&](ServiceSim &sim) { sim.setBehaviour(endpoint, behaviour); });
    }

    // What a well-formed answer holds changes too.
    const int status = random.bounded(4);
    const int config = random.bounded(4);
    const int sats = random.bounded(4);
    m_peers.service([&](ServiceSim &sim) {
        sim.setStatusMap(status == 0   ? payload::wrongTypedStatus(cycle)
                         : status == 1 ? payload::markupStatus(cycle)
                                       : payload::goodStatus(cycle));
        sim.setConfig(config == 0   ? payload::wrongTypedConfig(cycle)
                      : config == 1 ? payload::markupConfig(cycle)
                                    : payload::goodConfig(cycle));
        sim.setSatelliteMaps(sats == 0   ? payload::wrongTypedSatellites(cycle)
                             : sats == 1 ? payload::markupSatellites(cycle)
                                         : payload::goodSatellites(cycle));
    });
}

// What an operator does on the settings page; each edit of a held
// configuration is sent at once.
void tst_HostileService::edit(int cycle)
{
    const auto finish = [](QObject *editor) { QMetaObject::invokeMethod(editor, "editingFinished"); };
    switch (cycle % 9) {
    case 0: {
        auto *limit = settingsChild<QSpinBox>("time_corrector_offset_limit_sec_spinbox");
        limit->setValue(cycle % 600);
        finish(limit);
        break;
    }
    case 1: {
        auto *step = settingsChild<QSpinBox>("time_corrector_correction_step_ms_spinbox");
        step->setValue((cycle * 25) % 500);
        finish(step);
        break;
    }
    case 2: {
        auto *port = settingsChild<QLineEdit>("gnss_port_name_lineedit");
        port->setText(cycle % 2 ? QStringLiteral("<img src=\"/dev/zero\">%1")
                                : QStringLiteral("/dev/ttyUSB%1").arg(cycle));
        finish(port);
        break;
    }
    case 3: {
        auto *servers = settingsChild<QLineEdit>("ntp_servers_lineedit");
        servers->setText(QStringLiteral("ntp%1.example, <b>x</b>, 10.0.0.1:99999, a:b:c, , %1:%2").arg(cycle));
        finish(servers);
        break;
    }
    case 4: settingsChild<QCheckBox>("debug_logging_checkbox")->click(); break;
    case 5: settingsChild<QCheckBox>("time_corrector_adjtimex_tuning_enabled_checkbox")->click(); break;
    case 6: settingsChild<QCheckBox>("disable_gps")->click(); break;
    case 7: {
        auto *rates = settingsChild<QComboBox>("gnss_port_baud_rate_combobox");
        rates->setCurrentIndex(cycle % rates->count());
        break;
    }
    default: {
        // Undo, then redo, whatever the stack holds.
        const QList<QAction *> actions = m_settings->findChildren<QAction *>();
        for (QAction *action : actions) {
            if (action->isEnabled())
                action->trigger();
        }
        break;
    }
    }
}

void tst_HostileService::hostileBodiesCostBoundedMemory_data()
{
    QTest::addColumn<Behaviour>("behaviour");
    QTest::addColumn<bool>("endless");

    QTest::newRow("deflate bomb of a gigabyte") << Behaviour::bomb(Q_INT64_C(1) << 30) << false;
    QTest::newRow("gzip bomb of a gigabyte") << Behaviour::bomb(Q_INT64_C(1) << 30, true) << false;
    QTest::newRow("endless one-byte chunks") << Behaviour::endlessChunks() << true;
    QTest::newRow("endless chunk-size line") << Behaviour::chunkSizeLine(Q_INT64_C(1) << 50) << true;
    QTest::newRow("endless status line") << Behaviour::endlessStatus() << true;
    QTest::newRow("endless header line") << Behaviour::endlessHeader() << true;
    QTest::newRow("100000 header fields") << Behaviour::headerLines(100000) << false;
    QTest::newRow("300 cookies an answer") << Behaviour::cookies(300) << false;
}

// The status answer of a service in a process of its own turns hostile while
// the configuration stays good, so that the link comes up and the window
// drops it on the status failure. The panel then reaches the good service at
// once: an endless answer has not held up its network thread, and the
// transfer ended with the request that it failed.
void tst_HostileService::hostileBodiesCostBoundedMemory()
{
    QFETCH(Behaviour, behaviour);
    QFETCH(bool, endless);

    ServiceProcess hostile;
    QVERIFY2(hostile.start(LoopbackBlock::address(HOSTILE_SERVICE)), qPrintable(hostile.errorString()));
    QVERIFY(hostile.setConfig(payload::goodConfig(0)));
    QVERIFY(hostile.setBehaviour(ServiceSim::Status, behaviour));
    const PeakMemory peak;

    // The link to the good service ends first, so that its end is not taken for the hostile one's.
    if (linkChecked())
        pressConnect();
    QTRY_VERIFY_WITH_TIMEOUT(!online(), SETTLE_MS);
    connectTo(LoopbackBlock::host(HOSTILE_SERVICE));
    // A late answer of the hostile session may still bring the status bar's
    // "Connection established." after the drop; the drop is what counts.
    QVERIFY2(pollUntil([this]() { return !linkChecked(); }), "the window kept the link");
    QVERIFY(!hostile.requests(ServiceSim::Status).isEmpty());
    if (endless) {
        // A status answer that fails at once may fail again on the next tick
        // before the link is up; each transfer stops, none goes on.
        QTRY_VERIFY_WITH_TIMEOUT(hostile.abandonedAnswers() >= 1, SETTLE_MS);
        // Connections kept for the next request are no transfer: closed
        // here, so that only a transfer that goes on stays open.
        QTRY_VERIFY_WITH_TIMEOUT(hostile.closeIdleConnections() && hostile.openConnections() == 0, SETTLE_MS);
    }
    QVERIFY2(peak.growth() < HOSTILE_PEAK_BYTES,
             qPrintable(QStringLiteral("peak grew by %1 bytes").arg(peak.growth())));

    const QVariantMap config = overTheWire(payload::goodConfig(CYCLES)).toMap();
    m_peers.service([](ServiceSim &sim) {
        sim.resetBehaviours();
        sim.setConfig(payload::goodConfig(CYCLES));
    });
    connectTo(SERVICE);
    const auto reached = [&]() {
        // A request of the hostile session that fails late drops the link once more.
        if (!linkChecked())
            pressConnect();
        return online() && m_controller->config() == config;
    };
    QVERIFY2(pollUntil(reached), "the good service was never reached");
}

void tst_HostileService::survivesHostileCycles()
{
    QElapsedTimer clock;
    clock.start();
    QRandomGenerator random(13); // the same run every time
    int idle = 0;
    for (int cycle = 0; cycle < CYCLES; ++cycle) {
        misbehave(cycle, random);

        // The window drops the link on every failure; the operator connects
        // again, now and then goes elsewhere and comes back, and looks at
        // both pages.
        const int phase = cycle % 50;
        if (phase == 20)
            connectTo(BROKEN_PEER);
        else if (phase == 26)
            connectTo(NOBODY);
        else if (phase == 28 && linkChecked())
            pressConnect();
        else if (phase == 0 || phase == 29)
            connectTo(SERVICE);
        else if (!linkChecked())
            pressConnect();
        if (cycle % 10 == 0)
            m_window->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(cycle / 10 % 2);

        QSignalSpy exchanged(&m_exchanges, &ExchangeEvents::happened);
        tick();
        if (cycle % 3 == 0)
            edit(cycle);
        // Paced by the exchanges, so that every cycle reaches a peer: until a
        // request arrives at one or a request ends. Without a request in
        // flight (no address, or nothing sent) nothing would come.
        if (inFlight().replies == 0)
            ++idle;
        else
            QVERIFY2(!exchanged.isEmpty() || exchanged.wait(SETTLE_MS), "no exchange arrived or ended");
    }
    const int broken = m_peers.brokenAnswers();
    qInfo("%d cycles (%d without a request in flight) in %lld ms: %d requests to the stand-in, %d to the broken "
          "peer, %d changes of the link",
          CYCLES, idle, clock.elapsed(), m_peers.exchanges() - broken, broken, linkChanges());
    QVERIFY2(linkChanges() > 20, "the link never flapped: the misbehaviour did not reach the controller");
    QVERIFY(broken > 0);
}

void tst_HostileService::settlesOnTheLastGoodAnswer()
{
    const QVariantMap status = payload::goodStatus(CYCLES);
    const QVariantMap config = payload::goodConfig(CYCLES);
    const QVariantList sats = payload::goodSatellites(CYCLES);
    m_peers.service([&](ServiceSim &sim) {
        sim.resetBehaviours();
        // Late sends of earlier edits are answered with the final
        // configuration and do not replace it.
        sim.setBehaviour(ServiceSim::ConfigPut,
                         Behaviour::rawBody(QJsonDocument(QJsonObject::fromVariantMap(config)).toJson()));
        sim.setStatusMap(status);
        sim.setConfig(config);
        sim.setSatelliteMaps(sats);
    });
    connectTo(SERVICE);

    const orvel::StateData expected_state = orvel::StateData::fromVM(overTheWire(status).toMap());
    const QVariantMap expected_config = overTheWire(config).toMap();
    orvel::visible_satellite_list expected_sats;
    for (const QVariant &sat : overTheWire(sats).toList())
        expected_sats << orvel::visible_satellite::fromVariantMap(sat.toMap());

    const auto settled = [&]() {
        // A request of an earlier cycle that fails late drops the link once more.
        if (!linkChecked())
            pressConnect();
        const QList<orvel::visible_satellite_list> &lists = m_rig->recorder().sats;
        return online() && m_controller->state() == expected_state && m_controller->config() == expected_config
               && !lists.isEmpty() && lists.last() == expected_sats;
    };
    QVERIFY2(pollUntil(settled), "the snapshots never matched the service's answers");
    // Still so after more answers of the same.
    const int lists = m_rig->recorder().sats.size();
    QVERIFY(pollUntil([&]() { return m_rig->recorder().sats.size() >= lists + 2; }));
    QVERIFY(settled());

    // The window and its pages show the last answers.
    QCOMPARE(statusText(), QStringLiteral("Connection established."));
    QTRY_COMPARE_WITH_TIMEOUT(m_info->findChild<QLabel *>(QStringLiteral("version_value"))->text(),
                              expected_state.version(), SETTLE_MS);
    QVERIFY(m_info->isEnabled());
    QVERIFY(m_settings->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(settingsChild<QLineEdit>("gnss_port_name_lineedit")->text(),
                              expected_config.value(orvel::config::GNSS_SERIAL_PORT_NAME).toString(), SETTLE_MS);
    QCOMPARE(settingsChild<QSpinBox>("time_corrector_offset_limit_sec_spinbox")->value(),
             expected_config.value(orvel::config::OFFSET_LIMIT_MS).toInt() / 1000);
}

void tst_HostileService::failureEndsTheLinkAndReleasesEveryRequest()
{
    // The configuration request fails while the status request hangs and
    // the satellites come slowly: the window drops the link with requests
    // still in flight.
    m_peers.service([](ServiceSim &sim) {
        sim.setBehaviour(ServiceSim::Status, Behaviour::silent());
        sim.setBehaviour(ServiceSim::ConfigGet, Behaviour::rawBody("{\"offset limit\":", 500));
        sim.setBehaviour(ServiceSim::Sats, Behaviour::delayed(3000));
    });
    QVERIFY2(pollUntil([this]() { return !linkChecked(); }), "the window kept the link");
    QCOMPARE(statusText(), QStringLiteral("The peer disconnected."));
    QVERIFY(!online());

    QVERIFY2(pollUntil([this]() { return pendingRequests() == 0; }), "a request was never released");
    QCOMPARE(m_controller->state(), orvel::StateData());
    QVERIFY(m_controller->config().isEmpty());
    QVERIFY(!m_info->isEnabled());
    QVERIFY(!m_settings->isEnabled());
    QVERIFY(settingsChild<QLineEdit>("gnss_port_name_lineedit")->text().isEmpty());

    // Without an address the ticks ask for nothing.
    for (int i = 0; i < 3; ++i) {
        tick();
        QCOMPARE(pendingRequests(), 0);
    }
}

void tst_HostileService::memoryStaysBounded()
{
    const qint64 peak = PeakMemory::peak() / 1024;
    QVERIFY(peak > 0);
    qInfo("peak resident memory: %lld KiB", peak);
    QVERIFY2(peak < PEAK_MEMORY_LIMIT_KB, qPrintable(QStringLiteral("peak %1 KiB").arg(peak)));
}

QTEST_MAIN(tst_HostileService)

#include "tst_hostileservice.moc"

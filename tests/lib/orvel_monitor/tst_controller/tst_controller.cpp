// The controller's polling and link state against the stand-in service.
#include "Controller.h"
#include "ControllerRig.h"
#include "LoopbackBlock.h"
#include "MessageLog.h"
#include "ServiceFixture.h"

#include "ConfigData.h"

#include <QtTest>

#include <atomic>

using orvel::Controller;
using orvel::StateData;
using orvel::sim::Behaviour;
using orvel::sim::HttpRequest;
using orvel::sim::ServiceSim;
using namespace fixture;

namespace {

const QString SERVICE = LoopbackBlock::host(30);
const QString OTHER_SERVICE = LoopbackBlock::host(31);
// Read as octal, "037" would be 31.
const QString ZERO_PADDED_SERVICE = LoopbackBlock::host(37);

// Every group of a dotted address with three digits: "127.005.012.037".
QString zeroPadded(const QString &address)
{
    QStringList groups = address.split(QLatin1Char('.'));
    for (QString &group : groups)
        group = group.rightJustified(3, QLatin1Char('0'));
    return groups.join(QLatin1Char('.'));
}

QStringList methodsAndPaths(const QList<HttpRequest> &requests)
{
    QStringList lines;
    for (const HttpRequest &request : requests)
        lines << QString::fromLatin1(request.method + ' ' + request.path);
    return lines;
}

StateData servedState(const ServiceSim &service)
{
    return StateData::fromVM(service.statusMap());
}

} // namespace

// Reads the controller's snapshots from inside its own signals, in its thread.
class DirectReader : public QObject
{
    Q_OBJECT

public:
    explicit DirectReader(Controller *controller)
        : m_controller(controller)
    {
        connect(controller, SIGNAL(stateChanged(orvel::StateData,orvel::StateData)),
                this, SLOT(onStateChanged(orvel::StateData,orvel::StateData)), Qt::DirectConnection);
        connect(controller, SIGNAL(configChanged(QVariantMap,QVariantMap)),
                this, SLOT(onConfigChanged(QVariantMap,QVariantMap)), Qt::DirectConnection);
    }

    std::atomic<int> reads{0};
    std::atomic<int> mismatches{0};

private Q_SLOTS:
    void onStateChanged(const orvel::StateData &current, const orvel::StateData &)
    {
        if (m_controller->state() != current)
            ++mismatches;
        ++reads;
    }
    void onConfigChanged(const QVariantMap &current, const QVariantMap &)
    {
        if (m_controller->config() != current)
            ++mismatches;
        ++reads;
    }

private:
    Controller *const m_controller;
};

class tst_Controller : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void idleWithoutAddress();
    void pollsEachEndpointInOrder();
    void requestAddress_data();
    void requestAddress();
    void emissionOrder_data();
    void emissionOrder();
    void steadyPolling();
    void badAnswersTurnOffline_data();
    void badAnswersTurnOffline();
    void satelliteAnswers_data();
    void satelliteAnswers();
    void disconnectedOnlyAfterOnline();
    void disconnectFromService();
    void readersInOtherThreads();
};

void tst_Controller::idleWithoutAddress()
{
    ServiceSim service;
    QVERIFY2(startService(service, SERVICE), qPrintable(service.errorString()));
    ControllerRig rig;
    rig.setNeedSats(true);

    QVERIFY(rig.waitForTicks(3));
    QVERIFY(rig.issuedRequests().isEmpty());
    QVERIFY(service.requests().isEmpty());
    QVERIFY(rig.recorder().events.isEmpty());
}

void tst_Controller::pollsEachEndpointInOrder()
{
    ServiceSim service;
    QVERIFY2(startService(service, SERVICE), qPrintable(service.errorString()));
    ControllerRig rig;
    rig.setNeedSats(true);
    rig.controller()->connectToService(SERVICE);

    // Issued in this order; over three connections they may arrive in another.
    const QStringList firstTick{"GET /api/status", "GET /api/config", "GET /api/sats"};
    QTRY_VERIFY_WITH_TIMEOUT(rig.issuedRequests().size() >= 3, WAIT_MS);
    QCOMPARE(rig.issuedRequests().mid(0, 3), firstTick);
    QTRY_VERIFY_WITH_TIMEOUT(service.requests().size() >= 3, WAIT_MS);
    const QList<HttpRequest> first = service.requests().mid(0, 3);
    QStringList arrived = methodsAndPaths(first);
    arrived.sort();
    QCOMPARE(arrived, QStringList({"GET /api/config", "GET /api/sats", "GET /api/status"}));
    for (const HttpRequest &request : first) {
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.header("Host"), (SERVICE + QStringLiteral(":10164")).toLatin1());
        QVERIFY(request.body.isEmpty());
    }

    // Once no longer wanted, the satellites are no longer asked for.
    rig.setNeedSats(false);
    QVERIFY(rig.waitForTicks(2));
    const int sats = rig.issuedRequests().count("GET /api/sats");
    const int status = rig.issuedRequests().count("GET /api/status");
    QVERIFY(rig.waitForTicks(2));
    QTRY_VERIFY_WITH_TIMEOUT(rig.issuedRequests().count("GET /api/status") > status, WAIT_MS);
    QCOMPARE(rig.issuedRequests().count("GET /api/sats"), sats);
}

void tst_Controller::requestAddress_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("listening");
    QTest::addColumn<bool>("reached");

    QTest::newRow("dotted") << OTHER_SERVICE << OTHER_SERVICE << true;
    QTest::newRow("zero-padded groups are decimal") << zeroPadded(ZERO_PADDED_SERVICE) << ZERO_PADDED_SERVICE << true;
    QTest::newRow("path in the host") << OTHER_SERVICE + QStringLiteral("/api/sats?") << OTHER_SERVICE << false;
    QTest::newRow("port in the host") << OTHER_SERVICE + QStringLiteral(":10164") << OTHER_SERVICE << false;
    QTest::newRow("user in the host") << QStringLiteral("user@") + OTHER_SERVICE << OTHER_SERVICE << false;
}

void tst_Controller::requestAddress()
{
    QFETCH(QString, typed);
    QFETCH(QString, listening);
    QFETCH(bool, reached);

    ServiceSim service;
    QVERIFY2(startService(service, listening), qPrintable(service.errorString()));
    MessageLog log;
    ControllerRig rig;
    rig.controller()->connectToService(typed);

    if (reached) {
        QTRY_VERIFY_WITH_TIMEOUT(!service.requests(ServiceSim::Status).isEmpty(), WAIT_MS);
        const HttpRequest request = service.requests(ServiceSim::Status).first();
        QCOMPARE(request.path, QByteArray("/api/status"));
        QCOMPARE(request.header("Host"), (listening + QStringLiteral(":10164")).toLatin1());
        QTRY_COMPARE_WITH_TIMEOUT(rig.recorder().count("connected"), 1, WAIT_MS);
    } else {
        // The configuration request fails, naming the text as typed.
        const QString failed = MessageLog::streamed(
            QStringLiteral("There was error during requesting configuration of the service at %1. "
                           "The connection will be closed.").arg(typed));
        QTRY_VERIFY_WITH_TIMEOUT(log.warnings().contains(failed), WAIT_MS);
        QVERIFY(rig.waitForTicks(1));
        QVERIFY(service.requests().isEmpty());
        QVERIFY(rig.recorder().events.isEmpty());
    }
}

void tst_Controller::emissionOrder_data()
{
    QTest::addColumn<QList<int>>("failing");
    QTest::addColumn<bool>("needSats");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("status") << QList<int>{ServiceSim::ConfigGet} << false
                            << QStringList{"connected", "state"};
    QTest::newRow("configuration") << QList<int>{ServiceSim::Status} << false
                                   << QStringList{"config", "connected"};
    QTest::newRow("satellites") << QList<int>{ServiceSim::Status, ServiceSim::ConfigGet} << true
                                << QStringList{"connected", "sats"};
}

// Only one endpoint answers, so its emissions come first.
void tst_Controller::emissionOrder()
{
    QFETCH(QList<int>, failing);
    QFETCH(bool, needSats);
    QFETCH(QStringList, expected);

    ServiceSim service;
    QVERIFY2(startService(service, SERVICE), qPrintable(service.errorString()));
    for (int endpoint : failing)
        service.setBehaviour(ServiceSim::Endpoint(endpoint), Behaviour::status(500));
    ControllerRig rig;
    SignalRecorder &recorder = rig.recorder();
    rig.setNeedSats(needSats);
    rig.controller()->connectToService(SERVICE);

    QTRY_VERIFY_WITH_TIMEOUT(recorder.events.size() >= 2, WAIT_MS);
    QCOMPARE(recorder.events.mid(0, 2), expected);
    if (!recorder.states.isEmpty()) {
        QCOMPARE(recorder.states.first().first, servedState(service));
        QCOMPARE(recorder.states.first().second, StateData());
    }
    if (!recorder.configs.isEmpty()) {
        QCOMPARE(recorder.configs.first().first, sampleConfig());
        QCOMPARE(recorder.configs.first().second, QVariantMap());
    }
    if (!recorder.sats.isEmpty())
        QCOMPARE(recorder.sats.first(), sampleSatellites());
}

void tst_Controller::steadyPolling()
{
    ServiceSim service;
    QVERIFY2(startService(service, SERVICE), qPrintable(service.errorString()));
    MessageLog log;
    ControllerRig rig;
    SignalRecorder &recorder = rig.recorder();
    rig.controller()->connectToService(SERVICE);

    // Every status answer is reported, equal ones too; an equal
    // configuration is not.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.count("state") >= 3 && recorder.count("config") == 1, WAIT_MS);
    QCOMPARE(recorder.count("connected"), 1);
    QCOMPARE(recorder.count("disconnected"), 0);
    QCOMPARE(recorder.states.at(2).first, recorder.states.at(2).second);
    QCOMPARE(rig.controller()->state(), servedState(service));
    QCOMPARE(rig.controller()->config(), sampleConfig());

    const QString firstChange = MessageLog::streamed(
        QStringLiteral("The following configuration parameters of the service at %1 have been changed:"
                       "\n\tcorrection step ms: '' -> '25'"
                       "\n\tdebug logging: '' -> 'false'"
                       "\n\tgps serial port: '' -> '/dev/ttyS0'"
                       "\n\toffset limit: '' -> '120000'").arg(SERVICE));
    QCOMPARE(log.infos().count(firstChange), 1);

    // A key dropped by the service is a change without a line of its own.
    QVariantMap reduced = sampleConfig();
    reduced.remove(orvel::config::DEBUG_LOGGING);
    service.setConfig(reduced);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count("config"), 2, WAIT_MS);
    QCOMPARE(recorder.configs.at(1).first, reduced);
    QCOMPARE(recorder.configs.at(1).second, sampleConfig());
    QVERIFY(log.infos().contains(MessageLog::streamed(
        QStringLiteral("The following configuration parameters of the service at %1 have been changed:\n\t")
            .arg(SERVICE))));
    QCOMPARE(rig.controller()->config(), reduced);
}

void tst_Controller::badAnswersTurnOffline_data()
{
    QTest::addColumn<int>("endpoint");
    QTest::addColumn<Behaviour>("behaviour");
    QTest::addColumn<QString>("warning");

    const QString noConfig = QStringLiteral(
        "The service at %1 did not send actual config as response for config request.").arg(SERVICE);
    const QString failed = QStringLiteral(
        "There was error during requesting configuration of the service at %1. "
        "The connection will be closed.").arg(SERVICE);

    QTest::newRow("status: empty object") << int(ServiceSim::Status) << Behaviour::rawBody("{}") << QString();
    QTest::newRow("status: array") << int(ServiceSim::Status) << Behaviour::rawBody("[{\"stratum\": 1}]") << QString();
    QTest::newRow("status: no JSON") << int(ServiceSim::Status) << Behaviour::rawBody("stratum=1") << QString();
    QTest::newRow("status: error") << int(ServiceSim::Status) << Behaviour::status(500) << QString();
    QTest::newRow("config: empty object") << int(ServiceSim::ConfigGet) << Behaviour::rawBody("{}") << noConfig;
    QTest::newRow("config: array") << int(ServiceSim::ConfigGet) << Behaviour::rawBody("[{\"servers\": []}]") << noConfig;
    QTest::newRow("config: no JSON") << int(ServiceSim::ConfigGet) << Behaviour::rawBody("servers=") << noConfig;
    QTest::newRow("config: error") << int(ServiceSim::ConfigGet) << Behaviour::status(500) << failed;
}

void tst_Controller::badAnswersTurnOffline()
{
    QFETCH(int, endpoint);
    QFETCH(Behaviour, behaviour);
    QFETCH(QString, warning);

    ServiceSim service;
    QVERIFY2(startService(service, SERVICE), qPrintable(service.errorString()));
    MessageLog log;
    ControllerRig rig;
    SignalRecorder &recorder = rig.recorder();
    QVERIFY(rig.connectTo(SERVICE));
    const StateData state = rig.controller()->state();

    service.setBehaviour(ServiceSim::Endpoint(endpoint), behaviour);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count("disconnected"), 1, WAIT_MS);
    if (!warning.isEmpty())
        QVERIFY(log.warnings().contains(MessageLog::streamed(warning)));
    // The snapshots stay as they were.
    QCOMPARE(rig.controller()->state(), state);
    QCOMPARE(rig.controller()->config(), sampleConfig());
    QCOMPARE(recorder.count("config"), 1);
}

void tst_Controller::satelliteAnswers_data()
{
    QTest::addColumn<Behaviour>("behaviour");
    QTest::addColumn<bool>("read");
    QTest::addColumn<orvel::visible_satellite_list>("expected");

    QTest::newRow("list") << Behaviour::normal() << true << sampleSatellites();
    QTest::newRow("empty array") << Behaviour::rawBody("[]") << true << orvel::visible_satellite_list();
    QTest::newRow("object") << Behaviour::rawBody("{\"gps\": 5}") << true << orvel::visible_satellite_list();
    QTest::newRow("no JSON") << Behaviour::rawBody("gps=5") << false << orvel::visible_satellite_list();
    QTest::newRow("error") << Behaviour::status(500) << false << orvel::visible_satellite_list();
}

// Status and configuration fail, so only the satellites can change the link.
void tst_Controller::satelliteAnswers()
{
    QFETCH(Behaviour, behaviour);
    QFETCH(bool, read);
    QFETCH(orvel::visible_satellite_list, expected);

    ServiceSim service;
    QVERIFY2(startService(service, SERVICE), qPrintable(service.errorString()));
    failPolls(service);
    service.setBehaviour(ServiceSim::Sats, behaviour);
    ControllerRig rig;
    SignalRecorder &recorder = rig.recorder();
    rig.setNeedSats(true);
    rig.controller()->connectToService(SERVICE);

    // The second request goes out only once the first has been answered.
    QTRY_VERIFY_WITH_TIMEOUT(service.requests(ServiceSim::Sats).size() >= 2, WAIT_MS);
    if (read) {
        QTRY_VERIFY_WITH_TIMEOUT(recorder.events.size() >= 2, WAIT_MS);
        QCOMPARE(recorder.events.mid(0, 2), QStringList({"connected", "sats"}));
        QCOMPARE(recorder.sats.first(), expected);
    } else {
        QVERIFY(recorder.events.isEmpty());
    }
}

void tst_Controller::disconnectedOnlyAfterOnline()
{
    ServiceSim service;
    QVERIFY2(startService(service, SERVICE), qPrintable(service.errorString()));
    failPolls(service);
    ControllerRig rig;
    SignalRecorder &recorder = rig.recorder();
    rig.controller()->connectToService(SERVICE);

    // Never answered: offline without a word, polling on.
    QTRY_VERIFY_WITH_TIMEOUT(service.requests(ServiceSim::Status).size() >= 3, WAIT_MS);
    QVERIFY(recorder.events.isEmpty());

    service.resetBehaviours();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count("connected"), 1, WAIT_MS);

    // Failing on and on: one change, one signal.
    failPolls(service);
    const int polled = service.requests(ServiceSim::Status).size();
    QTRY_VERIFY_WITH_TIMEOUT(service.requests(ServiceSim::Status).size() >= polled + 3, WAIT_MS);
    QCOMPARE(recorder.count("disconnected"), 1);
    QCOMPARE(recorder.events.last(), QStringLiteral("disconnected"));
}

void tst_Controller::disconnectFromService()
{
    ServiceSim service;
    QVERIFY2(startService(service, SERVICE), qPrintable(service.errorString()));
    MessageLog log;
    ControllerRig rig;
    SignalRecorder &recorder = rig.recorder();
    rig.setNeedSats(true);
    rig.controller()->connectToService(SERVICE);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.count("state") >= 1 && recorder.count("config") == 1
                                 && recorder.count("sats") >= 1, WAIT_MS);

    rig.controller()->disconnectFromService();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count("disconnected"), 1, WAIT_MS);
    QVERIFY(log.infos().contains(
        MessageLog::streamed(QStringLiteral("Disconnected from ORVEL Service (JSON) %1.").arg(SERVICE))));
    QCOMPARE(rig.controller()->config(), QVariantMap());
    QCOMPARE(rig.controller()->state(), StateData());

    // Polling stops; the satellite list is not emptied (no report of it).
    QVERIFY(rig.waitForTicks(1));
    const int requests = service.requests().size();
    QVERIFY(rig.waitForTicks(2));
    QCOMPARE(service.requests().size(), requests);
    QCOMPARE(recorder.after("disconnected"), QStringList());

    // Again, with no address: logged, nothing emitted.
    rig.controller()->disconnectFromService();
    QTRY_VERIFY_WITH_TIMEOUT(log.infos().contains(MessageLog::streamed("Disconnected from ORVEL Service (JSON) .")),
                             WAIT_MS);
    QVERIFY(rig.waitForTicks(1));
    QCOMPARE(recorder.count("disconnected"), 1);
    QCOMPARE(recorder.after("disconnected"), QStringList());

    // Back again, then an empty address: offline, the configuration kept.
    rig.controller()->connectToService(SERVICE);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.count("connected") == 2 && recorder.count("config") == 2, WAIT_MS);
    rig.controller()->connectToService(QString());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count("disconnected"), 2, WAIT_MS);
    QVERIFY(rig.waitForTicks(2));
    QCOMPARE(recorder.after("disconnected"), QStringList());
    QCOMPARE(rig.controller()->config(), sampleConfig());
}

// config() and state() from a slot called inside the controller's signals
// and from a third thread while polling runs: neither may block or tear.
void tst_Controller::readersInOtherThreads()
{
    ServiceSim service;
    QVERIFY2(startService(service, SERVICE), qPrintable(service.errorString()));
    ControllerRig rig;
    Controller *controller = rig.controller();
    DirectReader direct(controller);

    const StateData served = servedState(service);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    QScopedPointer<QThread> reader(QThread::create([&]() {
        while (!stop.load()) {
            const StateData state = controller->state();
            const QVariantMap config = controller->config();
            if (!(state == StateData() || state == served) || !(config.isEmpty() || config == sampleConfig()))
                ++torn;
            ++reads;
            QThread::yieldCurrentThread();
        }
    }));
    reader->start();

    rig.setNeedSats(true);
    controller->connectToService(SERVICE);
    QTRY_VERIFY_WITH_TIMEOUT(rig.recorder().count("state") >= 3 && rig.recorder().count("sats") >= 2, WAIT_MS);
    stop.store(true);
    QVERIFY(reader->wait(WAIT_MS));

    QVERIFY(direct.reads.load() >= 4);
    QCOMPARE(direct.mismatches.load(), 0);
    QVERIFY(reads.load() > 0);
    QCOMPARE(torn.load(), 0);
}

QTEST_GUILESS_MAIN(tst_Controller)

#include "tst_controller.moc"

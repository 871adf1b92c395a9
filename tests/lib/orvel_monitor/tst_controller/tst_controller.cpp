// The controller's polling and link state against the stand-in service.
#include "Controller.h"
#include "ControllerSession.h"
#include "LoopbackBlock.h"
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

// The two test addresses are distinct: requestAddress listens on OTHER_SERVICE, and the other
// tests connect to SERVICE.
const QString SERVICE = LoopbackBlock::host(30);
const QString OTHER_SERVICE = LoopbackBlock::host(31);
// Read as octal, "037" would be 31.
const QString ZERO_PADDED_SERVICE = LoopbackBlock::host(37);

// Every group of a dotted address with three digits: "127.005.012.037".
QString zeroPadded(const QString &address)
{
    // Splits on dots and pads each group on the left to three characters. rightJustified never
    // truncates, so a group such as "127" that already has three digits stays as it is.
    QStringList groups = address.split(QLatin1Char('.'));
    for (QString &group : groups)
        group = group.rightJustified(3, QLatin1Char('0'));
    return groups.join(QLatin1Char('.'));
}

// Gives each request as "METHOD path", for example "GET /api/status". This is the form
// rig.issuedRequests() lists, so requests the controller issued and requests the service received
// can be compared as string lists.
QStringList methodsAndPaths(const QList<HttpRequest> &requests)
{
    QStringList lines;
    for (const HttpRequest &request : requests)
        lines << QString::fromLatin1(request.method + ' ' + request.path);
    return lines;
}

// Reads the status the service hands out back into a StateData, so it can be compared directly
// with the controller's state() and the recorded snapshots.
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
    // The direct connection runs the slots inside the emission, in the emitting thread. A slot can
    // therefore check whether the getter already returns the value the signal carries. The
    // old-style macros need these exact signatures.
    explicit DirectReader(Controller *controller)
        : m_controller(controller)
    {
        connect(controller, SIGNAL(stateChanged(orvel::StateData,orvel::StateData)), this,
                                   SLOT(onStateChanged(orvel::StateData,orvel::StateData)), Qt::DirectConnection);
        connect(controller, SIGNAL(configChanged(QVariantMap,QVariantMap)), this,
                                   SLOT(onConfigChanged(QVariantMap,QVariantMap)), Qt::DirectConnection);
    }

    // These are atomic because the slots increment them in the controller's thread while the test
    // thread reads them afterwards.
    std::atomic<int> reads{0};
    std::atomic<int> mismatches{0};

private Q_SLOTS:
    // Counts a mismatch whenever state(), read during the emission, differs from the emitted
    // current value. The previous value is not needed.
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
    // Set once and not owned. In readersInOtherThreads this reader is declared after the session,
    // so it is destroyed before the controller.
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

// Wanting satellites is not enough to start polling: without connectToService, three ticks pass
// with no request issued or received and no signal recorded.
void tst_Controller::idleWithoutAddress()
{
    ControllerSession session;
    QVERIFY2(startService(session.service, SERVICE), qPrintable(session.service.errorString()));
    session.rig.setNeedSats(true);

    QVERIFY(session.rig.waitForTicks(3));
    QVERIFY(session.rig.issuedRequests().isEmpty());
    QVERIFY(session.service.requests().isEmpty());
    QVERIFY(session.recorder.events.isEmpty());
}

// Checks the first tick's three requests, their headers, and that turning off the satellite need
// stops only the satellite requests.
void tst_Controller::pollsEachEndpointInOrder()
{
    ControllerSession session;
    QVERIFY2(startService(session.service, SERVICE), qPrintable(session.service.errorString()));
    session.rig.setNeedSats(true);
    session.controller->connectToService(SERVICE);

    // Issued in this order; over three connections they may arrive in another.
    const QStringList firstTick{"GET /api/status", "GET /api/config", "GET /api/sats"};
    QTRY_VERIFY_WITH_TIMEOUT(session.rig.issuedRequests().size() >= 3, WAIT_MS);
    QCOMPARE(session.rig.issuedRequests().mid(0, 3), firstTick);
    QTRY_VERIFY_WITH_TIMEOUT(session.service.requests().size() >= 3, WAIT_MS);
    const QList<HttpRequest> first = session.service.requests().mid(0, 3);
    QStringList arrived = methodsAndPaths(first);
    // Arrival order across separate connections is not fixed, so the received requests are sorted
    // before they are compared.
    arrived.sort();
    QCOMPARE(arrived, QStringList({"GET /api/config", "GET /api/sats", "GET /api/status"}));
    for (const HttpRequest &request : first) {
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // The Host header carries the port that startService listens on, 10164.
        QCOMPARE(request.header("Host"), (SERVICE + QStringLiteral(":10164")).toLatin1());
        QVERIFY(request.body.isEmpty());
    }

    // Once no longer wanted, the satellites are no longer asked for.
    session.rig.setNeedSats(false);
    // Two ticks pass before the baseline counts are taken, so a satellite request issued just
    // before the switch is already counted.
    QVERIFY(session.rig.waitForTicks(2));
    const int sats = session.rig.issuedRequests().count("GET /api/sats");
    const int status = session.rig.issuedRequests().count("GET /api/status");
    // A rising status count after two more ticks shows polling went on while the satellite count
    // stayed fixed.
    QVERIFY(session.rig.waitForTicks(2));
    QTRY_VERIFY_WITH_TIMEOUT(session.rig.issuedRequests().count("GET /api/status") > status, WAIT_MS);
    QCOMPARE(session.rig.issuedRequests().count("GET /api/sats"), sats);
}

// A row is reached only when the typed text is a bare host. Text with a path, port or user part
// must never produce a request.
void tst_Controller::requestAddress_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("listening");
    QTest::addColumn<bool>("reached");

    QTest::newRow("dotted") << OTHER_SERVICE << OTHER_SERVICE << true;
    // The padded form must reach the service listening on the unpadded address, so each group is
    // read as decimal.
    QTest::newRow("zero-padded groups are decimal") << zeroPadded(ZERO_PADDED_SERVICE) << ZERO_PADDED_SERVICE << true;
    QTest::newRow("path in the host") << OTHER_SERVICE + QStringLiteral("/api/sats?") << OTHER_SERVICE << false;
    QTest::newRow("port in the host") << OTHER_SERVICE + QStringLiteral(":10164") << OTHER_SERVICE << false;
    QTest::newRow("user in the host") << QStringLiteral("user@") + OTHER_SERVICE << OTHER_SERVICE << false;
}

// A reached row gets exactly one "connected" signal. An unreached row ends with a configuration
// warning and stays silent.
void tst_Controller::requestAddress()
{
    QFETCH(QString, typed);
    QFETCH(QString, listening);
    QFETCH(bool, reached);

    ControllerSession session;
    QVERIFY2(startService(session.service, listening), qPrintable(session.service.errorString()));
    session.controller->connectToService(typed);

    if (reached) {
        QTRY_VERIFY_WITH_TIMEOUT(!session.service.requests(ServiceSim::Status).isEmpty(), WAIT_MS);
        const HttpRequest request = session.service.requests(ServiceSim::Status).first();
        QCOMPARE(request.path, QByteArray("/api/status"));
        // The Host header holds the listening address, not the typed one. For the zero-padded row
        // that means the groups arrive unpadded.
        QCOMPARE(request.header("Host"), (listening + QStringLiteral(":10164")).toLatin1());
        QTRY_COMPARE_WITH_TIMEOUT(session.recorder.count("connected"), 1, WAIT_MS);
    } else {
        // The configuration request fails, naming the text as typed.
        const QString failed = MessageLog::streamed(
            QStringLiteral("There was error during requesting configuration of the service at %1. "
                           "The connection will be closed.")
                .arg(typed));
        QTRY_VERIFY_WITH_TIMEOUT(session.log.warnings().contains(failed), WAIT_MS);
        // One more tick passes, then the check confirms nothing arrived at the service and nothing
        // was emitted.
        QVERIFY(session.rig.waitForTicks(1));
        QVERIFY(session.service.requests().isEmpty());
        QVERIFY(session.recorder.events.isEmpty());
    }
}

// Each row fails every other polled endpoint with status 500, so one endpoint decides the first
// two signals. Status answers report the link before the state, while a configuration is emitted
// before "connected".
void tst_Controller::emissionOrder_data()
{
    QTest::addColumn<QList<int>>("failing");
    QTest::addColumn<bool>("needSats");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("status") << QList<int>{ServiceSim::ConfigGet} << false << QStringList{"connected", "state"};
    QTest::newRow("configuration") << QList<int>{ServiceSim::Status} << false << QStringList{"config", "connected"};
    QTest::newRow("satellites") << QList<int>{ServiceSim::Status, ServiceSim::ConfigGet} << true
                                << QStringList{"connected", "sats"};
}

// Only one endpoint answers, so its emissions come first.
void tst_Controller::emissionOrder()
{
    QFETCH(QList<int>, failing);
    QFETCH(bool, needSats);
    QFETCH(QStringList, expected);

    ControllerSession session;
    QVERIFY2(startService(session.service, SERVICE), qPrintable(session.service.errorString()));
    // The endpoints are stored as ints in the data column and are cast back to
    // ServiceSim::Endpoint here.
    for (int endpoint : failing)
        session.service.setBehaviour(ServiceSim::Endpoint(endpoint), Behaviour::status(500));
    session.rig.setNeedSats(needSats);
    session.controller->connectToService(SERVICE);

    QTRY_VERIFY_WITH_TIMEOUT(session.recorder.events.size() >= 2, WAIT_MS);
    QCOMPARE(session.recorder.events.mid(0, 2), expected);
    // Each first emission pairs the served value with a default-constructed previous value,
    // because nothing was known before connecting.
    if (!session.recorder.states.isEmpty()) {
        QCOMPARE(session.recorder.states.first().first, servedState(session.service));
        QCOMPARE(session.recorder.states.first().second, StateData());
    }
    if (!session.recorder.configs.isEmpty()) {
        QCOMPARE(session.recorder.configs.first().first, sampleConfig());
        QCOMPARE(session.recorder.configs.first().second, QVariantMap());
    }
    if (!session.recorder.sats.isEmpty())
        QCOMPARE(session.recorder.sats.first(), sampleSatellites());
}

// Several polls against an unchanging service yield one connection, one configuration emission and
// one change log.
void tst_Controller::steadyPolling()
{
    ControllerSession session;
    QVERIFY2(startService(session.service, SERVICE), qPrintable(session.service.errorString()));
    session.controller->connectToService(SERVICE);

    // Every status answer is reported, equal ones too; an equal
    // configuration is not.
    QTRY_VERIFY_WITH_TIMEOUT(session.recorder.count("state") >= 3 && session.recorder.count("config") == 1, WAIT_MS);
    QCOMPARE(session.recorder.count("connected"), 1);
    QCOMPARE(session.recorder.count("disconnected"), 0);
    // The third state report has equal current and previous values, which shows a repeated status
    // answer is still emitted.
    QCOMPARE(session.recorder.states.at(2).first, session.recorder.states.at(2).second);
    QCOMPARE(session.controller->state(), servedState(session.service));
    QCOMPARE(session.controller->config(), sampleConfig());

    const QString firstChange = MessageLog::streamed(
        QStringLiteral("The following configuration parameters of the service at %1 have been changed:"
                       "\n\tcorrection step ms: '' -> '25'"
                       "\n\tdebug logging: '' -> 'false'"
                       "\n\tgps serial port: '' -> '/dev/ttyS0'"
                       "\n\toffset limit: '' -> '120000'")
            .arg(SERVICE));
    // An exact count of one shows that later equal configurations write no change log. Each
    // parameter line reads "name: 'old' -> 'new'", with an empty old value on the first fetch.
    QCOMPARE(session.log.infos().count(firstChange), 1);

    // A key dropped by the service is a change without a line of its own.
    QVariantMap reduced = sampleConfig();
    // Dropping a key gives a second configuration emission whose previous value is the full
    // sample. The logged header has nothing after its "\n\t".
    reduced.remove(orvel::config::DEBUG_LOGGING);
    session.service.setConfig(reduced);
    QTRY_COMPARE_WITH_TIMEOUT(session.recorder.count("config"), 2, WAIT_MS);
    QCOMPARE(session.recorder.configs.at(1).first, reduced);
    QCOMPARE(session.recorder.configs.at(1).second, sampleConfig());
    QVERIFY(session.log.infos().contains(MessageLog::streamed(
        QStringLiteral("The following configuration parameters of the service at %1 have been changed:\n\t")
            .arg(SERVICE))));
    QCOMPARE(session.controller->config(), reduced);
}

// Status rows expect no warning, and the empty string skips the check. Configuration rows
// distinguish an unusable body (noConfig) from an HTTP error (failed).
void tst_Controller::badAnswersTurnOffline_data()
{
    QTest::addColumn<int>("endpoint");
    QTest::addColumn<Behaviour>("behaviour");
    QTest::addColumn<QString>("warning");

    const QString noConfig = QStringLiteral(
                                 "The service at %1 did not send actual config as response for config request.")
                                 .arg(SERVICE);
    const QString failed = QStringLiteral("There was error during requesting configuration of the service at %1. "
                                          "The connection will be closed.")
                               .arg(SERVICE);

    QTest::newRow("status: empty object") << int(ServiceSim::Status) << Behaviour::rawBody("{}") << QString();
    QTest::newRow("status: array") << int(ServiceSim::Status) << Behaviour::rawBody("[{\"stratum\": 1}]") << QString();
    QTest::newRow("status: no JSON") << int(ServiceSim::Status) << Behaviour::rawBody("stratum=1") << QString();
    QTest::newRow("status: error") << int(ServiceSim::Status) << Behaviour::status(500) << QString();
    QTest::newRow("config: empty object") << int(ServiceSim::ConfigGet) << Behaviour::rawBody("{}") << noConfig;
    QTest::newRow("config: array") << int(ServiceSim::ConfigGet) << Behaviour::rawBody("[{\"servers\": []}]")
                                   << noConfig;
    QTest::newRow("config: no JSON") << int(ServiceSim::ConfigGet) << Behaviour::rawBody("servers=") << noConfig;
    QTest::newRow("config: error") << int(ServiceSim::ConfigGet) << Behaviour::status(500) << failed;
}

// Connects first, then breaks one endpoint. One "disconnected" follows, the snapshots keep their
// last values, and the configuration is not emitted again.
void tst_Controller::badAnswersTurnOffline()
{
    QFETCH(int, endpoint);
    QFETCH(Behaviour, behaviour);
    QFETCH(QString, warning);

    ControllerSession session;
    QVERIFY2(startService(session.service, SERVICE), qPrintable(session.service.errorString()));
    QVERIFY(session.rig.connectTo(SERVICE));
    const StateData state = session.controller->state();

    session.service.setBehaviour(ServiceSim::Endpoint(endpoint), behaviour);
    QTRY_COMPARE_WITH_TIMEOUT(session.recorder.count("disconnected"), 1, WAIT_MS);
    if (!warning.isEmpty())
        QVERIFY(session.log.warnings().contains(MessageLog::streamed(warning)));
    // The snapshots stay as they were.
    QCOMPARE(session.controller->state(), state);
    QCOMPARE(session.controller->config(), sampleConfig());
    QCOMPARE(session.recorder.count("config"), 1);
}

// Any JSON body, even an object or an empty array, counts as an answer and gives an empty list.
// Non-JSON and status 500 leave the link untouched.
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

    ControllerSession session;
    QVERIFY2(startService(session.service, SERVICE), qPrintable(session.service.errorString()));
    failPolls(session.service);
    session.service.setBehaviour(ServiceSim::Sats, behaviour);
    session.rig.setNeedSats(true);
    session.controller->connectToService(SERVICE);

    // The second request goes out only once the first has been answered.
    QTRY_VERIFY_WITH_TIMEOUT(session.service.requests(ServiceSim::Sats).size() >= 2, WAIT_MS);
    // An answered satellite request alone brings the link up, so "connected" precedes "sats".
    if (read) {
        QTRY_VERIFY_WITH_TIMEOUT(session.recorder.events.size() >= 2, WAIT_MS);
        QCOMPARE(session.recorder.events.mid(0, 2), QStringList({"connected", "sats"}));
        QCOMPARE(session.recorder.sats.first(), expected);
    } else {
        // An unread satellite answer is the only source of answers here, so no signal at all may
        // have been recorded.
        QVERIFY(session.recorder.events.isEmpty());
    }
}

// Failures before the first successful answer emit nothing. After being online, persistent
// failures emit "disconnected" only once.
void tst_Controller::disconnectedOnlyAfterOnline()
{
    ControllerSession session;
    QVERIFY2(startService(session.service, SERVICE), qPrintable(session.service.errorString()));
    failPolls(session.service);
    session.controller->connectToService(SERVICE);

    // Never answered: offline without a word, polling on.
    QTRY_VERIFY_WITH_TIMEOUT(session.service.requests(ServiceSim::Status).size() >= 3, WAIT_MS);
    QVERIFY(session.recorder.events.isEmpty());

    // Restoring the normal answers lets the next poll bring the link up.
    session.service.resetBehaviours();
    QTRY_COMPARE_WITH_TIMEOUT(session.recorder.count("connected"), 1, WAIT_MS);

    // Failing on and on: one change, one signal.
    failPolls(session.service);
    // The baseline is taken after failures resume, so three further failing polls are needed
    // before the single "disconnected" is checked.
    const int polled = session.service.requests(ServiceSim::Status).size();
    QTRY_VERIFY_WITH_TIMEOUT(session.service.requests(ServiceSim::Status).size() >= polled + 3, WAIT_MS);
    QCOMPARE(session.recorder.count("disconnected"), 1);
    QCOMPARE(session.recorder.events.last(), QStringLiteral("disconnected"));
}

void tst_Controller::disconnectFromService()
{
    ControllerSession session;
    QVERIFY2(startService(session.service, SERVICE), qPrintable(session.service.errorString()));
    session.rig.setNeedSats(true);
    session.controller->connectToService(SERVICE);
    QTRY_VERIFY_WITH_TIMEOUT(session.recorder.count("state") >= 1 && session.recorder.count("config") == 1
                                 && session.recorder.count("sats") >= 1,
                             WAIT_MS);

    // Disconnecting clears both snapshots and stops polling. The log line names the address that
    // was in use.
    session.controller->disconnectFromService();
    QTRY_COMPARE_WITH_TIMEOUT(session.recorder.count("disconnected"), 1, WAIT_MS);
    QVERIFY(session.log.infos().contains(
        MessageLog::streamed(QStringLiteral("Disconnected from ORVEL Service (JSON) %1.").arg(SERVICE))));
    QCOMPARE(session.controller->config(), QVariantMap());
    QCOMPARE(session.controller->state(), StateData());

    // Polling stops; the satellite list is not emptied (no report of it).
    QVERIFY(session.rig.waitForTicks(1));
    const int requests = session.service.requests().size();
    QVERIFY(session.rig.waitForTicks(2));
    QCOMPARE(session.service.requests().size(), requests);
    QCOMPARE(session.recorder.after("disconnected"), QStringList());

    // Again, with no address: logged, nothing emitted.
    session.controller->disconnectFromService();
    QTRY_VERIFY_WITH_TIMEOUT(
        session.log.infos().contains(MessageLog::streamed("Disconnected from ORVEL Service (JSON) .")), WAIT_MS);
    QVERIFY(session.rig.waitForTicks(1));
    QCOMPARE(session.recorder.count("disconnected"), 1);
    QCOMPARE(session.recorder.after("disconnected"), QStringList());

    // Back again, then an empty address: offline, the configuration kept.
    session.controller->connectToService(SERVICE);
    QTRY_VERIFY_WITH_TIMEOUT(session.recorder.count("connected") == 2 && session.recorder.count("config") == 2,
                             WAIT_MS);
    // An empty address also turns the link offline, but unlike disconnectFromService it keeps the
    // configuration snapshot.
    session.controller->connectToService(QString());
    QTRY_COMPARE_WITH_TIMEOUT(session.recorder.count("disconnected"), 2, WAIT_MS);
    QVERIFY(session.rig.waitForTicks(2));
    QCOMPARE(session.recorder.after("disconnected"), QStringList());
    QCOMPARE(session.controller->config(), sampleConfig());
}

// config() and state() from a slot called inside the controller's signals
// and from a third thread while polling runs: neither may block or tear.
void tst_Controller::readersInOtherThreads()
{
    // A direct-connected reader and a free-running thread both read the snapshots while polling
    // runs.
    ControllerSession session;
    QVERIFY2(startService(session.service, SERVICE), qPrintable(session.service.errorString()));
    DirectReader direct(session.controller);

    const StateData served = servedState(session.service);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    // The service never changes its answers, so every consistent read is either the empty default
    // or the served value. Anything else counts as torn.
    QScopedPointer<QThread> reader(QThread::create([&]() {
        while (!stop.load()) {
            const StateData state = session.controller->state();
            const QVariantMap config = session.controller->config();
            if (!(state == StateData() || state == served) || !(config.isEmpty() || config == sampleConfig()))
                ++torn;
            ++reads;
            // Yields between reads so the polling thread is not starved.
            QThread::yieldCurrentThread();
        }
    }));
    reader->start();

    session.rig.setNeedSats(true);
    session.controller->connectToService(SERVICE);
    QTRY_VERIFY_WITH_TIMEOUT(session.recorder.count("state") >= 3 && session.recorder.count("sats") >= 2, WAIT_MS);
    // The thread is stopped and joined before the session goes out of scope, because the lambda
    // holds the session by reference.
    stop.store(true);
    QVERIFY(reader->wait(WAIT_MS));

    // At least three state emissions and one configuration emission reach the direct slots, hence
    // four reads.
    QVERIFY(direct.reads.load() >= 4);
    QCOMPARE(direct.mismatches.load(), 0);
    QVERIFY(reads.load() > 0);
    QCOMPARE(torn.load(), 0);
}

// A core application without a GUI is enough, since nothing here draws or measures text.
QTEST_GUILESS_MAIN(tst_Controller)

#include "tst_controller.moc"

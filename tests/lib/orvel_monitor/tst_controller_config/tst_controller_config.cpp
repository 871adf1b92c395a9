// Sending configuration, and answers that come too late.
#include "Controller.h"
#include "ControllerSession.h"
#include "LoopbackBlock.h"
#include "ServiceFixture.h"

#include "ConfigData.h"

#include <QtTest>

using namespace fixture;
using namespace orvel;
using namespace orvel::sim;

namespace {

// Two different loopback addresses from the same helper: lateAnswersAreDropped moves the
// controller from the first to the second while answers from the first are still on their way.
const QString SERVICE = LoopbackBlock::host(40);
const QString OTHER_SERVICE = LoopbackBlock::host(41);

// Part of the info message logged when a config is sent; filtering the infos on it shows whether a
// send was logged at all.
const char SENT_MARK[] = "a changed config has been sent";

// Takes the map by value, so the caller's map stays as it was; the key is inserted, or overwritten
// if present, which turns the served '120000' into '60000' in sendsWholeMap.
QVariantMap withOffsetLimit(QVariantMap config, int limit)
{
    config.insert(orvel::config::OFFSET_LIMIT_MS, limit);
    return config;
}

} // namespace

class tst_ControllerConfig : public QObject
{
    Q_OBJECT

public:
    // The cases in which setConfig must lead to no PUT: the same map, an empty map, no service
    // address yet, and an edit made before any configuration has arrived.
    enum Situation {
        HeldMap,
        EmptyMap,
        NoAddress,
        NothingHeld
    };
    // Registers the enum with the meta-object system, so QTest can use it as a data column and
    // QFETCH can read it back.
    Q_ENUM(Situation)

private Q_SLOTS:
    void sendsNothing_data();
    void sendsNothing();
    void sendsWholeMap();
    void sendAnswers_data();
    void sendAnswers();
    void lateAnswersAreDropped_data();
    void lateAnswersAreDropped();
    void longTextsAreCutInTheLog_data();
    void longTextsAreCutInTheLog();
    void manyKeysAreCountedInTheLog_data();
    void manyKeysAreCountedInTheLog();
};

void tst_ControllerConfig::sendsNothing_data()
{
    QTest::addColumn<Situation>("situation");

    QTest::newRow("the map held") << HeldMap;
    QTest::newRow("an empty map") << EmptyMap;
    QTest::newRow("no address") << NoAddress;
    QTest::newRow("no configuration held yet") << NothingHeld;
}

void tst_ControllerConfig::sendsNothing()
{
    QFETCH(Situation, situation);

    ControllerSession session;
    QVERIFY2(startService(session.service, SERVICE), qPrintable(session.service.errorString()));

    switch (situation) {
    // The edit is made before any address is set, so there is no service to send it to; connecting
    // afterwards must not send the stored edit either.
    case NoAddress:
        session.controller->setConfig(withOffsetLimit(sampleConfig(), 60000));
        session.controller->connectToService(SERVICE);
        break;
    case NothingHeld:
        // An edit of the empty map the controller held before the first answer.
        session.controller->connectToService(SERVICE);
        session.controller->setConfig(withOffsetLimit(QVariantMap(), 60000));
        break;
    // Both rows wait for the first config report, then hand back either the very map the
    // controller holds or an empty one.
    case HeldMap:
    case EmptyMap:
        session.controller->connectToService(SERVICE);
        QTRY_COMPARE_WITH_TIMEOUT(session.recorder.count("config"), 1, WAIT_MS);
        session.controller->setConfig(situation == HeldMap ? session.controller->config() : QVariantMap());
        break;
    }

    // Two more config polls must reach the service before the absence checks, so that a send the
    // edit had set off has had time to arrive.
    const int polled = session.service.requests(ServiceSim::ConfigGet).size();
    QTRY_VERIFY_WITH_TIMEOUT(session.service.requests(ServiceSim::ConfigGet).size() >= polled + 2, WAIT_MS);
    // Checked on both sides: the rig's record of issued requests and the service's record of
    // received ones.
    QVERIFY(!session.rig.issuedRequests().contains("PUT /api/config"));
    QVERIFY(session.service.requests(ServiceSim::ConfigPut).isEmpty());
    QVERIFY(session.log.infos().filter(SENT_MARK).isEmpty());
    // Neither side took the edit: the service keeps the map it was started with, and the
    // controller holds what it polled.
    QCOMPARE(session.service.config(), sampleConfig());
    QCOMPARE(session.controller->config(), sampleConfig());
}

void tst_ControllerConfig::sendsWholeMap()
{
    ControllerSession session;
    QVERIFY2(startService(session.service, SERVICE), qPrintable(session.service.errorString()));
    QVERIFY(session.rig.connectTo(SERVICE));

    // The map held while the send is out: read as the send arrives, before
    // the service has answered it, however slowly the test runs.
    QVariantMap heldWhileSending;
    // Records the controller's map as each PUT arrives, which shows that the controller keeps the
    // old map until the service answers.
    connect(&session.service, &ServiceSim::requestReceived, this, [&](const HttpRequest &request) {
        if (request.method == "PUT")
            heldWhileSending = session.controller->config();
    });
    const QVariantMap held = session.controller->config();
    const QVariantMap changed = withOffsetLimit(held, 60000);
    // Index into the recorded events; since(mark) then looks only at what followed the send.
    const int mark = session.recorder.events.size();
    session.controller->setConfig(changed);

    QTRY_COMPARE_WITH_TIMEOUT(session.service.requests(ServiceSim::ConfigPut).size(), 1, WAIT_MS);
    QCOMPARE(heldWhileSending, held);
    const HttpRequest put = session.service.requests(ServiceSim::ConfigPut).first();
    QCOMPARE(put.path, QByteArray("/api/config"));
    QCOMPARE(put.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(put.body, QByteArray("{\n"
                                  "    \"correction step ms\": 25,\n"
                                  "    \"debug logging\": false,\n"
                                  "    \"gps serial port\": \"/dev/ttyS0\",\n"
                                  "    \"offset limit\": 60000\n"
                                  "}\n"));
    // Every key, changed or not.
    QVERIFY(session.log.infos().contains(
        MessageLog::streamed(QStringLiteral("For the service %1 a changed config has been sent:"
                                            "\n\tcorrection step ms: '25' -> '25'"
                                            "\n\tdebug logging: 'false' -> 'false'"
                                            "\n\tgps serial port: '/dev/ttyS0' -> '/dev/ttyS0'"
                                            "\n\toffset limit: '120000' -> '60000'")
                                 .arg(SERVICE))));

    // The answer becomes the map held, reported once.
    QTRY_COMPARE_WITH_TIMEOUT(session.recorder.count("config"), 2, WAIT_MS);
    // Report 0 came from connecting, so report 1 is the send's answer, as a pair of the new map
    // and the previous one.
    QCOMPARE(session.recorder.configs.at(1).first, changed);
    QCOMPARE(session.recorder.configs.at(1).second, held);
    QCOMPARE(session.controller->config(), changed);
    QVERIFY(session.log.infos().contains(MessageLog::streamed(
        QStringLiteral("The following configuration parameters of the service at %1 have been changed:"
                       "\n\toffset limit: '120000' -> '60000'")
            .arg(SERVICE))));
    // Two more ticks pass with no further config report and no disconnect, so later polls of the
    // same map are not reported as changes.
    QVERIFY(session.rig.waitForTicks(2));
    QCOMPARE(session.recorder.count("config"), 2);
    QVERIFY(!session.recorder.since(mark).contains("disconnected"));
}

// Columns: how the service answers the PUT, whether the link is offline before the send, the
// warning expected (empty means the send succeeds), and the events that must come first
// afterwards.
void tst_ControllerConfig::sendAnswers_data()
{
    QTest::addColumn<Behaviour>("answer");
    QTest::addColumn<bool>("offlineBefore");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QStringList>("events");

    const QString failed = QStringLiteral("There was error during sending configuration to the service at %1. "
                                          "The connection will be closed.")
                               .arg(SERVICE);
    const QString noConfig = QStringLiteral(
                                 "The service at %1 did not send actual config as response for configuration changing.")
                                 .arg(SERVICE);

    // A 500 answer logs the failure and closes the link, so "disconnected" is the first event
    // after the send.
    QTest::newRow("refused while online") << Behaviour::status(500) << false << failed << QStringList{"disconnected"};
    // An empty object and a body that is not JSON both carry no config; they are warned about and
    // set off no event.
    QTest::newRow("empty object") << Behaviour::rawBody("{}") << false << noConfig << QStringList();
    QTest::newRow("no JSON") << Behaviour::rawBody("offset limit=60000") << false << noConfig << QStringList();
    // Taken, but a send answer says nothing about the link.
    QTest::newRow("accepted while offline") << Behaviour::normal() << true << QString() << QStringList{"config"};
}

// Each row sends the same edit, offset limit 120000 to 60000, and checks the log, the events and
// the map the controller then holds.
void tst_ControllerConfig::sendAnswers()
{
    QFETCH(Behaviour, answer);
    QFETCH(bool, offlineBefore);
    QFETCH(QString, warning);
    QFETCH(QStringList, events);

    ControllerSession session;
    QVERIFY2(startService(session.service, SERVICE), qPrintable(session.service.errorString()));
    session.service.setBehaviour(ServiceSim::ConfigPut, answer);
    QVERIFY(session.rig.connectTo(SERVICE));
    // Polls fail from here on until the controller reports the link as lost, and they keep failing
    // for the rest of the row.
    if (offlineBefore) {
        failPolls(session.service);
        QTRY_COMPARE_WITH_TIMEOUT(session.recorder.count("disconnected"), 1, WAIT_MS);
    }

    const QVariantMap held = session.controller->config();
    // The wait below is for exactly one more PUT than were counted here.
    const int putsBefore = session.service.requests(ServiceSim::ConfigPut).size();
    const int mark = session.recorder.events.size();
    session.controller->setConfig(withOffsetLimit(held, 60000));
    QTRY_COMPARE_WITH_TIMEOUT(session.service.requests(ServiceSim::ConfigPut).size(), putsBefore + 1, WAIT_MS);

    // An empty warning means success, seen as the second config report; in any other row the
    // warning itself is awaited.
    if (warning.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(session.recorder.count("config"), 2, WAIT_MS);
    else
        QTRY_VERIFY_WITH_TIMEOUT(session.log.warnings().contains(MessageLog::streamed(warning)), WAIT_MS);
    // Give whatever the answer set off time to arrive.
    QVERIFY(session.rig.waitForTicks(1));

    // Status reports go on meanwhile; what the answer set off comes first,
    // and the polls may turn the link online again after it.
    QStringList after = session.recorder.since(mark);
    // State reports keep coming from the polls and are dropped, so only the events the answer set
    // off are compared.
    after.removeAll(QStringLiteral("state"));
    if (events.isEmpty())
        QCOMPARE(after, QStringList());
    else
        QCOMPARE(after.mid(0, events.size()), events);
    // With the polls still failing the link cannot come back online, so nothing may follow the
    // expected events.
    if (offlineBefore)
        QCOMPARE(after, events);
    // The controller holds the sent map only after a good answer; after any warning it keeps the
    // previous one.
    QCOMPARE(session.controller->config(), warning.isEmpty() ? withOffsetLimit(held, 60000) : held);
}

void tst_ControllerConfig::lateAnswersAreDropped_data()
{
    QTest::addColumn<bool>("disconnect");

    QTest::newRow("after a disconnect") << true;
    QTest::newRow("after an address change") << false;
}

// Answers to a connection left behind must change nothing, whatever they hold.
void tst_ControllerConfig::lateAnswersAreDropped()
{
    QFETCH(bool, disconnect);

    // The second service never answers, so nothing it sends can touch the controller's state or
    // config.
    ServiceSim other;
    ControllerSession session;
    QVERIFY2(startService(session.service, SERVICE), qPrintable(session.service.errorString()));
    QVERIFY2(startService(other, OTHER_SERVICE), qPrintable(other.errorString()));
    for (ServiceSim::Endpoint endpoint : {ServiceSim::Status, ServiceSim::ConfigGet, ServiceSim::ConfigPut})
        other.setBehaviour(endpoint, Behaviour::silent());
    QVERIFY(session.rig.connectTo(SERVICE));

    // From now on the first service answers late, and with something new:
    // seconds after the test has left it, yet within the controller's 5 s
    // time-out, so that the answers themselves reach the controller.
    session.service.setState(sampleState(QStringLiteral("9.9.9")));
    // Gives the first service a new state and config (offset limit 1000), so that a late answer
    // that got through would show up in the comparisons at the end.
    session.service.setConfig(withOffsetLimit(sampleConfig(), 1000));
    for (ServiceSim::Endpoint endpoint : {ServiceSim::Status, ServiceSim::ConfigGet, ServiceSim::ConfigPut})
        session.service.setBehaviour(endpoint, Behaviour::delayed(3000));
    // Waits until a status poll and a config poll have gone out under the delay, so both are in
    // flight along with the send.
    const int status = session.service.requests(ServiceSim::Status).size();
    const int config = session.service.requests(ServiceSim::ConfigGet).size();
    QTRY_VERIFY_WITH_TIMEOUT(session.service.requests(ServiceSim::Status).size() > status
                                 && session.service.requests(ServiceSim::ConfigGet).size() > config,
                             WAIT_MS);
    session.controller->setConfig(withOffsetLimit(session.controller->config(), 60000));
    QTRY_COMPARE_WITH_TIMEOUT(session.service.requests(ServiceSim::ConfigPut).size(), 1, WAIT_MS);

    // Hold the poll still, so that no tick releases the requests out.
    session.rig.setTicksPaused(true);
    const StateData heldState = session.controller->state();
    const QVariantMap heldConfig = session.controller->config();
    QSignalSpy answered(&session.service, &ServiceSim::configReplaced);
    const int mark = session.recorder.events.size();
    const int infos = session.log.infos().size();
    // The row either drops the link or points the controller at the second service, while all
    // three late requests are still unanswered.
    if (disconnect)
        session.controller->disconnectFromService();
    else
        session.controller->connectToService(OTHER_SERVICE);

    // The send is answered last, after the polls.
    QVERIFY(answered.wait(WAIT_MS));
    // In the disconnect row the new address is set only after the late answers have come, so they
    // arrive while there is no service at all.
    if (disconnect)
        session.controller->connectToService(OTHER_SERVICE);
    session.rig.setTicksPaused(false);
    // The new service is polled only once the old requests have ended.
    QTRY_VERIFY_WITH_TIMEOUT(
        !other.requests(ServiceSim::Status).isEmpty() && !other.requests(ServiceSim::ConfigGet).isEmpty(), WAIT_MS);

    // Dropping the link reports "disconnected" and nothing else; changing the address reports no
    // event, since the second service never answers.
    QCOMPARE(session.recorder.since(mark), disconnect ? QStringList{"disconnected"} : QStringList());
    // A disconnect empties the held state and config. After an address change they stay as the
    // first service reported them before its late answers.
    QCOMPARE(session.controller->state(), disconnect ? StateData() : heldState);
    QCOMPARE(session.controller->config(), disconnect ? QVariantMap() : heldConfig);
    // No change message may be logged, which would show a late config answer being taken.
    QVERIFY(session.log.infos().mid(infos).filter("have been changed").isEmpty());
}

void tst_ControllerConfig::longTextsAreCutInTheLog_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("loggedKey");
    QTest::addColumn<QString>("loggedValue");

    // 1 << 20 is 1048576 characters; the log keeps the first 256 of them and gives the full
    // length, as in "...(1048576 characters)".
    const QString mib(1 << 20, QLatin1Char('v'));
    const QString whole(256, QLatin1Char('v'));
    QTest::newRow("1 MiB value") << "note" << mib << "note" << whole + "...(1048576 characters)";
    QTest::newRow("1 MiB key") << QString(1 << 20, QLatin1Char('k')) << "1"
                               << QString(256, QLatin1Char('k')) + "...(1048576 characters)"
                               << "1";
    // Exactly 256 characters are logged whole; 257 are cut to 256 plus the count.
    QTest::newRow("longest logged whole") << "note" << whole << "note" << whole;
    QTest::newRow("one character more") << "note" << whole + "v"
                                        << "note" << whole + "...(257 characters)";
    // A character of two UTF-16 units is never cut in half.
    QTest::newRow("pair across the cut") << "note" << whole.left(255) + QString::fromUtf8("\xf0\x9f\x98\x80") + "vv"
                                         << "note" << whole.left(255) + "...(259 characters)";
}

// The service decides how long its keys and values are; the log does not.
void tst_ControllerConfig::longTextsAreCutInTheLog()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, loggedKey);
    QFETCH(QString, loggedValue);

    ControllerSession session;
    QVERIFY2(startService(session.service, SERVICE), qPrintable(session.service.errorString()));
    QVariantMap served = sampleConfig();
    served.insert(key, value);
    session.service.setConfig(served);
    QVERIFY(session.rig.connectTo(SERVICE));
    QCOMPARE(session.controller->config(), served);

    // Sent: every key with its value held and its new value.
    session.controller->setConfig(withOffsetLimit(served, 60000));
    QTRY_COMPARE_WITH_TIMEOUT(session.recorder.count("config"), 2, WAIT_MS);
    // Streams "\n\t" plus the line through MessageLog, drops the first and last character of the
    // result, and looks for that text in the infos.
    const auto logged = [&session](const QString &line) {
        const QString streamed = MessageLog::streamed(QStringLiteral("\n\t") + line);
        return !session.log.infos().filter(streamed.mid(1, streamed.size() - 2)).isEmpty();
    };
    // From the change report made on connecting: the key is new, so its old value is empty.
    QVERIFY(logged(QStringLiteral("%1: '' -> '%2'").arg(loggedKey, loggedValue)));
    // From the send report, which lists the unchanged key with the same value on both sides.
    QVERIFY(logged(QStringLiteral("%1: '%2' -> '%2'").arg(loggedKey, loggedValue)));
    // However long the key or value, no info message reaches 2000 characters.
    for (const QString &info : session.log.infos())
        QVERIFY2(info.size() < 2000, qPrintable(info.left(200)));
}

void tst_ControllerConfig::manyKeysAreCountedInTheLog_data()
{
    QTest::addColumn<int>("keys");
    QTest::addColumn<QString>("lastLine"); // of each message, past the 200 change lines

    // Up to 200 change lines are listed; above that one line counts the rest, e.g. 2000 keys gives
    // 200 lines plus "...(1800 more keys)".
    QTest::newRow("200 keys, each its line") << 200 << QString();
    QTest::newRow("201 keys") << 201 << "...(1 more keys)";
    QTest::newRow("2000 keys") << 2000 << "...(1800 more keys)";
}

// The service decides how many keys its configuration has; the log does not.
void tst_ControllerConfig::manyKeysAreCountedInTheLog()
{
    QFETCH(int, keys);
    QFETCH(QString, lastLine);

    ControllerSession session;
    QVERIFY2(startService(session.service, SERVICE), qPrintable(session.service.errorString()));
    QVariantMap served;
    // Keys are padded to six digits, e.g. k000042, so the map's sorted order is the numeric order;
    // each value is its index.
    for (int i = 0; i < keys; ++i)
        served.insert(QStringLiteral("k%1").arg(i, 6, 10, QLatin1Char('0')), i);
    session.service.setConfig(served);
    QVERIFY(session.rig.connectTo(SERVICE));
    // Every key is a change from nothing; then every key is sent.
    served.insert(QStringLiteral("k000000"), -1);
    session.controller->setConfig(served);
    QTRY_COMPARE_WITH_TIMEOUT(session.log.infos().filter(SENT_MARK).size(), 1, WAIT_MS);

    // A text as the message holds it, between the quotes of the stream.
    const auto inLog = [](const QString &text) { return MessageLog::streamed(text).mid(1).chopped(1); };
    const QStringList messages = {session.log.infos().filter("have been changed").value(0),
                                  session.log.infos().filter(SENT_MARK).value(0)};
    const QStringList firstLines = {"k000000: '' -> '0'", "k000000: '0' -> '-1'"};
    for (int m = 0; m < messages.size(); ++m) {
        // The trailing character is dropped, the message is split at each streamed "\n\t", and the
        // heading before the first change line is removed.
        QStringList lines = messages.at(m).chopped(1).split(inLog(QStringLiteral("\n\t")));
        lines.removeFirst();
        // 200 change lines, plus the count line when there are more than 200 keys.
        QCOMPARE(lines.size(), qMin(keys, 201));
        QCOMPARE(lines.first(), inLog(firstLines.at(m)));
        QCOMPARE(lines.value(199), inLog(QStringLiteral("k000199: '%1' -> '199'").arg(m == 0 ? "" : "199")));
        if (keys > 200)
            QCOMPARE(lines.last(), inLog(lastLine));
    }
}

QTEST_GUILESS_MAIN(tst_ControllerConfig)

#include "tst_controller_config.moc"

#include "JsonCommunicator.h"
#include "LoopbackBlock.h"
#include "MessageLog.h"
#include "ServiceSim.h"
#include "Waiting.h"

#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

using orvel::JsonCommunicator;
using fixture::WAIT_MS;
using orvel::sim::Behaviour;
using orvel::sim::ServiceSim;

namespace {

const QHostAddress SIM_ADDRESS = LoopbackBlock::address(10);
const QString SIM_BASE = QStringLiteral("http://%1:10164/api/").arg(SIM_ADDRESS.toString());
// Nothing listens here: connections are refused.
const QString NO_SERVICE_URL = QStringLiteral("http://%1:10164/api/status").arg(LoopbackBlock::host(11));
constexpr int LIMIT = 16777216;


// Records what the callbacks of a communicator receive.
struct Outcome
{
    int calls = 0;
    bool ok = false;
    QByteArray body;

    JsonCommunicator::Callback callback()
    {
        return [this](bool success, const QByteArray &data) {
            ++calls;
            ok = success;
            body = data;
        };
    }
};

qint64 statusField(const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

} // namespace

class TestJsonCommunicator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void streamFarOverLimitIsCutEarly_data();
    void streamFarOverLimitIsCutEarly();
    void emptyBodyGetsOtherwisePuts_data();
    void emptyBodyGetsOtherwisePuts();
    void replySizeLimit_data();
    void replySizeLimit();
    void failedExchanges_data();
    void failedExchanges();
    void refusedConnectionFailsWithoutTimeOut();
    void silentServiceTimesOutOnce();
    void timeoutAppliesToLaterCalls();
    void releasedReplyNeverCallsBack();
    void exactlyOnceAroundTimeOut_data();
    void exactlyOnceAroundTimeOut();
    void callbackMayCallAgain();

private:
    void waitForEnd(Outcome &outcome, const QPointer<QNetworkReply> &reply);

    ServiceSim *m_sim = nullptr;
    JsonCommunicator *m_communicator = nullptr;
};

void TestJsonCommunicator::init()
{
    m_sim = new ServiceSim(this);
    QVERIFY2(LoopbackBlock::listenOn(*m_sim, SIM_ADDRESS), qPrintable(m_sim->errorString()));
    m_sim->setConfig({{QStringLiteral("offset limit"), 1000}});
    // A fresh manager per test: no connection is carried over to the next one.
    m_communicator = new JsonCommunicator(this);
}

void TestJsonCommunicator::cleanup()
{
    delete m_communicator;
    delete m_sim;
}

// Waits until the request has reported and its reply is gone, so that a
// second report would have had its chance.
void TestJsonCommunicator::waitForEnd(Outcome &outcome, const QPointer<QNetworkReply> &reply)
{
    QTRY_VERIFY_WITH_TIMEOUT(outcome.calls > 0, WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(reply.isNull(), WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(m_communicator->findChildren<QTimer *>().isEmpty(), WAIT_MS);
    QCOMPARE(outcome.calls, 1);
}

// First in the run, so that the peak memory it reads is its own.
void TestJsonCommunicator::streamFarOverLimitIsCutEarly_data()
{
    QTest::addColumn<bool>("announced");
    QTest::addColumn<QString>("figure");

    QTest::newRow("length announced") << true << QStringLiteral("Bytes for reading: 1073741824 ");
    QTest::newRow("length unknown") << false << QString();
}

void TestJsonCommunicator::streamFarOverLimitIsCutEarly()
{
    QFETCH(bool, announced);
    QFETCH(QString, figure);
    constexpr qint64 STREAM_BYTES = qint64(1) << 30;

    // Start the peak from here (Linux 4.0 and later; otherwise it stays the process's peak).
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
    clearRefs.close();
    const qint64 peakBefore = statusField("VmHWM");

    MessageLog log;
    m_sim->setBehaviour(ServiceSim::Status, Behaviour::sized(STREAM_BYTES, announced));
    m_communicator->setBaseUrl(SIM_BASE + QStringLiteral("status"));
    Outcome outcome;
    const QPointer<QNetworkReply> reply = m_communicator->call(QByteArray(), outcome.callback());
    waitForEnd(outcome, reply);
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->openConnections(), 0, WAIT_MS);

    QVERIFY(!outcome.ok);
    QVERIFY(outcome.body.isEmpty());
    const QStringList refusals = log.warnings().filter(QStringLiteral("contains too many bytes for reading"));
    QCOMPARE(refusals.size(), 1);
    QVERIFY2(refusals.first().contains(figure), qPrintable(refusals.first()));
    QVERIFY(refusals.first().contains(QStringLiteral("(max: 16777216)")));

    QVERIFY2(m_sim->bytesSent() < 128 * 1024 * 1024, qPrintable(QString::number(m_sim->bytesSent())));
    const qint64 peakAfter = statusField("VmHWM");
    if (peakBefore > 0 && peakAfter > 0)
        QVERIFY2(peakAfter - peakBefore < 200 * 1024 * 1024, qPrintable(QString::number(peakAfter - peakBefore)));
}

void TestJsonCommunicator::emptyBodyGetsOtherwisePuts_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("method");

    QTest::newRow("null body") << QByteArray() << QByteArray("GET");
    QTest::newRow("empty body") << QByteArray("") << QByteArray("GET");
    QTest::newRow("one byte") << QByteArray("x") << QByteArray("PUT");
    QTest::newRow("indented JSON") << QByteArray("{\n    \"offset limit\": 2000\n}\n") << QByteArray("PUT");
    QTest::newRow("bytes that are no text") << QByteArray("\0\xff\r\n", 4) << QByteArray("PUT");
}

void TestJsonCommunicator::emptyBodyGetsOtherwisePuts()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, method);

    const QByteArray answer("{\"answered\": true}");
    m_sim->setBehaviour(ServiceSim::ConfigGet, Behaviour::rawBody(answer));
    m_sim->setBehaviour(ServiceSim::ConfigPut, Behaviour::rawBody(answer));
    m_communicator->setBaseUrl(SIM_BASE + QStringLiteral("config"));
    Outcome outcome;
    const QPointer<QNetworkReply> reply = m_communicator->call(body, outcome.callback());
    waitForEnd(outcome, reply);

    QVERIFY(outcome.ok);
    QCOMPARE(outcome.body, answer);
    const auto requests = m_sim->requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, method);
    QCOMPARE(requests.first().path, QByteArray("/api/config"));
    QCOMPARE(requests.first().body, body.isNull() ? QByteArray("") : body);
    QCOMPARE(requests.first().header("Content-Type"), QByteArray("application/json"));
}

void TestJsonCommunicator::replySizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<bool>("compressed");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("empty") << qint64(0) << true << false << true;
    QTest::newRow("at the limit") << qint64(LIMIT) << true << false << true;
    QTest::newRow("one over") << qint64(LIMIT + 1) << true << false << false;
    QTest::newRow("at the limit, length unknown") << qint64(LIMIT) << false << false << true;
    QTest::newRow("one over, length unknown") << qint64(LIMIT + 1) << false << false << false;
    // A few kilobytes on the wire; the limit holds for what they inflate to.
    QTest::newRow("compressed, at the limit") << qint64(LIMIT) << true << true << true;
    QTest::newRow("compressed, one over") << qint64(LIMIT + 1) << true << true << false;
    QTest::newRow("compressed, far over") << qint64(8 * LIMIT) << true << true << false;
}

void TestJsonCommunicator::replySizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(bool, announced);
    QFETCH(bool, compressed);
    QFETCH(bool, accepted);

    MessageLog log;
    Behaviour behaviour = Behaviour::sized(size, announced);
    behaviour.deflate = compressed;
    m_sim->setBehaviour(ServiceSim::Status, behaviour);
    m_communicator->setBaseUrl(SIM_BASE + QStringLiteral("status"));
    Outcome outcome;
    const QPointer<QNetworkReply> reply = m_communicator->call(QByteArray(), outcome.callback());
    waitForEnd(outcome, reply);

    QCOMPARE(outcome.ok, accepted);
    if (compressed)
        QVERIFY2(m_sim->bytesSent() < 1024 * 1024, qPrintable(QString::number(m_sim->bytesSent())));
    const QStringList refusals = log.warnings().filter(QStringLiteral("contains too many bytes for reading"));
    if (accepted) {
        QCOMPARE(outcome.body.size(), int(size));
        QVERIFY(outcome.body.count('a') == int(size));
        QVERIFY(refusals.isEmpty());
        return;
    }
    QVERIFY(outcome.body.isEmpty());
    QCOMPARE(refusals.size(), 1);
    const QString refusal = refusals.first();
    QVERIFY2(refusal.contains(QStringLiteral("Request(%1status).").arg(SIM_BASE)), qPrintable(refusal));
    QVERIFY2(refusal.contains(QStringLiteral("(max: 16777216).")), qPrintable(refusal));
    const QRegularExpressionMatch count = QRegularExpression(QStringLiteral("Bytes for reading: (\\d+) ")).match(refusal);
    QVERIFY2(count.hasMatch(), qPrintable(refusal));
    if (announced && !compressed)
        QCOMPARE(count.captured(1).toLongLong(), size);
    else
        QVERIFY2(count.captured(1).toLongLong() > LIMIT, qPrintable(refusal));
}

void TestJsonCommunicator::failedExchanges_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<Behaviour>("behaviour");
    QTest::addColumn<bool>("ok");

    QTest::newRow("404") << QStringLiteral("nothing-here") << Behaviour() << false;
    QTest::newRow("500") << QStringLiteral("status") << Behaviour::status(500) << false;
    QTest::newRow("500 with a JSON body") << QStringLiteral("status") << Behaviour::rawBody("{\"stratum\": 1}", 500) << false;
    QTest::newRow("connection closed") << QStringLiteral("status") << Behaviour::closing() << false;
    QTest::newRow("200, empty body") << QStringLiteral("status") << Behaviour::rawBody("") << true;
    QTest::newRow("200, not JSON") << QStringLiteral("status") << Behaviour::rawBody("<html>") << true;
}

void TestJsonCommunicator::failedExchanges()
{
    QFETCH(QString, endpoint);
    QFETCH(Behaviour, behaviour);
    QFETCH(bool, ok);

    MessageLog log;
    m_sim->setBehaviour(ServiceSim::Status, behaviour);
    const QString url = SIM_BASE + endpoint;
    m_communicator->setBaseUrl(url);
    Outcome outcome;
    const QPointer<QNetworkReply> reply = m_communicator->call(QByteArray(), outcome.callback());
    waitForEnd(outcome, reply);

    QCOMPARE(outcome.ok, ok);
    if (ok) {
        QCOMPARE(outcome.body, *behaviour.body);
        QVERIFY(log.warnings().isEmpty());
        return;
    }
    QVERIFY(outcome.body.isEmpty());
    const QStringList failures = log.warnings().filter(QStringLiteral("Last JSON request to has been failed. Request (%1). Error: ").arg(url));
    QCOMPARE(failures.size(), 1);
    QVERIFY(log.warnings().filter(QStringLiteral("no response")).isEmpty());
}

void TestJsonCommunicator::refusedConnectionFailsWithoutTimeOut()
{
    MessageLog log;
    m_communicator->setBaseUrl(NO_SERVICE_URL);
    Outcome outcome;
    const QPointer<QNetworkReply> reply = m_communicator->call(QByteArray(), outcome.callback());
    // waitForEnd also shows the time-out timer released, so it can never fire.
    waitForEnd(outcome, reply);

    QVERIFY(!outcome.ok);
    QCOMPARE(log.warnings().filter(QStringLiteral("Last JSON request to has been failed. Request (%1). Error: Connection refused")
                              .arg(NO_SERVICE_URL))
                 .size(),
             1);
    QVERIFY(log.warnings().filter(QStringLiteral("no response")).isEmpty());
}

void TestJsonCommunicator::silentServiceTimesOutOnce()
{
    MessageLog log;
    m_sim->setBehaviour(ServiceSim::Status, Behaviour::silent());
    const QString url = SIM_BASE + QStringLiteral("status");
    m_communicator->setBaseUrl(url);
    Outcome outcome;
    const QPointer<QNetworkReply> reply = m_communicator->call(QByteArray(), outcome.callback());
    // The default is 5000 ms, read from the request's timer: on a busy
    // machine a measured time says nothing.
    const QList<QTimer *> timers = m_communicator->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(timers.size(), 1);
    QCOMPARE(timers.first()->interval(), 5000);
    QVERIFY(timers.first()->isSingleShot());
    waitForEnd(outcome, reply);

    QVERIFY(!outcome.ok);
    QVERIFY(outcome.body.isEmpty());
    const QStringList messages = log.warnings();
    QCOMPARE(messages.size(), 2);
    QVERIFY2(messages.at(0).contains(
                 QStringLiteral("There is no response to the last request for too long. "
                                "Connection will be closed. Request: %1").arg(url)),
             qPrintable(messages.at(0)));
    QVERIFY2(messages.at(1).contains(QStringLiteral("Last JSON request to has been failed. Request (%1). Error: Operation canceled").arg(url)),
             qPrintable(messages.at(1)));
}

void TestJsonCommunicator::timeoutAppliesToLaterCalls()
{
    MessageLog log;
    m_sim->setBehaviour(ServiceSim::Status, Behaviour::silent());
    m_communicator->setBaseUrl(SIM_BASE + QStringLiteral("status"));
    Outcome first;
    const QPointer<QNetworkReply> firstReply = m_communicator->call(QByteArray(), first.callback());
    m_communicator->setTimeout(200);
    Outcome second;
    // Looked at as the second ends: however late that is, the first one's
    // timer is due after the second's.
    int firstCalls = -1;
    bool firstPending = false;
    const QPointer<QNetworkReply> secondReply =
        m_communicator->call(QByteArray(), [&](bool ok, const QByteArray &body) {
            second.callback()(ok, body);
            firstCalls = first.calls;
            firstPending = !firstReply.isNull();
        });

    QTRY_COMPARE_WITH_TIMEOUT(second.calls, 1, WAIT_MS);
    QVERIFY(!second.ok);
    // Still within its own 5000 ms.
    QCOMPARE(firstCalls, 0);
    QVERIFY(firstPending);
    if (firstReply)
        firstReply->deleteLater();
}

void TestJsonCommunicator::releasedReplyNeverCallsBack()
{
    m_sim->setBehaviour(ServiceSim::Status, Behaviour::delayed(2000));
    m_communicator->setBaseUrl(SIM_BASE + QStringLiteral("status"));
    Outcome outcome;
    QPointer<QNetworkReply> reply = m_communicator->call(QByteArray(), outcome.callback());
    // Released as the request arrives, so before the late answer however
    // slowly the test runs; the default 5 s time-out gives it time to arrive.
    connect(m_sim, &ServiceSim::requestReceived, this, [&reply](const orvel::sim::HttpRequest &) {
        if (reply)
            reply->deleteLater();
    });
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->requests().size(), 1, WAIT_MS);

    // The service still answers, and the time-out timer still fires and goes.
    QTRY_VERIFY_WITH_TIMEOUT(m_sim->bytesSent() > 0 || m_sim->openConnections() == 0, WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(m_communicator->findChildren<QTimer *>().isEmpty(), WAIT_MS);
    QVERIFY(reply.isNull());
    QCOMPARE(outcome.calls, 0);
}

void TestJsonCommunicator::exactlyOnceAroundTimeOut_data()
{
    QTest::addColumn<int>("delayMs");

    for (int delay = 180; delay <= 220; delay += 5)
        QTest::addRow("answer after %d ms", delay) << delay;
}

// Whichever of answer and time-out comes first, the callback runs once.
void TestJsonCommunicator::exactlyOnceAroundTimeOut()
{
    QFETCH(int, delayMs);

    MessageLog log;
    m_communicator->setTimeout(200);
    m_sim->setBehaviour(ServiceSim::Status, Behaviour::delayed(delayMs));
    m_communicator->setBaseUrl(SIM_BASE + QStringLiteral("status"));
    Outcome outcome;
    const QPointer<QNetworkReply> reply = m_communicator->call(QByteArray(), outcome.callback());
    waitForEnd(outcome, reply);
    QTRY_VERIFY_WITH_TIMEOUT(m_sim->requests().size() == 1, WAIT_MS);
}

void TestJsonCommunicator::callbackMayCallAgain()
{
    m_communicator->setBaseUrl(SIM_BASE + QStringLiteral("config"));
    Outcome second;
    QPointer<QNetworkReply> secondReply;
    Outcome first;
    const QPointer<QNetworkReply> firstReply =
        m_communicator->call(QByteArray(), [&](bool ok, const QByteArray &body) {
            first.callback()(ok, body);
            m_communicator->setBaseUrl(SIM_BASE + QStringLiteral("status"));
            secondReply = m_communicator->call(QByteArray(), second.callback());
        });
    waitForEnd(first, firstReply);
    QTRY_COMPARE_WITH_TIMEOUT(second.calls, 1, WAIT_MS);

    QVERIFY(first.ok);
    QCOMPARE(QJsonDocument::fromJson(first.body).toVariant().toMap(), m_sim->config());
    QVERIFY(second.ok);
    QCOMPARE(QJsonDocument::fromJson(second.body).toVariant().toMap(), m_sim->statusMap());
}

QTEST_GUILESS_MAIN(TestJsonCommunicator)
#include "tst_jsoncommunicator.moc"

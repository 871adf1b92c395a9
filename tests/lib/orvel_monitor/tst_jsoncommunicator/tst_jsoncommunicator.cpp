#include "DeflateStream.h"
#include "JsonCommunicator.h"
#include "LoopbackBlock.h"
#include "MessageLog.h"
#include "PeakMemory.h"
#include "ServiceProcess.h"
#include "ServiceSim.h"
#include "Waiting.h"

#include <QEventLoop>
#include <QMutex>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>

using fixture::WAIT_MS;
using orvel::JsonCommunicator;
using orvel::sim::Behaviour;
using orvel::sim::DeflateStream;
using orvel::sim::ServiceSim;

namespace {

const QHostAddress SIM_ADDRESS = LoopbackBlock::address(10);
const QString SIM_BASE = QStringLiteral("http://%1:10164/api/").arg(SIM_ADDRESS.toString());
// Nothing listens here: connections are refused.
const QString NO_SERVICE_URL = QStringLiteral("http://%1:10164/api/status").arg(LoopbackBlock::host(11));
constexpr int LIMIT = 16777216;
// What a hostile body may cost at the most, whatever it is.
constexpr qint64 HOSTILE_PEAK_BYTES = 64 * 1024 * 1024;
constexpr qint64 GIGABYTE = qint64(1) << 30;
// A second service, for the request after a hostile one.
constexpr int GOOD_SERVICE = 12;
// The stand-in in a process of its own: it sends at its own pace.
const QHostAddress PROCESS_ADDRESS = LoopbackBlock::address(13);
const QString PROCESS_BASE = QStringLiteral("http://%1:10164/api/").arg(PROCESS_ADDRESS.toString());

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

// Runs an event loop until `done` holds, for WAIT_MS at the most. QTest's waits
// sleep between rounds of events, and the communicator takes a body only as
// fast as its thread comes back for the next piece.
bool runUntil(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&]() {
        if (done())
            loop.quit();
    });
    check.start(10);
    QTimer::singleShot(WAIT_MS, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

} // namespace

class TestJsonCommunicator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void streamFarOverLimitIsCutEarly_data();
    void streamFarOverLimitIsCutEarly();
    void emptyBodyGetsOtherwisePuts_data();
    void emptyBodyGetsOtherwisePuts();
    void replySizeLimit_data();
    void replySizeLimit();
    void compressedBodiesArriveAsSent_data();
    void compressedBodiesArriveAsSent();
    void hostileAnswersEndByTheTimeOut_data();
    void hostileAnswersEndByTheTimeOut();
    void failedExchanges_data();
    void failedExchanges();
    void refusedConnectionFailsWithoutTimeOut();
    void silentServiceTimesOutOnce();
    void timeoutAppliesToLaterCalls();
    void releasedReplyNeverCallsBack();
    void releasingStopsAnEndlessTransfer();
    void exactlyOnceAroundTimeOut_data();
    void exactlyOnceAroundTimeOut();
    void callbackMayCallAgain();

private:
    void waitForEnd(Outcome &outcome, const QPointer<QNetworkReply> &reply);
    void requestStatus(Outcome &outcome, const Behaviour &behaviour);
    void requestFromProcess(Outcome &outcome, const Behaviour &behaviour);

    ServiceSim *m_sim = nullptr;
    ServiceProcess m_process;
    JsonCommunicator *m_communicator = nullptr;
};

void TestJsonCommunicator::initTestCase()
{
    QVERIFY2(m_process.start(PROCESS_ADDRESS), qPrintable(m_process.errorString()));
}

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
    QVERIFY(runUntil([&]() { return outcome.calls > 0; }));
    QTRY_VERIFY_WITH_TIMEOUT(reply.isNull(), WAIT_MS);
    // The time-out timers are the communicator's own children; the sockets
    // of kept connections, further down, have timers of their own.
    QTRY_VERIFY_WITH_TIMEOUT(m_communicator->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly).isEmpty(),
                             WAIT_MS);
    QCOMPARE(outcome.calls, 1);
}

// Asks the stand-in, which answers as told, for its status and waits for the end.
void TestJsonCommunicator::requestStatus(Outcome &outcome, const Behaviour &behaviour)
{
    m_sim->setBehaviour(ServiceSim::Status, behaviour);
    m_communicator->setBaseUrl(SIM_BASE + QStringLiteral("status"));
    const QPointer<QNetworkReply> reply = m_communicator->call(QByteArray(), outcome.callback());
    waitForEnd(outcome, reply);
}

// Asks the stand-in in a process of its own for its status, answered as
// told, and waits for the end.
void TestJsonCommunicator::requestFromProcess(Outcome &outcome, const Behaviour &behaviour)
{
    QVERIFY(m_process.setBehaviour(ServiceSim::Status, behaviour));
    m_communicator->setBaseUrl(PROCESS_BASE + QStringLiteral("status"));
    const QPointer<QNetworkReply> reply = m_communicator->call(QByteArray(), outcome.callback());
    waitForEnd(outcome, reply);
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

    const PeakMemory peak;

    MessageLog log;
    Outcome outcome;
    requestStatus(outcome, Behaviour::sized(STREAM_BYTES, announced));
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->openConnections(), 0, WAIT_MS);

    QVERIFY(!outcome.ok);
    QVERIFY(outcome.body.isEmpty());
    const QStringList refusals = log.warnings().filter(QStringLiteral("contains too many bytes for reading"));
    QCOMPARE(refusals.size(), 1);
    QVERIFY2(refusals.first().contains(figure), qPrintable(refusals.first()));
    QVERIFY(refusals.first().contains(QStringLiteral("(max: 16777216)")));

    QVERIFY2(m_sim->bytesSent() < 128 * 1024 * 1024, qPrintable(QString::number(m_sim->bytesSent())));
    QVERIFY2(peak.growth() < 200 * 1024 * 1024, qPrintable(QString::number(peak.growth())));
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
    QCOMPARE(requests.first().header("Accept-Encoding"), QByteArray("identity"));
}

void TestJsonCommunicator::replySizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("empty") << qint64(0) << true << true;
    QTest::newRow("at the limit") << qint64(LIMIT) << true << true;
    QTest::newRow("one over") << qint64(LIMIT + 1) << true << false;
    QTest::newRow("at the limit, length unknown") << qint64(LIMIT) << false << true;
    QTest::newRow("one over, length unknown") << qint64(LIMIT + 1) << false << false;
}

void TestJsonCommunicator::replySizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(bool, announced);
    QFETCH(bool, accepted);

    MessageLog log;
    Outcome outcome;
    requestFromProcess(outcome, Behaviour::sized(size, announced));

    QCOMPARE(outcome.ok, accepted);
    const QStringList refusals = log.warnings().filter(QStringLiteral("contains too many bytes for reading"));
    if (accepted) {
        QCOMPARE(outcome.body.size(), int(size));
        QVERIFY(outcome.body.count('a') == int(size));
        QVERIFY(refusals.isEmpty());
        return;
    }
    QVERIFY(outcome.body.isEmpty());
    QCOMPARE(refusals.size(), 1);
    // Reported once: the abort that stops the transfer is no failure of its own.
    QCOMPARE(log.warnings(), refusals);
    const QString refusal = refusals.first();
    QVERIFY2(refusal.contains(QStringLiteral("Request(%1status).").arg(PROCESS_BASE)), qPrintable(refusal));
    QVERIFY2(refusal.contains(QStringLiteral("(max: 16777216).")), qPrintable(refusal));
    const QRegularExpressionMatch count = QRegularExpression(QStringLiteral("Bytes for reading: (\\d+) "))
                                              .match(refusal);
    QVERIFY2(count.hasMatch(), qPrintable(refusal));
    if (announced)
        QCOMPARE(count.captured(1).toLongLong(), size);
    else
        QVERIFY2(count.captured(1).toLongLong() > LIMIT, qPrintable(refusal));
}

void TestJsonCommunicator::compressedBodiesArriveAsSent_data()
{
    QTest::addColumn<bool>("gzip");
    QTest::addColumn<qint64>("inflated");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("deflate, inflating one over the limit") << false << qint64(LIMIT + 1) << true;
    QTest::newRow("deflate, inflating to a gigabyte") << false << GIGABYTE << true;
    QTest::newRow("gzip, inflating to a gigabyte") << true << GIGABYTE << true;
    // Some 17 MiB as sent.
    QTest::newRow("deflate, over the limit as sent") << false << 17 * GIGABYTE << false;
}

// The manager is asked for no compression, so it inflates nothing: a service
// that compresses all the same has its body passed on as it came, where it
// reads as no JSON, and the limit counts what it sends.
void TestJsonCommunicator::compressedBodiesArriveAsSent()
{
    QFETCH(bool, gzip);
    QFETCH(qint64, inflated);
    QFETCH(bool, accepted);

    DeflateStream sent(inflated, 'a', gzip ? DeflateStream::Gzip : DeflateStream::Zlib);
    const PeakMemory peak;
    MessageLog log;
    Outcome outcome;
    requestStatus(outcome, Behaviour::bomb(inflated, gzip));

    const qint64 peakGrowth = peak.growth();
    QVERIFY2(peakGrowth < HOSTILE_PEAK_BYTES, qPrintable(QString::number(peakGrowth)));
    QCOMPARE(outcome.ok, accepted);
    if (accepted) {
        QCOMPARE(outcome.body, sent.next(LIMIT));
        QVERIFY(log.warnings().isEmpty());
        return;
    }
    QVERIFY(outcome.body.isEmpty());
    QCOMPARE(log.warnings().size(), 1);
    QVERIFY2(log.warnings().first().contains(QStringLiteral("Bytes for reading: %1 ").arg(sent.size())),
             qPrintable(log.warnings().first()));
}

void TestJsonCommunicator::hostileAnswersEndByTheTimeOut_data()
{
    QTest::addColumn<Behaviour>("behaviour");
    QTest::addColumn<QStringList>("endings");
    QTest::addColumn<bool>("endless");

    const QString timeOut = QStringLiteral("There is no response to the last request for too long.");
    const QString tooLarge = QStringLiteral("contains too many bytes for reading");
    const QString longLine = QStringLiteral("Invalid HTTP answer: a line of the head is longer than 8192 bytes");
    const QString manyFields = QStringLiteral("Invalid HTTP answer: more than 100 header fields");

    // Which comes first depends on how fast the machine reads.
    QTest::newRow("one-byte chunks") << Behaviour::endlessChunks() << QStringList{timeOut, tooLarge} << true;
    QTest::newRow("chunk-size line") << Behaviour::chunkSizeLine(qint64(1) << 50)
                                     << QStringList{QStringLiteral("a chunk-size line is longer than 1024 bytes")}
                                     << true;
    QTest::newRow("status line") << Behaviour::endlessStatus() << QStringList{longLine} << true;
    QTest::newRow("header line") << Behaviour::endlessHeader() << QStringList{longLine} << true;
    QTest::newRow("100000 header fields") << Behaviour::headerLines(100000) << QStringList{manyFields} << false;
    QTest::newRow("300 cookies") << Behaviour::cookies(300) << QStringList{manyFields} << false;
}

// A service in a process of its own sends without end, or more than any
// answer needs: the request fails once, by the time-out or sooner, at a
// bounded cost; an endless transfer stops with it (the client closes the
// connection); and the same communicator reaches another service at once,
// while the first would still be sending.
void TestJsonCommunicator::hostileAnswersEndByTheTimeOut()
{
    QFETCH(Behaviour, behaviour);
    QFETCH(QStringList, endings);
    QFETCH(bool, endless);

    ServiceSim good;
    QVERIFY2(good.listen(LoopbackBlock::address(GOOD_SERVICE)), qPrintable(good.errorString()));
    const int abandoned = m_process.abandonedAnswers();
    const PeakMemory peak;
    MessageLog log;
    Outcome hostile;
    requestFromProcess(hostile, behaviour);
    QVERIFY(!hostile.ok);
    // A time-out is followed by the failure it causes ("Operation canceled"),
    // but the request ends once.
    const QStringList warnings = log.warnings();
    const auto tellsAnEnding = [&](const QString &warning) {
        return std::any_of(endings.cbegin(), endings.cend(), [&](const QString &e) { return warning.contains(e); });
    };
    QVERIFY(!warnings.isEmpty());
    QVERIFY2(tellsAnEnding(warnings.first()), qPrintable(warnings.first()));
    QCOMPARE(int(std::count_if(warnings.cbegin(), warnings.cend(), tellsAnEnding)), 1);
    if (endless)
        QTRY_COMPARE_WITH_TIMEOUT(m_process.abandonedAnswers(), abandoned + 1, WAIT_MS);

    m_communicator->setBaseUrl(QStringLiteral("http://%1:10164/api/config").arg(LoopbackBlock::host(GOOD_SERVICE)));
    Outcome answered;
    const QPointer<QNetworkReply> goodReply = m_communicator->call(QByteArray(), answered.callback());
    waitForEnd(answered, goodReply);
    QVERIFY(answered.ok);
    QCOMPARE(answered.body, QByteArray("{}"));

    const qint64 peakGrowth = peak.growth();
    qInfo("peak memory grew by %lld bytes", peakGrowth);
    QVERIFY2(peakGrowth < HOSTILE_PEAK_BYTES, qPrintable(QString::number(peakGrowth)));
}

void TestJsonCommunicator::failedExchanges_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<Behaviour>("behaviour");
    QTest::addColumn<bool>("ok");

    QTest::newRow("404") << QStringLiteral("nothing-here") << Behaviour() << false;
    QTest::newRow("500") << QStringLiteral("status") << Behaviour::status(500) << false;
    QTest::newRow("500 with a JSON body")
        << QStringLiteral("status") << Behaviour::rawBody("{\"stratum\": 1}", 500) << false;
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
    const QStringList failures = log.warnings().filter(
        QStringLiteral("Last JSON request to has been failed. Request (%1). Error: ").arg(url));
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
    QCOMPARE(log.warnings()
                 .filter(QStringLiteral("Last JSON request to has been failed. Request (%1). Error: Connection refused")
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
    QVERIFY2(messages.at(0).contains(QStringLiteral("There is no response to the last request for too long. "
                                                    "Connection will be closed. Request: %1")
                                         .arg(url)),
             qPrintable(messages.at(0)));
    QVERIFY2(
        messages.at(1).contains(
            QStringLiteral("Last JSON request to has been failed. Request (%1). Error: Operation canceled").arg(url)),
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
    const QPointer<QNetworkReply> secondReply = m_communicator->call(QByteArray(),
                                                                     [&](bool ok, const QByteArray &body) {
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
    QTRY_VERIFY_WITH_TIMEOUT(m_communicator->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly).isEmpty(),
                             WAIT_MS);
    QVERIFY(reply.isNull());
    QCOMPARE(outcome.calls, 0);
}

// Nothing but the release can close the connection here: the time-out finds
// no reply left to abort.
void TestJsonCommunicator::releasingStopsAnEndlessTransfer()
{
    m_sim->setBehaviour(ServiceSim::Status, Behaviour::endlessChunks());
    m_communicator->setBaseUrl(SIM_BASE + QStringLiteral("status"));
    Outcome outcome;
    const QPointer<QNetworkReply> reply = m_communicator->call(QByteArray(), outcome.callback());
    QVERIFY(runUntil([this]() { return m_sim->bytesSent() > 1024 * 1024; }));
    reply->deleteLater();

    QTRY_COMPARE_WITH_TIMEOUT(m_sim->abandonedAnswers(), 1, WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(m_communicator->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly).isEmpty(),
                             WAIT_MS);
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
    Outcome outcome;
    requestStatus(outcome, Behaviour::delayed(delayMs));
    QTRY_VERIFY_WITH_TIMEOUT(m_sim->requests().size() == 1, WAIT_MS);
}

void TestJsonCommunicator::callbackMayCallAgain()
{
    m_communicator->setBaseUrl(SIM_BASE + QStringLiteral("config"));
    Outcome second;
    QPointer<QNetworkReply> secondReply;
    Outcome first;
    const QPointer<QNetworkReply> firstReply = m_communicator->call(QByteArray(), [&](bool ok, const QByteArray &body) {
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

// The link's network manager against the toolkit's own: the same requests to
// the same stand-in, in a process of its own, must fail with the same code
// and text, come back with the same status, reason phrase and body, in the
// same order of signals, and must reach the service as the same request.
// Where the manager answers with a reply of its own, that reply also keeps
// no cookies, keeps its connections as the toolkit keeps them, and behaves
// as a network reply should.
//
// The test runs in a network and mount namespace of its own (see
// CMakeLists.txt): the names it asks for resolve from the hosts file beside
// it, to addresses on the namespace's loopback interface, so that no lookup
// or packet leaves it.
#include "ExchangeRecord.h"
#include "LoopbackBlock.h"
#include "ServiceNetworkManager.h"
#include "ServiceProcess.h"
#include "StalledListener.h"
#include "Waiting.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QtTest>

#include <memory>
#include <vector>

using orvel::sim::Behaviour;
using orvel::sim::HttpRequest;
using orvel::sim::ServiceSim;

namespace {

const QHostAddress SERVICE = LoopbackBlock::address(20);
// Nothing listens here: connections are refused.
const QString NOBODY = LoopbackBlock::host(21);
// The service as the hosts file names it, outside 127/8: glibc gives the
// IPv4 addresses of a name only where such an address exists.
const QHostAddress NAMED_SERVICE(QStringLiteral("10.99.1.1"));
// Where hanging.orvel.test points first: a port that takes no connection.
const QHostAddress STALLED(QStringLiteral("::1"));
// The longest the communicator lets a request run.
constexpr int COMMUNICATOR_TIMEOUT_MS = 5000;

QUrl serviceUrl(const QString &endpoint)
{
    return QUrl(QStringLiteral("http://%1:10164/api/%2").arg(SERVICE.toString(), endpoint));
}

QUrl statusUrl(const QString &host)
{
    return QUrl(QStringLiteral("http://%1:10164/api/status").arg(host));
}

QNetworkRequest jsonRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

// An answer given whole, the connection left open after it.
Behaviour raw(const QByteArray &bytes)
{
    return Behaviour::rawAnswer(bytes, true);
}

// Compares what our reply made of an exchange with what the toolkit's made
// of the same: every part that a caller sees.
void compareExchanges(const ExchangeRecord &actual, const ExchangeRecord &expected)
{
    QVERIFY(expected.finished && actual.finished);
    QVERIFY(actual.directReply);
    QCOMPARE(actual.error, expected.error);
    QCOMPARE(actual.errorString, expected.errorString);
    QCOMPARE(actual.status, expected.status);
    QCOMPARE(actual.reasonPhrase, expected.reasonPhrase);
    QCOMPARE(actual.body, expected.body);
    QCOMPARE(actual.signalOrder, expected.signalOrder);
    QCOMPARE(actual.lastReceived, expected.lastReceived);
    QCOMPARE(actual.lastTotal, expected.lastTotal);
    QCOMPARE(actual.signalsAfterFinished, 0);
}

// Deletes the reply whose signal it receives.
class Deleter : public QObject
{
    Q_OBJECT

public:
    int deleted = 0;

public Q_SLOTS:
    void deleteSender()
    {
        ++deleted;
        delete sender();
    }
};

// Aborts the reply whose signal it receives.
class Aborter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

public Q_SLOTS:
    void abortSender() { qobject_cast<QNetworkReply *>(sender())->abort(); }
};

// Connects `signal` (a normalized signature) of `reply` to `slot` of `receiver`.
bool connectSignal(QNetworkReply *reply, const QByteArray &signal, QObject *receiver, const char *slot)
{
    const int signalIndex = reply->metaObject()->indexOfSignal(signal.constData());
    const int slotIndex = receiver->metaObject()->indexOfSlot(slot);
    return signalIndex >= 0 && slotIndex >= 0
           && QObject::connect(reply, reply->metaObject()->method(signalIndex), receiver,
                               receiver->metaObject()->method(slotIndex));
}

} // namespace

Q_DECLARE_METATYPE(ServiceSim::Endpoint)

class tst_ServiceNetworkManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void sameOutcomeAsTheToolkit_data();
    void sameOutcomeAsTheToolkit();
    void hostsReachedAsWithTheToolkit_data();
    void hostsReachedAsWithTheToolkit();
    void cancelledAsWithTheToolkit_data();
    void cancelledAsWithTheToolkit();
    void abortedFromItsOwnSignalsAsTheToolkit_data();
    void abortedFromItsOwnSignalsAsTheToolkit();
    void deletedInAnyOfItsOwnSignals_data();
    void deletedInAnyOfItsOwnSignals();
    void readBufferSizeHolds();
    void cookiesAreNeverSentBack();

    void tenCallsInARowShareAConnection();
    void roundsOfThreeShareThreeConnections();
    void sixConnectionsAtMost();
    void connectionsKeptAsTheToolkitKeepsThem_data();
    void connectionsKeptAsTheToolkitKeepsThem();
    void keptConnectionClosedWhileIdleCostsNoRequest();
    void keptConnectionClosedAsTheRequestArrivesCostsNoRequest();

private:
    // The one request the stand-in received since the last call.
    HttpRequest takeRequest();
    // Runs `calls` requests for the status, `atOnce` at a time, and returns
    // how many connections the stand-in accepted meanwhile.
    int connectionsFor(QNetworkAccessManager &manager, int calls, int atOnce = 1);

    ServiceProcess m_service;
    ServiceProcess m_named_service;
    StalledListener m_stalled;
    QNetworkAccessManager m_toolkit;
    orvel::ServiceNetworkManager m_ours;
};

void tst_ServiceNetworkManager::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("ORVEL_IN_NAMESPACE"))
        QSKIP("runs in a namespace of its own: start it through CTest");
    // The toolkit asks the proxy settings for the named service.
    for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
    QVERIFY2(m_service.start(SERVICE), qPrintable(m_service.errorString()));
    QVERIFY(m_service.setConfig({{QStringLiteral("offset limit"), 1000}}));
    QVERIFY2(m_named_service.start(NAMED_SERVICE), qPrintable(m_named_service.errorString()));
    QVERIFY2(m_stalled.listen(STALLED, LoopbackBlock::SERVICE_PORT), qPrintable(m_stalled.errorString()));
}

void tst_ServiceNetworkManager::init()
{
    QVERIFY(m_service.resetBehaviours());
    QVERIFY(m_service.clearRequests());
}

HttpRequest tst_ServiceNetworkManager::takeRequest()
{
    const QList<HttpRequest> requests = m_service.requests();
    m_service.clearRequests();
    return requests.value(0);
}

void tst_ServiceNetworkManager::sameOutcomeAsTheToolkit_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<ServiceSim::Endpoint>("answering");
    QTest::addColumn<Behaviour>("behaviour");
    QTest::addColumn<int>("error");

    const QByteArray config("{\n    \"offset limit\": 2000\n}\n");
    QTest::newRow("status") << "status" << QByteArray() << ServiceSim::Status << Behaviour()
                            << int(QNetworkReply::NoError);
    QTest::newRow("configuration sent") << "config" << config << ServiceSim::ConfigPut << Behaviour()
                                        << int(QNetworkReply::NoError);
    QTest::newRow("empty body") << "status" << QByteArray() << ServiceSim::Status << Behaviour::rawBody("")
                                << int(QNetworkReply::NoError);
    QTest::newRow("body until the close") << "status" << QByteArray() << ServiceSim::Status
                                          << Behaviour::sized(70000, false) << int(QNetworkReply::NoError);
    QTest::newRow("chunked, empty") << "status" << QByteArray() << ServiceSim::Status << Behaviour::chunkSizeLine(3)
                                    << int(QNetworkReply::NoError);
    QTest::newRow("a few header fields") << "status" << QByteArray() << ServiceSim::Status << Behaviour::headerLines(40)
                                         << int(QNetworkReply::NoError);
    QTest::newRow("404") << "nothing-here" << QByteArray() << ServiceSim::Status << Behaviour()
                         << int(QNetworkReply::ContentNotFoundError);
    QTest::newRow("405") << "status" << QByteArray("{}") << ServiceSim::Status << Behaviour()
                         << int(QNetworkReply::ContentOperationNotPermittedError);
    QTest::newRow("500 with a body") << "status" << QByteArray() << ServiceSim::Status
                                     << Behaviour::rawBody("{\"stratum\": 1}", 500)
                                     << int(QNetworkReply::InternalServerError);
    QTest::newRow("503") << "config" << QByteArray() << ServiceSim::ConfigGet << Behaviour::status(503)
                         << int(QNetworkReply::ServiceUnavailableError);
    QTest::newRow("599") << "status" << QByteArray() << ServiceSim::Status << Behaviour::status(599)
                         << int(QNetworkReply::UnknownServerError);
    QTest::newRow("closed without an answer") << "status" << QByteArray() << ServiceSim::Status << Behaviour::closing()
                                              << int(QNetworkReply::RemoteHostClosedError);
    QTest::newRow("closed without an answer, PUT") << "config" << config << ServiceSim::ConfigPut
                                                   << Behaviour::closing() << int(QNetworkReply::RemoteHostClosedError);

    // Connections kept, or not, by what the answer says.
    const QByteArray twoBytes("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
    QTest::newRow("Connection: close, then closed")
        << "status" << QByteArray() << ServiceSim::Status
        << Behaviour::rawAnswer("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\n{}")
        << int(QNetworkReply::NoError);
    QTest::newRow("Connection: close, left open")
        << "status" << QByteArray() << ServiceSim::Status
        << raw("HTTP/1.1 200 OK\r\nConnection: Close\r\nContent-Length: 2\r\n\r\n{}") << int(QNetworkReply::NoError);
    QTest::newRow("HTTP/1.0, then closed")
        << "status" << QByteArray() << ServiceSim::Status
        << Behaviour::rawAnswer("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\n{}") << int(QNetworkReply::NoError);
    QTest::newRow("HTTP/1.0, kept alive")
        << "status" << QByteArray() << ServiceSim::Status
        << raw("HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\n{}")
        << int(QNetworkReply::NoError);
    QTest::newRow("chunked, kept") << "status" << QByteArray() << ServiceSim::Status
                                   << raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n")
                                   << int(QNetworkReply::NoError);
    QTest::newRow("bytes beyond the length")
        << "status" << QByteArray() << ServiceSim::Status << raw(twoBytes + "garbage") << int(QNetworkReply::NoError);
    QTest::newRow("kept connection closed at the next request")
        << "status" << QByteArray() << ServiceSim::Status << Behaviour::closingWhenReused()
        << int(QNetworkReply::NoError);
    QTest::newRow("kept connection closed at the next request, PUT")
        << "config" << config << ServiceSim::ConfigPut << Behaviour::closingWhenReused() << int(QNetworkReply::NoError);

    // The toolkit's texts and reason phrases.
    QTest::newRow("401") << "status" << QByteArray() << ServiceSim::Status << Behaviour::status(401)
                         << int(QNetworkReply::AuthenticationRequiredError);
    QTest::newRow("401 with a challenge")
        << "status" << QByteArray() << ServiceSim::Status
        << raw("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"orvel\"\r\nContent-Length: 2\r\n\r\n{}")
        << int(QNetworkReply::AuthenticationRequiredError);
    QTest::newRow("407") << "status" << QByteArray() << ServiceSim::Status << Behaviour::status(407)
                         << int(QNetworkReply::ProxyAuthenticationRequiredError);
    QTest::newRow("404 without a reason phrase")
        << "status" << QByteArray() << ServiceSim::Status << raw("HTTP/1.1 404\r\nContent-Length: 2\r\n\r\n{}")
        << int(QNetworkReply::ContentNotFoundError);
    QTest::newRow("404 with an empty reason phrase")
        << "status" << QByteArray() << ServiceSim::Status << raw("HTTP/1.1 404 \r\nContent-Length: 2\r\n\r\n{}")
        << int(QNetworkReply::ContentNotFoundError);
    QTest::newRow("200 without a reason phrase")
        << "status" << QByteArray() << ServiceSim::Status << raw("HTTP/1.1 200\r\nContent-Length: 2\r\n\r\n{}")
        << int(QNetworkReply::NoError);
    QTest::newRow("Latin-1 reason phrase") << "status" << QByteArray() << ServiceSim::Status
                                           << raw("HTTP/1.1 404 Nicht gef\xfcnden\r\nContent-Length: 2\r\n\r\n{}")
                                           << int(QNetworkReply::ContentNotFoundError);
    QTest::newRow("204") << "status" << QByteArray() << ServiceSim::Status << raw("HTTP/1.1 204 No Content\r\n\r\n")
                         << int(QNetworkReply::NoError);
    QTest::newRow("302, not followed") << "status" << QByteArray() << ServiceSim::Status << Behaviour::status(302)
                                       << int(QNetworkReply::NoError);
    const std::vector<std::pair<int, QNetworkReply::NetworkError>> statuses = {
        {400, QNetworkReply::ProtocolInvalidOperationError},
        {403, QNetworkReply::ContentAccessDenied},
        {409, QNetworkReply::ContentConflictError},
        {410, QNetworkReply::ContentGoneError},
        {418, QNetworkReply::ProtocolInvalidOperationError},
        {422, QNetworkReply::UnknownContentError},
        {501, QNetworkReply::OperationNotImplementedError},
        {502, QNetworkReply::UnknownServerError},
        {600, QNetworkReply::UnknownServerError}};
    for (const auto &status : statuses) {
        QTest::addRow("%d", status.first)
            << "status" << QByteArray() << ServiceSim::Status << Behaviour::status(status.first) << int(status.second);
    }

    // Signals as a body comes in many pieces, long enough for progress
    // between them.
    QTest::newRow("a large body") << "status" << QByteArray() << ServiceSim::Status
                                  << Behaviour::sized(32 * 1024 * 1024) << int(QNetworkReply::NoError);
    QTest::newRow("a large body until the close") << "status" << QByteArray() << ServiceSim::Status
                                                  << Behaviour::sized(1000000, false) << int(QNetworkReply::NoError);

    // Sloppy answers that the toolkit reads, sent as raw bytes.
    const QByteArray ok("HTTP/1.1 200 OK\r\n");
    const QByteArray json("{\"stratum\": 1}");
    const QByteArray length("Content-Length: 14\r\n");
    const QByteArray padding = QByteArray("X-Pad: " + QByteArray(7000, 'p') + "\r\n").repeated(6);
    QTest::newRow("blank before the colon")
        << "status" << QByteArray() << ServiceSim::Status
        << Behaviour::rawAnswer(ok + "Content-Type : application/json\r\nContent-Length : 14\r\n\r\n" + json)
        << int(QNetworkReply::NoError);
    QTest::newRow("line without a colon")
        << "status" << QByteArray() << ServiceSim::Status
        << Behaviour::rawAnswer(ok + "Not a field\r\nX-A: 1\r\n" + length + "\r\n" + json)
        << int(QNetworkReply::NoError);
    // The length's line becomes part of a name: the body runs until the close.
    QTest::newRow("line without a colon before the length")
        << "status" << QByteArray() << ServiceSim::Status
        << Behaviour::rawAnswer(ok + "Not a field\r\n" + length + "\r\n" + json + "MORE")
        << int(QNetworkReply::NoError);
    QTest::newRow("names outside the token characters")
        << "status" << QByteArray() << ServiceSim::Status
        << Behaviour::rawAnswer(ok + "X(Foo): 1\r\nX-Caf\xe9: 1\r\n" + length + "\r\n" + json)
        << int(QNetworkReply::NoError);
    QTest::newRow("length with leading zeros")
        << "status" << QByteArray() << ServiceSim::Status
        << Behaviour::rawAnswer(ok + "Content-Length: " + QByteArray(30, '0') + "14\r\n\r\n" + json)
        << int(QNetworkReply::NoError);
    QTest::newRow("chunk sizes with leading zeros")
        << "status" << QByteArray() << ServiceSim::Status
        << Behaviour::rawAnswer(ok + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray(20, '0') + "e\r\n" + json
                                + "\r\n" + QByteArray(20, '0') + "\r\n\r\n")
        << int(QNetworkReply::NoError);
    QTest::newRow("identity beside a length, kept open")
        << "status" << QByteArray() << ServiceSim::Status
        << Behaviour::rawAnswer(ok + "Transfer-Encoding: identity\r\n" + length + "\r\n" + json, true)
        << int(QNetworkReply::NoError);
    QTest::newRow("interim and final head, over 64 KiB together")
        << "status" << QByteArray() << ServiceSim::Status
        << Behaviour::rawAnswer("HTTP/1.1 100 Continue\r\n" + padding + "\r\n" + ok + padding + length + "\r\n" + json)
        << int(QNetworkReply::NoError);
    QTest::newRow("head and trailers, over 64 KiB together")
        << "status" << QByteArray() << ServiceSim::Status
        << Behaviour::rawAnswer(ok + padding + "Transfer-Encoding: chunked\r\n\r\ne\r\n" + json + "\r\n0\r\n" + padding
                                + "\r\n")
        << int(QNetworkReply::NoError);
    QTest::newRow("404, NUL in the reason phrase")
        << "status" << QByteArray() << ServiceSim::Status
        << Behaviour::rawAnswer(QByteArray("HTTP/1.1 404 Not\0Found\r\nContent-Length: 0\r\n\r\n", 45))
        << int(QNetworkReply::ContentNotFoundError);
}

// Each side asks twice, so that the second exchange goes on a connection
// that the first one left, where it was kept.
void tst_ServiceNetworkManager::sameOutcomeAsTheToolkit()
{
    QFETCH(QString, endpoint);
    QFETCH(QByteArray, body);
    QFETCH(ServiceSim::Endpoint, answering);
    QFETCH(Behaviour, behaviour);
    QFETCH(int, error);

    QVERIFY(m_service.setBehaviour(answering, behaviour));
    const ExchangeRecord expected = ExchangeRecord::run(m_toolkit, serviceUrl(endpoint), body);
    const ExchangeRecord expectedAgain = ExchangeRecord::run(m_toolkit, serviceUrl(endpoint), body);
    const HttpRequest expectedRequest = takeRequest();
    const ExchangeRecord actual = ExchangeRecord::run(m_ours, serviceUrl(endpoint), body);
    const ExchangeRecord actualAgain = ExchangeRecord::run(m_ours, serviceUrl(endpoint), body);
    const HttpRequest actualRequest = takeRequest();

    QCOMPARE(int(expected.error), error);
    compareExchanges(actual, expected);
    if (QTest::currentTestFailed())
        return;
    compareExchanges(actualAgain, expectedAgain);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(actualRequest.method, expectedRequest.method);
    QCOMPARE(actualRequest.path, expectedRequest.path);
    QCOMPARE(actualRequest.header("Host"), expectedRequest.header("Host"));
    QCOMPARE(actualRequest.header("Content-Type"), expectedRequest.header("Content-Type"));
    QCOMPARE(actualRequest.header("Accept-Encoding"), QByteArray("identity"));
    QCOMPARE(actualRequest.body, expectedRequest.body);
}

void tst_ServiceNetworkManager::hostsReachedAsWithTheToolkit_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<int>("error");

    QTest::newRow("connection refused") << statusUrl(NOBODY) << int(QNetworkReply::ConnectionRefusedError);
    QTest::newRow("host not found") << statusUrl(QStringLiteral("nowhere.orvel.test"))
                                    << int(QNetworkReply::HostNotFoundError);
    QTest::newRow("an address outside 127/8") << statusUrl(NAMED_SERVICE.toString()) << int(QNetworkReply::NoError);
    QTest::newRow("a name with one address")
        << statusUrl(QStringLiteral("service.orvel.test")) << int(QNetworkReply::NoError);
    // An IPv6 address that takes no connection, then the service's.
    QTest::newRow("a name whose first address hangs")
        << statusUrl(QStringLiteral("hanging.orvel.test")) << int(QNetworkReply::NoError);
    // An IPv6 address that refuses, then the service's.
    QTest::newRow("a name whose first address refuses")
        << statusUrl(QStringLiteral("refusing.orvel.test")) << int(QNetworkReply::NoError);
    // An IPv6 and an IPv4 address, each refusing.
    QTest::newRow("a name whose every address refuses")
        << statusUrl(QStringLiteral("nobody.orvel.test")) << int(QNetworkReply::ConnectionRefusedError);
    QTest::newRow("an address that no route leads to")
        << statusUrl(QStringLiteral("10.99.2.1")) << int(QNetworkReply::UnknownNetworkError);
    QTest::newRow("an IPv6 address that refuses")
        << statusUrl(QStringLiteral("[2001:db8::1]")) << int(QNetworkReply::ConnectionRefusedError);
}

// Ended, as the communicator ends it, at its time-out: a name must be
// reached before then. How long each side took is printed, as a figure,
// not a verdict.
void tst_ServiceNetworkManager::hostsReachedAsWithTheToolkit()
{
    QFETCH(QUrl, url);
    QFETCH(int, error);

    const auto timeOut = [](QNetworkReply *reply) {
        QTimer::singleShot(COMMUNICATOR_TIMEOUT_MS, reply, [reply]() { reply->abort(); });
    };
    const ExchangeRecord expected = ExchangeRecord::run(m_toolkit, url, QByteArray(), timeOut);
    const ExchangeRecord actual = ExchangeRecord::run(m_ours, url, QByteArray(), timeOut);
    qInfo("%s: the toolkit's manager took %lld ms, ours %lld ms", QTest::currentDataTag(), expected.elapsedMs,
          actual.elapsedMs);

    QCOMPARE(int(expected.error), error);
    compareExchanges(actual, expected);
}

void tst_ServiceNetworkManager::cancelledAsWithTheToolkit_data()
{
    QTest::addColumn<bool>("byClose");

    // As the communicator's time-out does.
    QTest::newRow("abort") << false;
    QTest::newRow("close") << true;
}

// Cancelled while the service keeps silent. The toolkit's close() ends the
// reply as its abort() does; ours closes the connection then, either way,
// rather than leave it to a service that may never answer. Idle kept
// connections are closed while this waits, so that only a request still
// going on keeps one open.
void tst_ServiceNetworkManager::cancelledAsWithTheToolkit()
{
    QFETCH(bool, byClose);

    QVERIFY(m_service.setBehaviour(ServiceSim::Status, Behaviour::silent()));
    const auto cancelOnArrival = [this, byClose](QNetworkReply *reply) {
        QTRY_VERIFY_WITH_TIMEOUT(!m_service.requests().isEmpty(), fixture::WAIT_MS);
        QVERIFY(m_service.clearRequests());
        QSignalSpy failed(reply, &QNetworkReply::errorOccurred);
        if (byClose)
            reply->close();
        else
            reply->abort();
        // At once, inside the call.
        QCOMPARE(failed.size(), 1);
        QVERIFY(reply->isFinished());
    };
    const auto noneGoesOn = [this]() { return m_service.closeIdleConnections() && m_service.openConnections() == 0; };
    const ExchangeRecord expected = ExchangeRecord::run(m_toolkit, serviceUrl(QStringLiteral("status")), QByteArray(),
                                                        cancelOnArrival);
    // The toolkit's request goes with its reply.
    QTRY_VERIFY_WITH_TIMEOUT(noneGoesOn(), fixture::WAIT_MS);
    const auto cancelAndSee = [&](QNetworkReply *reply) {
        cancelOnArrival(reply);
        QTRY_VERIFY_WITH_TIMEOUT(noneGoesOn(), fixture::WAIT_MS);
    };
    const ExchangeRecord actual = ExchangeRecord::run(m_ours, serviceUrl(QStringLiteral("status")), QByteArray(),
                                                      cancelAndSee);

    QCOMPARE(expected.error, QNetworkReply::OperationCanceledError);
    compareExchanges(actual, expected);
}

void tst_ServiceNetworkManager::abortedFromItsOwnSignalsAsTheToolkit_data()
{
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<Behaviour>("behaviour");

    // Late enough for a progress before the body ends: the toolkit sends
    // none within 100 ms of the request.
    Behaviour lateBody = Behaviour::sized(300000);
    lateBody.delayMs = 150;
    QTest::newRow("metaDataChanged") << QByteArray("metaDataChanged()") << lateBody;
    QTest::newRow("readyRead") << QByteArray("readyRead()") << lateBody;
    QTest::newRow("downloadProgress") << QByteArray("downloadProgress(qint64,qint64)") << lateBody;
    QTest::newRow("errorOccurred") << QByteArray("errorOccurred(QNetworkReply::NetworkError)")
                                   << Behaviour::status(404);
}

// A handler that aborts ends the reply: nothing follows its finished().
void tst_ServiceNetworkManager::abortedFromItsOwnSignalsAsTheToolkit()
{
    QFETCH(QByteArray, signal);
    QFETCH(Behaviour, behaviour);

    QVERIFY(m_service.setBehaviour(ServiceSim::Status, behaviour));
    const auto abortIn = [&signal](QNetworkReply *reply) {
        QVERIFY(connectSignal(reply, signal, new Aborter(reply), "abortSender()"));
    };
    const ExchangeRecord expected = ExchangeRecord::run(m_toolkit, serviceUrl(QStringLiteral("status")), QByteArray(),
                                                        abortIn);
    const ExchangeRecord actual = ExchangeRecord::run(m_ours, serviceUrl(QStringLiteral("status")), QByteArray(),
                                                      abortIn);

    QCOMPARE(actual.error, expected.error);
    QCOMPARE(actual.errorString, expected.errorString);
    QCOMPARE(actual.signalOrder, expected.signalOrder);
    QCOMPARE(actual.signalsAfterFinished, 0);
}

void tst_ServiceNetworkManager::deletedInAnyOfItsOwnSignals_data()
{
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Behaviour>("behaviour");

    const QByteArray config("{\"offset limit\": 2000}");
    QTest::newRow("metaDataChanged") << QByteArray("metaDataChanged()") << QByteArray() << Behaviour::sized(300000);
    QTest::newRow("readyRead") << QByteArray("readyRead()") << QByteArray() << Behaviour::sized(300000);
    QTest::newRow("downloadProgress") << QByteArray("downloadProgress(qint64,qint64)") << QByteArray()
                                      << Behaviour::sized(300000);
    QTest::newRow("uploadProgress") << QByteArray("uploadProgress(qint64,qint64)") << config << Behaviour::delayed(50);
    QTest::newRow("errorOccurred") << QByteArray("errorOccurred(QNetworkReply::NetworkError)") << QByteArray()
                                   << Behaviour::status(404);
    QTest::newRow("errorOccurred, closed early")
        << QByteArray("errorOccurred(QNetworkReply::NetworkError)") << QByteArray() << Behaviour::closing();
    QTest::newRow("readChannelFinished") << QByteArray("readChannelFinished()") << QByteArray() << Behaviour();
    QTest::newRow("finished") << QByteArray("finished()") << QByteArray() << Behaviour();
}

// Deleted at once, not later: the reply touches nothing of itself after a
// signal whose handler may have deleted it, and the manager goes on.
void tst_ServiceNetworkManager::deletedInAnyOfItsOwnSignals()
{
    QFETCH(QByteArray, signal);
    QFETCH(QByteArray, body);
    QFETCH(Behaviour, behaviour);

    const ServiceSim::Endpoint endpoint = body.isEmpty() ? ServiceSim::Status : ServiceSim::ConfigPut;
    QVERIFY(m_service.setBehaviour(endpoint, behaviour));
    const QUrl url = serviceUrl(body.isEmpty() ? QStringLiteral("status") : QStringLiteral("config"));
    QNetworkReply *reply = body.isEmpty() ? m_ours.get(jsonRequest(url)) : m_ours.put(jsonRequest(url), body);
    const QPointer<QNetworkReply> guard(reply);
    Deleter deleter;
    QVERIFY(connectSignal(reply, signal, &deleter, "deleteSender()"));
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), fixture::WAIT_MS);
    QCOMPARE(deleter.deleted, 1);

    QVERIFY(m_service.resetBehaviours());
    QCOMPARE(ExchangeRecord::run(m_ours, serviceUrl(QStringLiteral("status")), QByteArray()).error,
             QNetworkReply::NoError);
}

// A reader that waits lets the reply hold no more than its buffer's size:
// the connection is left unread meanwhile, and read again as it takes. The
// named service serves nothing else meanwhile, so that what it sent is
// this reply's.
void tst_ServiceNetworkManager::readBufferSizeHolds()
{
    constexpr qint64 LIMIT = 16 * 1024;
    constexpr qint64 BODY = 4 * 1024 * 1024;
    QVERIFY(m_named_service.setBehaviour(ServiceSim::Status, Behaviour::sized(BODY)));
    const qint64 sentBefore = m_named_service.bytesSent();
    QNetworkReply *reply = m_ours.get(jsonRequest(statusUrl(NAMED_SERVICE.toString())));
    const std::unique_ptr<QNetworkReply> owner(reply);
    reply->setReadBufferSize(LIMIT);

    // More than the reply and its socket may hold has gone out: a reply
    // that took it all would hold it now.
    QTRY_VERIFY_WITH_TIMEOUT(reply->bytesAvailable() > 0, fixture::WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(m_named_service.bytesSent() - sentBefore > 8 * LIMIT, fixture::WAIT_MS);
    QVERIFY2(reply->bytesAvailable() <= LIMIT, qPrintable(QString::number(reply->bytesAvailable())));

    qint64 received = 0;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&received, reply]() {
        QVERIFY(reply->bytesAvailable() <= LIMIT);
        received += reply->readAll().size();
    });
    received += reply->readAll().size();
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(reply->isFinished() || finished.wait(fixture::WAIT_MS));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(received, BODY);
}

// The toolkit's manager would send every cookie back with each request.
void tst_ServiceNetworkManager::cookiesAreNeverSentBack()
{
    QVERIFY(m_service.setBehaviour(ServiceSim::Status, Behaviour::cookies(5)));
    for (int i = 0; i < 2; ++i)
        ExchangeRecord::run(m_toolkit, serviceUrl(QStringLiteral("status")), QByteArray());
    const QList<HttpRequest> toolkitRequests = m_service.requests();
    QCOMPARE(toolkitRequests.size(), 2);
    QVERIFY(toolkitRequests.at(1).header("Cookie").contains("orvel4=4"));
    QVERIFY(m_service.clearRequests());

    for (int i = 0; i < 3; ++i) {
        const ExchangeRecord record = ExchangeRecord::run(m_ours, serviceUrl(QStringLiteral("status")), QByteArray());
        QCOMPARE(record.error, QNetworkReply::NoError);
    }
    const QList<HttpRequest> requests = m_service.requests();
    QCOMPARE(requests.size(), 3);
    for (const HttpRequest &request : requests)
        QVERIFY2(!request.hasHeader("Cookie"), request.header("Cookie").constData());
}

int tst_ServiceNetworkManager::connectionsFor(QNetworkAccessManager &manager, int calls, int atOnce)
{
    const int acceptedBefore = m_service.acceptedConnections();
    for (int done = 0; done < calls; done += atOnce) {
        std::vector<std::unique_ptr<QNetworkReply>> replies;
        for (int i = 0; i < atOnce; ++i)
            replies.emplace_back(manager.get(jsonRequest(serviceUrl(QStringLiteral("status")))));
        for (const auto &reply : replies) {
            QSignalSpy finished(reply.get(), &QNetworkReply::finished);
            if (!reply->isFinished() && !finished.wait(fixture::WAIT_MS))
                return -1;
            if (reply->error() != QNetworkReply::NoError) {
                qWarning("%s", qPrintable(reply->errorString()));
                return -1;
            }
        }
    }
    return m_service.acceptedConnections() - acceptedBefore;
}

void tst_ServiceNetworkManager::tenCallsInARowShareAConnection()
{
    orvel::ServiceNetworkManager ours;
    const int connections = connectionsFor(ours, 10);
    QVERIFY(connections > 0);
    QVERIFY2(connections <= 2, qPrintable(QString::number(connections)));
}

void tst_ServiceNetworkManager::roundsOfThreeShareThreeConnections()
{
    orvel::ServiceNetworkManager ours;
    const int connections = connectionsFor(ours, 15, 3);
    QVERIFY(connections > 0);
    QVERIFY2(connections <= 3, qPrintable(QString::number(connections)));
}

// As the toolkit: the requests beyond wait for a connection to come free.
void tst_ServiceNetworkManager::sixConnectionsAtMost()
{
    QVERIFY(m_service.setBehaviour(ServiceSim::Status, Behaviour::delayed(100)));
    orvel::ServiceNetworkManager ours;
    const int connections = connectionsFor(ours, 20, 20);
    QVERIFY(connections > 0);
    QVERIFY2(connections <= 6, qPrintable(QString::number(connections)));
    QCOMPARE(m_service.requests().size(), 20);
}

void tst_ServiceNetworkManager::connectionsKeptAsTheToolkitKeepsThem_data()
{
    QTest::addColumn<Behaviour>("behaviour");

    QTest::newRow("normal answer") << Behaviour();
    QTest::newRow("Connection: close") << raw("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\n{}");
    QTest::newRow("HTTP/1.0") << raw("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\n{}");
    QTest::newRow("HTTP/1.0, keep-alive")
        << raw("HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 2\r\n\r\n{}");
    QTest::newRow("chunked") << raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n");
    QTest::newRow("404") << Behaviour::rawBody("{}", 404);
    QTest::newRow("204") << raw("HTTP/1.1 204 No Content\r\n\r\n");
}

// Three calls in a row, each side with a manager of its own; errors count
// as calls too.
void tst_ServiceNetworkManager::connectionsKeptAsTheToolkitKeepsThem()
{
    QFETCH(Behaviour, behaviour);

    QVERIFY(m_service.setBehaviour(ServiceSim::Status, behaviour));
    const auto connectionsOf = [this](QNetworkAccessManager &manager) {
        const int acceptedBefore = m_service.acceptedConnections();
        for (int i = 0; i < 3; ++i)
            ExchangeRecord::run(manager, serviceUrl(QStringLiteral("status")), QByteArray());
        return m_service.acceptedConnections() - acceptedBefore;
    };
    QNetworkAccessManager toolkit;
    orvel::ServiceNetworkManager ours;
    const int expected = connectionsOf(toolkit);
    QCOMPARE(connectionsOf(ours), expected);
}

// The service closes the kept connection while it is idle (its keep-alive
// time ran out): the next request goes on a new one, and only once.
void tst_ServiceNetworkManager::keptConnectionClosedWhileIdleCostsNoRequest()
{
    orvel::ServiceNetworkManager ours;
    QCOMPARE(ExchangeRecord::run(ours, serviceUrl(QStringLiteral("status")), QByteArray()).error,
             QNetworkReply::NoError);
    QVERIFY(m_service.closeIdleConnections());
    // Our side sees the close while this waits.
    QTRY_COMPARE_WITH_TIMEOUT(m_service.openConnections(), 0, fixture::WAIT_MS);
    const int acceptedBefore = m_service.acceptedConnections();
    QCOMPARE(ExchangeRecord::run(ours, serviceUrl(QStringLiteral("status")), QByteArray()).error,
             QNetworkReply::NoError);
    QCOMPARE(m_service.acceptedConnections() - acceptedBefore, 1);
    QCOMPARE(m_service.requests().size(), 2);
}

// The service closes each kept connection as the next request on it
// arrives: the request goes once more on a new connection, and succeeds.
void tst_ServiceNetworkManager::keptConnectionClosedAsTheRequestArrivesCostsNoRequest()
{
    QVERIFY(m_service.setBehaviour(ServiceSim::Status, Behaviour::closingWhenReused()));
    orvel::ServiceNetworkManager ours;
    for (int i = 0; i < 10; ++i) {
        const ExchangeRecord record = ExchangeRecord::run(ours, serviceUrl(QStringLiteral("status")), QByteArray());
        QCOMPARE(record.error, QNetworkReply::NoError);
        QVERIFY(!record.body.isEmpty());
    }
    // Each call after the first: once on the kept connection, once on a new one.
    QCOMPARE(m_service.requests().size(), 19);
}

QTEST_GUILESS_MAIN(tst_ServiceNetworkManager)
#include "tst_servicenetworkmanager.moc"

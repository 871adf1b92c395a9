// The link's network manager against the toolkit's own: the same requests to
// the same stand-in, in a process of its own, must fail with the same code
// and text and come back with the same body, and must reach the service as
// the same request. Where the manager answers with a reply of its own, that
// reply also keeps no cookies.
#include "ExchangeRecord.h"
#include "LoopbackBlock.h"
#include "ServiceNetworkManager.h"
#include "ServiceProcess.h"
#include "Waiting.h"

#include <QNetworkAccessManager>
#include <QtTest>

using orvel::sim::Behaviour;
using orvel::sim::HttpRequest;
using orvel::sim::ServiceSim;

namespace {

const QHostAddress SERVICE = LoopbackBlock::address(20);
// Nothing listens here: connections are refused.
const QString NOBODY = LoopbackBlock::host(21);

QUrl serviceUrl(const QString &endpoint)
{
    return QUrl(QStringLiteral("http://%1:10164/api/%2").arg(SERVICE.toString(), endpoint));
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
    void unreachableHostsFailAsWithTheToolkit_data();
    void unreachableHostsFailAsWithTheToolkit();
    void cancelledAsWithTheToolkit();
    void cookiesAreNeverSentBack();

private:
    // The one request the stand-in received since the last call.
    HttpRequest takeRequest();

    ServiceProcess m_service;
    QNetworkAccessManager m_toolkit;
    orvel::ServiceNetworkManager m_ours;
};

void tst_ServiceNetworkManager::initTestCase()
{
    QVERIFY2(m_service.start(SERVICE), qPrintable(m_service.errorString()));
    QVERIFY(m_service.setConfig({{QStringLiteral("offset limit"), 1000}}));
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

void tst_ServiceNetworkManager::sameOutcomeAsTheToolkit()
{
    QFETCH(QString, endpoint);
    QFETCH(QByteArray, body);
    QFETCH(ServiceSim::Endpoint, answering);
    QFETCH(Behaviour, behaviour);
    QFETCH(int, error);

    QVERIFY(m_service.setBehaviour(answering, behaviour));
    const ExchangeRecord expected = ExchangeRecord::run(m_toolkit, serviceUrl(endpoint), body);
    const HttpRequest expectedRequest = takeRequest();
    const ExchangeRecord actual = ExchangeRecord::run(m_ours, serviceUrl(endpoint), body);
    const HttpRequest actualRequest = takeRequest();

    QVERIFY(expected.finished && actual.finished);
    QVERIFY(actual.directReply);
    QCOMPARE(int(expected.error), error);
    QCOMPARE(actual.error, expected.error);
    QCOMPARE(actual.errorString, expected.errorString);
    QCOMPARE(actual.status, expected.status);
    QCOMPARE(actual.body, expected.body);

    QCOMPARE(actualRequest.method, expectedRequest.method);
    QCOMPARE(actualRequest.path, expectedRequest.path);
    QCOMPARE(actualRequest.header("Host"), expectedRequest.header("Host"));
    QCOMPARE(actualRequest.header("Content-Type"), expectedRequest.header("Content-Type"));
    QCOMPARE(actualRequest.header("Accept-Encoding"), QByteArray("identity"));
    QCOMPARE(actualRequest.body, expectedRequest.body);
}

void tst_ServiceNetworkManager::unreachableHostsFailAsWithTheToolkit_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<int>("error");

    QTest::newRow("connection refused") << QUrl(QStringLiteral("http://%1:10164/api/status").arg(NOBODY))
                                        << int(QNetworkReply::ConnectionRefusedError);
    // The reserved top-level domain never resolves.
    QTest::newRow("host not found") << QUrl(QStringLiteral("http://orvel.invalid:10164/api/status"))
                                    << int(QNetworkReply::HostNotFoundError);
}

void tst_ServiceNetworkManager::unreachableHostsFailAsWithTheToolkit()
{
    QFETCH(QUrl, url);
    QFETCH(int, error);

    const ExchangeRecord expected = ExchangeRecord::run(m_toolkit, url, QByteArray());
    const ExchangeRecord actual = ExchangeRecord::run(m_ours, url, QByteArray());

    QVERIFY(expected.finished && actual.finished);
    QVERIFY(actual.directReply);
    QCOMPARE(int(expected.error), error);
    QCOMPARE(actual.error, expected.error);
    QCOMPARE(actual.errorString, expected.errorString);
    QCOMPARE(actual.body, expected.body);
}

// Aborted while the service keeps silent, as the communicator's time-out does.
void tst_ServiceNetworkManager::cancelledAsWithTheToolkit()
{
    QVERIFY(m_service.setBehaviour(ServiceSim::Status, Behaviour::silent()));
    const auto abortOnArrival = [this](QNetworkReply *reply) {
        QTRY_VERIFY_WITH_TIMEOUT(!m_service.requests().isEmpty(), fixture::WAIT_MS);
        QVERIFY(m_service.clearRequests());
        QSignalSpy failed(reply, &QNetworkReply::errorOccurred);
        reply->abort();
        // At once, inside the abort.
        QCOMPARE(failed.size(), 1);
        QVERIFY(reply->isFinished());
    };
    const ExchangeRecord expected = ExchangeRecord::run(m_toolkit, serviceUrl(QStringLiteral("status")), QByteArray(),
                                                        abortOnArrival);
    const ExchangeRecord actual = ExchangeRecord::run(m_ours, serviceUrl(QStringLiteral("status")), QByteArray(),
                                                      abortOnArrival);

    QVERIFY(expected.finished && actual.finished);
    QVERIFY(actual.directReply);
    QCOMPARE(expected.error, QNetworkReply::OperationCanceledError);
    QCOMPARE(actual.error, expected.error);
    QCOMPARE(actual.errorString, expected.errorString);
    QCOMPARE(actual.body, expected.body);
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

QTEST_GUILESS_MAIN(tst_ServiceNetworkManager)
#include "tst_servicenetworkmanager.moc"

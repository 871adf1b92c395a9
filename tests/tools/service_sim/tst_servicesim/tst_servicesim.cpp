/*
 * Tests the ServiceSim HTTP server in this process on a loopback address, then the built simulator
 * program as a child process. Each test gets a new ServiceSim from init, which cleanup deletes.
 * RawClient writes requests by hand on one socket and parses responses from the bytes it gathers,
 * so a test sees exactly what crossed the wire, raw or malformed answers included. The server runs
 * on the test's own thread, so TAKE_RESPONSE runs the event loop until a whole response is there.
 * Behaviour values set per endpoint make the server misbehave, and inflatedFiller checks
 * compressed bodies in bounded memory.
 */
#include "ConfigData.h"
#include "DeflateStream.h"
#include "LoopbackBlock.h"
#include "PeakMemory.h"
#include "ServiceSim.h"
#include "Waiting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

#include <cstring>

using fixture::WAIT_MS;
using orvel::sim::Behaviour;
using orvel::sim::HttpRequest;
using orvel::sim::ServiceSim;

namespace {

const QHostAddress SIM_ADDRESS = LoopbackBlock::address(110);
const QString PROGRAM_ADDRESS = LoopbackBlock::host(111);

// One parsed HTTP response. Headers are kept as name/value pairs in arrival order and looked up
// through headerValue.
struct Response
{
    int status = 0;
    orvel::sim::HttpHeaders headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const { return orvel::sim::headerValue(headers, name); }
    QVariant json() const { return QJsonDocument::fromJson(body).toVariant(); }
};

// A bare HTTP client on one connection, driven by the event loop so that the
// stand-in in the same thread keeps running.
class RawClient
{
public:
    // The connect is only started here; bytes written before it completes are held by QTcpSocket
    // and sent once connected. The default port is the one requestSlowly uses and the one the
    // program announces.
    explicit RawClient(const QHostAddress &address, quint16 port = 10164)
    {
        // Every arriving byte lands in m_data, and parse reads only from m_data, so a response can
        // be taken only after the event loop has run.
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this]() { m_data += m_socket.readAll(); });
        m_socket.connectToHost(address, port);
    }

    void send(const QByteArray &raw) { m_socket.write(raw); }
    void request(const QByteArray &method, const QByteArray &path, const QByteArray &body = QByteArray())
    {
        // Host is always sent. Content-Type and Content-Length go only with a non-empty body, so a
        // GET with an empty body carries no length.
        QByteArray raw = method + ' ' + path + " HTTP/1.1\r\nHost: test\r\n";
        if (!body.isEmpty())
            raw += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
        send(raw + "\r\n" + body);
    }

    bool isClosed() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }
    QByteArray received() const { return m_data; }

    // Runs the full parse and throws the result away; only completeness matters here.
    bool hasResponse() const { return parse(nullptr) >= 0; }
    // Takes the first whole response off what has arrived.
    Response takeResponse()
    {
        Response response;
        // Removes only the bytes of the first response, so a pipelined second answer stays for the
        // next take. Callers check hasResponse first, as TAKE_RESPONSE does.
        m_data.remove(0, parse(&response));
        return response;
    }

private:
    // The bytes the first response takes; -1 while it is incomplete.
    int parse(Response *response) const
    {
        // The head ends at the first blank line; the bytes after it are the body or later
        // responses.
        const int headEnd = m_data.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return -1;
        Response parsed;
        QList<QByteArray> lines = m_data.left(headEnd).split('\n');
        // The status is the second space-separated field of the status line, so "HTTP/1.1 404 Not
        // Found" gives 404. A missing field gives 0.
        parsed.status = lines.takeFirst().split(' ').value(1).toInt();
        // Lines are split on LF and trimmed to drop the CR.
        for (QByteArray line : qAsConst(lines)) {
            line = line.trimmed();
            const int colon = line.indexOf(':');
            parsed.headers.append(qMakePair(line.left(colon), line.mid(colon + 1).trimmed()));
        }
        const QByteArray length = parsed.header("Content-Length");
        const int bodyStart = headEnd + 4;
        // Without a length the body ends with the connection.
        const int bodyLength = length.isNull() ? (isClosed() ? m_data.size() - bodyStart : -1) : length.toInt();
        if (bodyLength < 0 || m_data.size() - bodyStart < bodyLength)
            return -1;
        parsed.body = m_data.mid(bodyStart, bodyLength);
        if (response)
            *response = parsed;
        // Covers the head, the blank line and the body. A head of 60 bytes gives headEnd 60 and
        // bodyStart 64, so a 2-byte body makes the response 66 bytes.
        return bodyStart + bodyLength;
    }

    QTcpSocket m_socket;
    QByteArray m_data;
};

// The QTRY macro runs the event loop, so the client and the same-thread server both make progress.
// On timeout it fails and returns from the calling test function, leaving response unassigned. The
// do/while makes the macro a single statement.
#define TAKE_RESPONSE(client, response)                            \
    do {                                                           \
        QTRY_VERIFY_WITH_TIMEOUT((client).hasResponse(), WAIT_MS); \
        (response) = (client).takeResponse();                      \
    } while (false)

// servesHeldData compares these fields one by one after a round trip through /api/status.
orvel::StateData sampleState()
{
    orvel::StateData state;
    state.setUptime(86400000);
    state.setStratum(orvel::StateData::GpsStratum);
    state.setVersion(QStringLiteral("2.4.1"));
    state.setCurrentSource(QStringLiteral("gps"));
    state.setGpsSatelliteCount(7);
    state.setGlonassVisibleSatelliteCount(5);
    state.setGpsLatitude(52.5);
    return state;
}

// One satellite for each of the three systems. servesHeldData compares the whole list, in order,
// with what /api/sats returns.
orvel::visible_satellite_list sampleSatellites()
{
    return {orvel::visible_satellite(orvel::satellite_gps, 3, 127, 62, 41, 44),
            orvel::visible_satellite(orvel::satellite_glonass, 9, -4, 23, 359, 255),
            orvel::visible_satellite(orvel::satellite_sbas, 124, 127, 31, 160, 37)};
}

// The number of bytes that a deflate or gzip body inflates to, piece by
// piece; -1 when it is broken, fails its check value or holds anything but
// `filler`.
qint64 inflatedFiller(const QByteArray &body, char filler)
{
    // Static, so it is built once from the first call's filler; every caller in this file passes
    // 'a'.
    static const QByteArray expected(64 * 1024, filler);
    // The output block is the size of the reference, so each inflate round yields at most 64 KiB
    // to compare. Memory stays bounded even for a gigabyte body.
    QByteArray out(expected.size(), Qt::Uninitialized);
    z_stream stream{};
    // Adding 32 to the window bits makes zlib accept either a zlib or a gzip header.
    inflateInit2(&stream, MAX_WBITS + 32); // either header
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.constData()));
    stream.avail_in = uInt(body.size());
    qint64 total = 0;
    int result = Z_OK;
    // Runs while inflate reports progress; Z_STREAM_END, an error, or Z_BUF_ERROR when no progress
    // is possible all end the loop.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = uInt(out.size());
        result = inflate(&stream, Z_NO_FLUSH);
        // Only the bytes this round produced are compared with the start of the reference. A
        // mismatch forces Z_DATA_ERROR, which ends the loop and yields -1.
        const int produced = out.size() - int(stream.avail_out);
        if (std::memcmp(out.constData(), expected.constData(), size_t(produced)) != 0)
            result = Z_DATA_ERROR;
        total += produced;
    }
    inflateEnd(&stream);
    // Bytes left after the end of the stream also give -1. A whole 1000000-byte body returns
    // 1000000.
    return result == Z_STREAM_END && stream.avail_in == 0 ? total : -1;
}

// The path of values.json in `dir`, written with `contents` unless they are null.
QString valuesFile(const QTemporaryDir &dir, const QByteArray &contents)
{
    // The name is always values.json; the "no file" row of programRefusesBadValues expects it in
    // the program's error.
    const QString path = dir.filePath(QStringLiteral("values.json"));
    QFile file(path);
    // Null contents write nothing, so the path names no file. Empty but non-null contents create
    // an empty file.
    if (!contents.isNull() && file.open(QIODevice::WriteOnly))
        file.write(contents);
    return path;
}

} // namespace

class TestServiceSim : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void servesHeldData();
    void putReplacesWholeConfig();
    void refusesWhatItDoesNotServe_data();
    void refusesWhatItDoesNotServe();
    void recordsEveryRequest();
    void keepsConnectionAlive();
    void misbehaves_data();
    void misbehaves();
    void silentAndClosing();
    void rawAnswers_data();
    void rawAnswers();
    void closesKeptConnections();
    void largeBodiesFollowTheReader();
    void compressedBodies_data();
    void compressedBodies();
    void bombsCostNeitherMemoryNorTime_data();
    void bombsCostNeitherMemoryNorTime();
    void endlessChunksFollowTheReader();
    void chunkSizeLineEndsTheBody();
    void misbehavingPutKeepsConfig();

    void programServesAMovingService();
    void programServesHeldValues_data();
    void programServesHeldValues();
    void programRefusesBadValues_data();
    void programRefusesBadValues();

private:
    void startProgram(QProcess &program, QByteArray &output, const QStringList &arguments = QStringList());
    void requestStatus(RawClient &client, Response &response, const Behaviour &behaviour);
    void requestSlowly(QTcpSocket &socket, const Behaviour &behaviour);

    // Built anew in init and deleted in cleanup, so each test starts with no held data, behaviours
    // or recorded requests.
    ServiceSim *m_sim = nullptr;
};

void TestServiceSim::init()
{
    // Parented to the test object; on a failed listen the server's own error text becomes the
    // failure message.
    m_sim = new ServiceSim(this);
    QVERIFY2(LoopbackBlock::listenOn(*m_sim, SIM_ADDRESS), qPrintable(m_sim->errorString()));
}

void TestServiceSim::cleanup()
{
    delete m_sim;
}

void TestServiceSim::servesHeldData()
{
    const QVariantMap config{{orvel::config::OFFSET_LIMIT_MS, 120000},
                             {orvel::config::NTP_SERVERS, QStringList{QStringLiteral("10.0.0.1:123")}}};
    m_sim->setState(sampleState());
    m_sim->setConfig(config);
    m_sim->setSatellites(sampleSatellites());

    RawClient client(SIM_ADDRESS);
    Response response;
    client.request("GET", "/api/status");
    TAKE_RESPONSE(client, response);
    QCOMPARE(response.status, 200);
    QCOMPARE(response.header("Content-Type"), QByteArray("application/json"));
    const orvel::StateData state = orvel::StateData::fromVM(response.json().toMap());
    QCOMPARE(state.uptime(), qint64(86400000));
    // The held GpsStratum is expected back as stratum 1.
    QCOMPARE(state.stratum(), 1);
    QCOMPARE(state.version(), QStringLiteral("2.4.1"));
    QCOMPARE(state.gpsSatelliteCount(), 7);
    QCOMPARE(state.glonassVisibleSatelliteCount(), 5);
    QCOMPARE(state.gpsLatitude(), 52.5);

    client.request("GET", "/api/config");
    TAKE_RESPONSE(client, response);
    QCOMPARE(response.status, 200);
    // The whole map comes back unchanged through JSON, including the list of NTP servers.
    QCOMPARE(response.json().toMap(), config);

    client.request("GET", "/api/sats");
    TAKE_RESPONSE(client, response);
    QCOMPARE(response.status, 200);
    orvel::visible_satellite_list satellites;
    for (const QVariant &element : response.json().toList())
        satellites.append(orvel::visible_satellite::fromVariantMap(element.toMap()));
    // The list comparison is ordered, so the server must keep the order it was given.
    QCOMPARE(satellites, sampleSatellites());
}

void TestServiceSim::putReplacesWholeConfig()
{
    // Both keys held here are absent from what is sent. After the PUT they are gone, so the config
    // is replaced whole rather than merged, and an unknown key is kept as it came.
    m_sim->setConfig({{orvel::config::DEBUG_LOGGING, false}, {orvel::config::CORRECTION_STEP_MS, 100}});
    QSignalSpy replaced(m_sim, &ServiceSim::configReplaced);
    const QVariantMap sent{{orvel::config::CORRECTION_STEP_MS, 25},
                           {QStringLiteral("unknown key"), QStringLiteral("kept")}};

    RawClient client(SIM_ADDRESS);
    Response response;
    client.request("PUT", "/api/config", QJsonDocument::fromVariant(sent).toJson(QJsonDocument::Indented));
    TAKE_RESPONSE(client, response);
    QCOMPARE(response.status, 200);
    QCOMPARE(response.json().toMap(), sent);
    QCOMPARE(m_sim->config(), sent);
    // One PUT emits configReplaced exactly once.
    QCOMPARE(replaced.count(), 1);

    client.request("GET", "/api/config");
    TAKE_RESPONSE(client, response);
    QCOMPARE(response.json().toMap(), sent);
}

void TestServiceSim::refusesWhatItDoesNotServe_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    // A path the server does not know gives 404, even without the /api prefix. A known path with
    // the wrong method gives 405. A config PUT whose body is not a JSON object gives 400.
    QTest::newRow("unknown path") << QByteArray("GET") << QByteArray("/api/nothing") << QByteArray() << 404;
    QTest::newRow("no api prefix") << QByteArray("GET") << QByteArray("/status") << QByteArray() << 404;
    QTest::newRow("PUT status") << QByteArray("PUT") << QByteArray("/api/status") << QByteArray("{}") << 405;
    QTest::newRow("POST config") << QByteArray("POST") << QByteArray("/api/config") << QByteArray("{}") << 405;
    QTest::newRow("PUT an array") << QByteArray("PUT") << QByteArray("/api/config") << QByteArray("[1]") << 400;
    QTest::newRow("PUT no JSON") << QByteArray("PUT") << QByteArray("/api/config") << QByteArray("offset") << 400;
}

void TestServiceSim::refusesWhatItDoesNotServe()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);

    const QVariantMap config{{orvel::config::DISABLE_GPS, true}};
    m_sim->setConfig(config);
    RawClient client(SIM_ADDRESS);
    Response response;
    client.request(method, path, body);
    TAKE_RESPONSE(client, response);
    QCOMPARE(response.status, status);
    // No refused request may change the held config.
    QCOMPARE(m_sim->config(), config);
}

void TestServiceSim::recordsEveryRequest()
{
    QSignalSpy received(m_sim, &ServiceSim::requestReceived);
    RawClient client(SIM_ADDRESS);
    Response response;
    // The query string stays in the recorded path. Requests answered with 404 are recorded too, as
    // the third request shows.
    client.request("GET", "/api/status?x=1");
    TAKE_RESPONSE(client, response);
    client.request("PUT", "/api/config", "{\"a\": 1}");
    TAKE_RESPONSE(client, response);
    client.request("GET", "/api/nothing");
    TAKE_RESPONSE(client, response);

    const QList<HttpRequest> requests = m_sim->requests();
    QCOMPARE(requests.size(), 3);
    QCOMPARE(received.count(), 3);
    QCOMPARE(requests.at(0).method, QByteArray("GET"));
    QCOMPARE(requests.at(0).path, QByteArray("/api/status?x=1"));
    QCOMPARE(requests.at(0).version, QByteArray("HTTP/1.1"));
    // Host and Content-Type were sent in other cases, so header lookup on a recorded request is
    // expected to ignore case.
    QCOMPARE(requests.at(0).header("host"), QByteArray("test"));
    QVERIFY(!requests.at(0).hasHeader("Content-Type"));
    QCOMPARE(requests.at(1).method, QByteArray("PUT"));
    QCOMPARE(requests.at(1).body, QByteArray("{\"a\": 1}"));
    QCOMPARE(requests.at(1).header("CONTENT-TYPE"), QByteArray("application/json"));
    // The signal carries the request, as an HttpRequest inside a QVariant, as its first argument.
    QCOMPARE(received.at(1).at(0).value<HttpRequest>().body, QByteArray("{\"a\": 1}"));
    QCOMPARE(requests.at(2).path, QByteArray("/api/nothing"));

    // The status request with a query string still counts under Status.
    QCOMPARE(m_sim->requests(ServiceSim::Status).size(), 1);
    QCOMPARE(m_sim->requests(ServiceSim::ConfigPut).size(), 1);
    QCOMPARE(m_sim->requests(ServiceSim::ConfigGet).size(), 0);
    m_sim->clearRequests();
    QVERIFY(m_sim->requests().isEmpty());
}

void TestServiceSim::keepsConnectionAlive()
{
    // Only status answers late, so a reordering server would send the sats answer first.
    m_sim->setBehaviour(ServiceSim::Status, Behaviour::delayed(100));
    RawClient client(SIM_ADDRESS);
    // Pipelined: the second is read once the first (late) one is answered, and the answers keep their order.
    client.send("GET /api/status HTTP/1.1\r\nHost: a\r\n\r\nGET /api/sats HTTP/1.1\r\nHost: b\r\n\r\n");
    Response first;
    TAKE_RESPONSE(client, first);
    Response second;
    TAKE_RESPONSE(client, second);
    // The status answer is a JSON object and the sats answer an array, so the JSON types show the
    // order.
    QVERIFY(first.json().type() == QVariant::Map);
    QVERIFY(second.json().type() == QVariant::List);
    QCOMPARE(m_sim->openConnections(), 1);
    QVERIFY(!client.isClosed());

    // A Connection: close request must be echoed in the answer, followed by the close of the
    // socket, which also drops the server's count of open connections to 0.
    client.send("GET /api/config HTTP/1.1\r\nConnection: close\r\n\r\n");
    Response third;
    TAKE_RESPONSE(client, third);
    QCOMPARE(third.header("Connection"), QByteArray("close"));
    QTRY_VERIFY_WITH_TIMEOUT(client.isClosed(), WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->openConnections(), 0, WAIT_MS);
}

void TestServiceSim::misbehaves_data()
{
    QTest::addColumn<Behaviour>("behaviour");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    // status(N) comes with the body {"error":N}. sized(5) gives five 'a'. A delayed answer keeps
    // the normal body, which is "[]" here as no satellites are held. The last row shows that
    // fields combine: a delay set on a status behaviour.
    QTest::newRow("status 500") << Behaviour::status(500) << 500 << QByteArray("{\"error\":500}");
    QTest::newRow("raw body") << Behaviour::rawBody("not json") << 200 << QByteArray("not json");
    QTest::newRow("empty body") << Behaviour::rawBody("") << 200 << QByteArray();
    QTest::newRow("raw body, 404") << Behaviour::rawBody("{}", 404) << 404 << QByteArray("{}");
    QTest::newRow("sized") << Behaviour::sized(5) << 200 << QByteArray("aaaaa");
    QTest::newRow("delayed") << Behaviour::delayed(50) << 200 << QByteArray("[]");
    Behaviour late500 = Behaviour::status(503);
    late500.delayMs = 50;
    QTest::newRow("delayed 503") << late500 << 503 << QByteArray("{\"error\":503}");
}

void TestServiceSim::misbehaves()
{
    QFETCH(Behaviour, behaviour);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    // The behaviour applies to the Sats endpoint only.
    m_sim->setBehaviour(ServiceSim::Sats, behaviour);
    RawClient client(SIM_ADDRESS);
    Response response;
    client.request("GET", "/api/sats");
    TAKE_RESPONSE(client, response);
    QCOMPARE(response.status, status);
    QCOMPARE(response.body, body);

    // Other endpoints are unaffected, and a reset restores the normal answer.
    client.request("GET", "/api/config");
    TAKE_RESPONSE(client, response);
    QCOMPARE(response.status, 200);
    m_sim->resetBehaviours();
    client.request("GET", "/api/sats");
    TAKE_RESPONSE(client, response);
    QCOMPARE(response.status, 200);
    QCOMPARE(response.body, QByteArray("[]"));
}

void TestServiceSim::silentAndClosing()
{
    // Each behaviour is on its own endpoint and is hit from its own client.
    m_sim->setBehaviour(ServiceSim::Status, Behaviour::silent());
    m_sim->setBehaviour(ServiceSim::ConfigGet, Behaviour::closing());

    RawClient silent(SIM_ADDRESS);
    silent.request("GET", "/api/status");
    RawClient closing(SIM_ADDRESS);
    closing.request("GET", "/api/config");
    QTRY_VERIFY_WITH_TIMEOUT(closing.isClosed(), WAIT_MS);
    QVERIFY(closing.received().isEmpty());
    QCOMPARE(m_sim->abandonedAnswers(), 0); // the stand-in closed it

    // Answered after the silent one was received: by then it would have had its answer too.
    RawClient other(SIM_ADDRESS);
    other.request("GET", "/api/sats");
    Response response;
    TAKE_RESPONSE(other, response);
    QCOMPARE(m_sim->requests(ServiceSim::Status).size(), 1);
    // Gives the silent client one more turn to read anything pending before its emptiness is
    // checked.
    QCoreApplication::processEvents();
    QVERIFY(silent.received().isEmpty());
    QVERIFY(!silent.isClosed());
}

void TestServiceSim::rawAnswers_data()
{
    QTest::addColumn<bool>("keepOpen");

    QTest::newRow("closing after") << false;
    QTest::newRow("kept open") << true;
}

// The bytes go out as they are given, and only they; a kept connection
// serves the next request as after any answer.
void TestServiceSim::rawAnswers()
{
    QFETCH(bool, keepOpen);

    // An HTTP/1.0 status line and an invalid header name. The bytes are compared exactly, so the
    // server adds nothing and fixes nothing.
    const QByteArray raw("HTTP/1.0 200\r\nX(Foo): 1\r\nContent-Length: 2\r\n\r\n{}");
    m_sim->setBehaviour(ServiceSim::Status, Behaviour::rawAnswer(raw, keepOpen));
    RawClient client(SIM_ADDRESS);
    client.request("GET", "/api/status");
    QTRY_COMPARE_WITH_TIMEOUT(client.received(), raw, WAIT_MS);
    QCOMPARE(m_sim->acceptedConnections(), 1);
    if (!keepOpen) {
        QTRY_VERIFY_WITH_TIMEOUT(client.isClosed(), WAIT_MS);
        QCOMPARE(client.received(), raw);
        return;
    }
    // Drops the raw answer (Content-Length 2, body {}), so the next response parsed is the sats
    // one.
    client.takeResponse();
    client.request("GET", "/api/sats");
    Response response;
    TAKE_RESPONSE(client, response);
    QCOMPARE(response.body, QByteArray("[]"));
    QVERIFY(!client.isClosed());

    RawClient another(SIM_ADDRESS);
    another.request("GET", "/api/sats");
    TAKE_RESPONSE(another, response);
    // The second client makes the second accepted connection, so the kept one was reused rather
    // than reopened.
    QCOMPARE(m_sim->acceptedConnections(), 2);
}

// As a server whose keep-alive time runs out: an idle connection is closed,
// one that waits for its answer is not; a connection that answered before
// is closed when its next request arrives.
void TestServiceSim::closesKeptConnections()
{
    // Status closes a reused connection; sats stays silent, which keeps the waiting client
    // mid-request.
    m_sim->setBehaviour(ServiceSim::Status, Behaviour::closingWhenReused());
    m_sim->setBehaviour(ServiceSim::Sats, Behaviour::silent());
    RawClient kept(SIM_ADDRESS);
    Response response;
    kept.request("GET", "/api/status");
    TAKE_RESPONSE(kept, response);
    QCOMPARE(response.status, 200);
    kept.request("GET", "/api/status");
    // The second request on the connection gets no bytes, only a close, yet it is still recorded:
    // the count below is 2.
    QTRY_VERIFY_WITH_TIMEOUT(kept.isClosed(), WAIT_MS);
    QVERIFY(kept.received().isEmpty());
    QCOMPARE(m_sim->requests(ServiceSim::Status).size(), 2);

    RawClient idle(SIM_ADDRESS);
    idle.request("GET", "/api/config");
    TAKE_RESPONSE(idle, response);
    RawClient waiting(SIM_ADDRESS);
    waiting.request("GET", "/api/sats");
    // Waiting until the sats request is recorded makes sure that connection is waiting for its
    // answer when idle ones are closed.
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->requests(ServiceSim::Sats).size(), 1, WAIT_MS);
    m_sim->closeIdleConnections();
    QTRY_VERIFY_WITH_TIMEOUT(idle.isClosed(), WAIT_MS);
    QVERIFY(!waiting.isClosed());
    // The unanswered sats request on the open connection is not counted as abandoned.
    QCOMPARE(m_sim->abandonedAnswers(), 0);
}

// Asks for the status, answered as told, and takes the response.
void TestServiceSim::requestStatus(RawClient &client, Response &response, const Behaviour &behaviour)
{
    // Set before the request, so the behaviour applies to it.
    m_sim->setBehaviour(ServiceSim::Status, behaviour);
    client.request("GET", "/api/status");
    TAKE_RESPONSE(client, response);
}

// Asks for the status, answered as told, from a client that reads slowly.
void TestServiceSim::requestSlowly(QTcpSocket &socket, const Behaviour &behaviour)
{
    m_sim->setBehaviour(ServiceSim::Status, behaviour);
    // With a 64 KiB read buffer, QTcpSocket stops taking data from the kernel once the buffer is
    // full. The kernel buffers then fill and the server's writes back up.
    socket.setReadBufferSize(64 * 1024);
    socket.connectToHost(SIM_ADDRESS, 10164);
    // No Host header. The bytes are written before the connect completes and held until it does.
    socket.write("GET /api/status HTTP/1.1\r\n\r\n");
    // Waits until the server has begun to write, then gives it 200 ms to write all it can.
    QTRY_VERIFY_WITH_TIMEOUT(m_sim->bytesSent() > 0, WAIT_MS);
    QTest::qWait(200);
    // The stand-in writes only what the connection drains, not the whole body at once.
    QVERIFY2(m_sim->bytesSent() < 32 * 1024 * 1024, qPrintable(QString::number(m_sim->bytesSent())));
}

// 64 MiB is far over the 32 MiB limit that requestSlowly checks.
void TestServiceSim::largeBodiesFollowTheReader()
{
    constexpr qint64 size = 64 * 1024 * 1024;
    QTcpSocket socket;
    requestSlowly(socket, Behaviour::sized(size, false));

    qint64 received = 0;
    // requestSlowly read nothing, so bytes held in the buffer are taken at once below; the slot
    // reads the rest as it comes.
    QObject::connect(&socket, &QTcpSocket::readyRead, [&]() { received += socket.readAll().size(); });
    received += socket.readAll().size();
    // Twice the usual wait, as the full 64 MiB passes through the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::UnconnectedState, 2 * WAIT_MS);
    received += socket.readAll().size();
    QVERIFY(received > size); // the head, then the whole body up to the close
    // The head is expected to be under 1024 bytes.
    QVERIFY(received < size + 1024);
}

void TestServiceSim::compressedBodies_data()
{
    QTest::addColumn<Behaviour>("behaviour");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<qint64>("inflated");

    // 2 << 20 is 2097152 bytes, a whole number of 64 KiB blocks. (3 << 20) + 17 is 3145745 bytes,
    // blocks plus a rest. Size 0 gives an empty stream. The last row sets gzip on a given
    // 1000-byte body.
    QTest::newRow("deflate") << Behaviour::bomb(1000000) << QByteArray("deflate") << qint64(1000000);
    QTest::newRow("gzip") << Behaviour::bomb(1000000, true) << QByteArray("gzip") << qint64(1000000);
    QTest::newRow("whole blocks") << Behaviour::bomb(2 << 20) << QByteArray("deflate") << qint64(2 << 20);
    QTest::newRow("blocks and a rest") << Behaviour::bomb((3 << 20) + 17, true) << QByteArray("gzip")
                                       << qint64((3 << 20) + 17);
    QTest::newRow("empty") << Behaviour::bomb(0) << QByteArray("deflate") << qint64(0);
    Behaviour text = Behaviour::rawBody(QByteArray(1000, 'a'));
    text.gzip = true;
    QTest::newRow("a body given") << text << QByteArray("gzip") << qint64(1000);
}

void TestServiceSim::compressedBodies()
{
    QFETCH(Behaviour, behaviour);
    QFETCH(QByteArray, encoding);
    QFETCH(qint64, inflated);

    RawClient client(SIM_ADDRESS);
    Response response;
    requestStatus(client, response, behaviour);
    QCOMPARE(response.header("Content-Encoding"), encoding);
    // The length header must match the compressed bytes sent.
    QCOMPARE(response.header("Content-Length"), QByteArray::number(response.body.size()));
    // The body must be under 1% of the inflated size plus 100: for 1000000 bytes that is under
    // 10100, and for 0 under 100.
    QVERIFY(response.body.size() < inflated / 100 + 100);
    QCOMPARE(inflatedFiller(response.body, 'a'), inflated);
}

void TestServiceSim::bombsCostNeitherMemoryNorTime_data()
{
    QTest::addColumn<bool>("gzip");

    QTest::newRow("deflate") << false;
    QTest::newRow("gzip") << true;
}

// A gigabyte is sent as about a megabyte that is made as it goes, not built
// first: the answer comes long before any client's time-out.
void TestServiceSim::bombsCostNeitherMemoryNorTime()
{
    QFETCH(bool, gzip);
    constexpr qint64 inflated = qint64(1) << 30;

    // The growth reported by peak must stay under 64 MiB while a 1 GiB body is built, sent and
    // read.
    const PeakMemory peak;
    RawClient client(SIM_ADDRESS);
    Response response;
    requestStatus(client, response, Behaviour::bomb(inflated, gzip));
    QVERIFY2(peak.growth() < 64 * 1024 * 1024, qPrintable(QString::number(peak.growth())));
    // 1 << 30 is 1073741824 inflated bytes, sent in under 2 MiB.
    QVERIFY(response.body.size() < 2 * 1024 * 1024);
    QCOMPARE(inflatedFiller(response.body, 'a'), inflated);
    const orvel::sim::DeflateStream::Format format = gzip ? orvel::sim::DeflateStream::Gzip
                                                          : orvel::sim::DeflateStream::Zlib;
    // A new DeflateStream with the same size, filler and format must give exactly the sent bytes
    // when asked for one more than their count.
    QCOMPARE(response.body, orvel::sim::DeflateStream(inflated, 'a', format).next(response.body.size() + 1));
}

void TestServiceSim::endlessChunksFollowTheReader()
{
    QTcpSocket socket;
    // The body is sent as chunks one byte long.
    requestSlowly(socket, Behaviour::endlessChunks());

    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&]() { received += socket.readAll(); });
    received += socket.readAll();
    // Waits until over 64 MiB has arrived: the body never ends on its own.
    QTRY_VERIFY_WITH_TIMEOUT(received.size() > 64 * 1024 * 1024, 2 * WAIT_MS);
    const int headEnd = received.indexOf("\r\n\r\n");
    QVERIFY(received.left(headEnd).contains("Transfer-Encoding: chunked"));
    QVERIFY(!received.left(headEnd).contains("Content-Length"));
    // Each chunk "1\r\na\r\n" is 6 bytes, so the first 6000 body bytes are 1000 chunks.
    const QByteArray chunks = received.mid(headEnd + 4, 6000);
    QCOMPARE(chunks, QByteArray("1\r\na\r\n").repeated(1000));
    QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);

    QCOMPARE(m_sim->abandonedAnswers(), 0);
    // Aborting drops the connection mid-body, and the server counts that answer as abandoned.
    socket.abort();
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->abandonedAnswers(), 1, WAIT_MS);
}

void TestServiceSim::chunkSizeLineEndsTheBody()
{
    RawClient client(SIM_ADDRESS);
    Response response;
    // RawClient does not decode chunked bodies. With no Content-Length it waits for the close, so
    // the body is the raw size line: a million '0' followed by two CRLFs.
    requestStatus(client, response, Behaviour::chunkSizeLine(1000000));
    QCOMPARE(response.status, 200);
    QCOMPARE(response.header("Transfer-Encoding"), QByteArray("chunked"));
    QCOMPARE(response.body, QByteArray(1000000, '0') + "\r\n\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(client.isClosed(), WAIT_MS);
}

void TestServiceSim::misbehavingPutKeepsConfig()
{
    const QVariantMap config{{orvel::config::OFFSET_LIMIT_MS, 1000}};
    m_sim->setConfig(config);
    RawClient client(SIM_ADDRESS);
    Response response;

    // A raw body on ConfigPut replaces the answer and leaves the held config as it was.
    m_sim->setBehaviour(ServiceSim::ConfigPut, Behaviour::rawBody("{}"));
    client.request("PUT", "/api/config", "{\"offset limit\": 2000}");
    TAKE_RESPONSE(client, response);
    QCOMPARE(response.body, QByteArray("{}"));
    QCOMPARE(m_sim->config(), config);

    // A late answer is still the normal one.
    m_sim->setBehaviour(ServiceSim::ConfigPut, Behaviour::delayed(50));
    client.request("PUT", "/api/config", "{\"offset limit\": 3000}");
    TAKE_RESPONSE(client, response);
    QCOMPARE(response.json().toMap().value(orvel::config::OFFSET_LIMIT_MS).toInt(), 3000);
    QCOMPARE(m_sim->config().value(orvel::config::OFFSET_LIMIT_MS).toInt(), 3000);
}

// Starts the program on PROGRAM_ADDRESS, `arguments` after the address, and
// waits until it listens; its standard output lands in `output`.
void TestServiceSim::startProgram(QProcess &program, QByteArray &output, const QStringList &arguments)
{
    // Connected before start so no output is lost; all of stdout accumulates in output.
    connect(&program, &QProcess::readyReadStandardOutput, this, [&]() { output += program.readAllStandardOutput(); });
    program.setProgram(QStringLiteral(ORVEL_SERVICE_SIM_EXECUTABLE));
    program.setArguments(QStringList{QStringLiteral("--address"), PROGRAM_ADDRESS} + arguments);
    program.start();
    QVERIFY2(program.waitForStarted(WAIT_MS), qPrintable(program.errorString()));
    // Waiting for this line instead of sleeping means the first request finds the program
    // listening.
    const QString listening = QStringLiteral("listening on http://%1:10164/api/").arg(PROGRAM_ADDRESS);
    QTRY_VERIFY_WITH_TIMEOUT(output.contains(listening.toLatin1()), WAIT_MS);
}

void TestServiceSim::programServesAMovingService()
{
    QProcess program;
    QByteArray output;
    startProgram(program, output);
    // A failed QVERIFY in startProgram returns only from the helper, so the test checks for
    // failure and stops itself.
    if (QTest::currentTestFailed())
        return;

    const QHostAddress address(PROGRAM_ADDRESS);
    RawClient client(address);
    Response response;
    client.request("GET", "/api/config");
    TAKE_RESPONSE(client, response);
    const QVariantMap config = response.json().toMap();
    // The default config has exactly the 15 keys listed below.
    QCOMPARE(config.size(), 15);
    for (const QString &key :
         {orvel::config::OFFSET_LIMIT_MS, orvel::config::CORRECTION_STEP_MS, orvel::config::NTP_SERVERS,
          orvel::config::GNSS_SERIAL_PORT_NAME, orvel::config::GNSS_SERIAL_PORT_BAUD_RATE,
          orvel::config::GNSS_SERIAL_PORT_PROTO, orvel::config::GNSS_SERIAL_PORT_STOPBITS,
          orvel::config::GNSS_SERIAL_PORT_PARITY, orvel::config::GNSS_SERIAL_PORT_FLOWCONTROL,
          orvel::config::GNSS_SERIAL_PORT_PPS_PINOUT, orvel::config::GNSS_SENDER_SERIAL_PORT_NAME,
          orvel::config::GNSS_SENDER_SERIAL_PORT_BAUD_RATE, orvel::config::DEBUG_LOGGING,
          orvel::config::ADJTIMEX_TUNING, orvel::config::DISABLE_GPS})
        QVERIFY2(config.contains(key), qPrintable(key));

    client.request("GET", "/api/sats");
    TAKE_RESPONSE(client, response);
    QSet<quint8> systems;
    const QVariantList satellites = response.json().toList();
    // At least ten satellites, all valid, covering exactly GPS, GLONASS and SBAS.
    QVERIFY(satellites.size() >= 10);
    for (const QVariant &element : satellites) {
        const orvel::visible_satellite satellite = orvel::visible_satellite::fromVariantMap(element.toMap());
        QVERIFY(satellite.isValid());
        systems.insert(satellite.satellite_system);
    }
    QCOMPARE(systems, (QSet<quint8>{orvel::satellite_gps, orvel::satellite_glonass, orvel::satellite_sbas}));

    client.request("GET", "/api/status");
    TAKE_RESPONSE(client, response);
    const orvel::StateData first = orvel::StateData::fromVM(response.json().toMap());
    QVERIFY(first.uptime() > 0);
    QVERIFY(!first.version().isEmpty());
    QVERIFY(first.gpsVisibleSatelliteCount() > 0);
    // The state moves on every second.
    orvel::StateData later = first;
    // The lambda runs again on each retry. It sends a status request, waits up to 5 s for the
    // answer, and succeeds once uptime has grown past the first answer.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&]() {
        client.request("GET", "/api/status");
        if (!QTest::qWaitFor([&]() { return client.hasResponse(); }, 5000))
            return false;
        later = orvel::StateData::fromVM(client.takeResponse().json().toMap());
        return later.uptime() > first.uptime();
        }(),
        WAIT_MS);
    QVERIFY(later.systemTime() > first.systemTime());

    // Terminated and awaited, so the program never outlives the test.
    program.terminate();
    QVERIFY(program.waitForFinished(WAIT_MS));
}

void TestServiceSim::programServesHeldValues_data()
{
    QTest::addColumn<QJsonObject>("held");
    QTest::addColumn<QByteArray>("moving");

    // One row holds status and config, so sats must move. The other holds sats, so status must
    // move. The moving endpoint shows the program is still running.
    const QJsonObject status{{QStringLiteral("version"), QStringLiteral("9.8.7-held")},
                             {QStringLiteral("uptime_sec"), 277200.5},
                             {QStringLiteral("stratum"), 1},
                             {QStringLiteral("timeISO8601_utc"), QStringLiteral("2026-12-14T09:33:03.632")},
                             {QStringLiteral("current_source"), QStringLiteral("gps")}};
    const QJsonObject config{{orvel::config::GNSS_SERIAL_PORT_NAME, QStringLiteral("/dev/ttyUSB0")},
                             {orvel::config::NTP_SERVERS, QJsonArray{QStringLiteral("ntp1.example.net:123")}}};
    const QJsonArray sats{QJsonObject::fromVariantMap(sampleSatellites().first().toVariantMap())};
    QTest::newRow("status and configuration held, satellites moving")
        << QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("config"), config}}
        << QByteArray("/api/sats");
    QTest::newRow("satellites held, status moving")
        << QJsonObject{{QStringLiteral("sats"), sats}} << QByteArray("/api/status");
}

// What the file holds is served as it stands, even after what it leaves out has moved on.
void TestServiceSim::programServesHeldValues()
{
    QFETCH(QJsonObject, held);
    QFETCH(QByteArray, moving);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    QProcess program;
    QByteArray output;
    // The values file path follows --values.
    startProgram(program, output, {QStringLiteral("--values"), valuesFile(dir, QJsonDocument(held).toJson())});
    if (QTest::currentTestFailed())
        return;

    RawClient client{QHostAddress(PROGRAM_ADDRESS)};
    Response response;
    client.request("GET", moving);
    TAKE_RESPONSE(client, response);
    const QByteArray first = response.body;
    // Repeats the request until the moving endpoint changes, so time has passed before the held
    // endpoints are checked.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&]() {
        client.request("GET", moving);
        if (!QTest::qWaitFor([&]() { return client.hasResponse(); }, 5000))
            return false;
        return client.takeResponse().body != first;
        }(),
        WAIT_MS);

    const QList<QPair<QString, QByteArray>> endpoints{{QStringLiteral("status"), "/api/status"},
                                                      {QStringLiteral("config"), "/api/config"},
                                                      {QStringLiteral("sats"), "/api/sats"}};
    for (const auto &endpoint : endpoints) {
        if (!held.contains(endpoint.first))
            continue;
        client.request("GET", endpoint.second);
        TAKE_RESPONSE(client, response);
        // Held and served JSON are compared as variants, so key order and formatting do not
        // matter.
        QCOMPARE(response.json(), held.value(endpoint.first).toVariant());
    }
    // A file without config leaves the full 15-key default.
    if (!held.contains(QStringLiteral("config"))) {
        client.request("GET", "/api/config");
        TAKE_RESPONSE(client, response);
        QCOMPARE(response.json().toMap().size(), 15);
    }

    program.terminate();
    QVERIFY(program.waitForFinished(WAIT_MS));
}

void TestServiceSim::programRefusesBadValues_data()
{
    QTest::addColumn<QByteArray>("contents"); // null: no file
    QTest::addColumn<QString>("reason");

    // Null contents leave no file, and the error names values.json.
    QTest::newRow("no file") << QByteArray() << QStringLiteral("values.json: ");
    QTest::newRow("not JSON") << QByteArray("{\"status\": ") << QStringLiteral("no JSON object");
    QTest::newRow("an array") << QByteArray("[{}]") << QStringLiteral("no JSON object");
    QTest::newRow("status not an object") << QByteArray("{\"status\": []}") << QStringLiteral("\"status\" is not");
    QTest::newRow("sats not an array") << QByteArray("{\"sats\": {}}") << QStringLiteral("\"sats\" is not");
    QTest::newRow("unknown member") << QByteArray("{\"state\": {}}") << QStringLiteral("\"state\" is not");
}

// A mistyped file ends the program before it listens, so that a picture is never taken of other values.
void TestServiceSim::programRefusesBadValues()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    QProcess program;
    program.start(
        QStringLiteral(ORVEL_SERVICE_SIM_EXECUTABLE),
        {QStringLiteral("--address"), PROGRAM_ADDRESS, QStringLiteral("--values"), valuesFile(dir, contents)});
    // The program must exit with code 2, print a prefixed error to stderr that names the reason,
    // and print nothing to stdout, so no listening line appears.
    QVERIFY(program.waitForFinished(WAIT_MS));
    QCOMPARE(program.exitCode(), 2);
    const QString error = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(error.startsWith(QStringLiteral("orvel-service-sim: ")) && error.contains(reason), qPrintable(error));
    QVERIFY(program.readAllStandardOutput().isEmpty());
}

QTEST_GUILESS_MAIN(TestServiceSim)
#include "tst_servicesim.moc"

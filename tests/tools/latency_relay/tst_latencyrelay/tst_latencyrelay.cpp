// The latency relay in its own process, between a client and a listener of
// this test: what it relays, in what order, no earlier than a link with its
// delay would carry it, and how a close crosses it.
#include "LoopbackBlock.h"
#include "RelayProcess.h"
#include "Waiting.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

constexpr int DELAY_MS = 150;
constexpr quint16 RELAY_PORT = LoopbackBlock::SERVICE_PORT;

// Reads from `socket` until it holds `size` bytes, running the event loop
// meanwhile, so that the other sockets of the test write what they hold.
QByteArray readExactly(QTcpSocket &socket, int size)
{
    QByteArray bytes;
    const bool whole = QTest::qWaitFor(
        [&]() {
        bytes += socket.read(size - bytes.size());
        return bytes.size() >= size;
        },
        fixture::WAIT_MS);
    Q_UNUSED(whole) // a short read fails the comparison that follows
    return bytes;
}

} // namespace

class tst_LatencyRelay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void relaysBothWaysInOrder();
    void delaysAsALink_data();
    void delaysAsALink();
    void closeCrosses_data();
    void closeCrosses();

private:
    // Connects a client through the relay and takes the relayed connection
    // at the listener.
    void connectThrough();

    RelayProcess m_relay;
    QTcpServer m_listener;
    std::unique_ptr<QTcpSocket> m_client;
    QTcpSocket *m_upstream = nullptr;
    QElapsedTimer m_sinceConnect;
};

void tst_LatencyRelay::initTestCase()
{
    QVERIFY(LoopbackBlock::listenOn(m_listener, LoopbackBlock::address(1)));
    QVERIFY2(m_relay.start(LoopbackBlock::address(2), RELAY_PORT, LoopbackBlock::address(1),
                           LoopbackBlock::SERVICE_PORT, DELAY_MS),
             qPrintable(m_relay.errorString()));
}

void tst_LatencyRelay::init()
{
    connectThrough();
}

void tst_LatencyRelay::cleanup()
{
    m_client.reset();
    delete m_upstream;
    m_upstream = nullptr;
}

void tst_LatencyRelay::connectThrough()
{
    m_client = std::make_unique<QTcpSocket>();
    m_sinceConnect.start();
    m_client->connectToHost(LoopbackBlock::address(2), RELAY_PORT);
    QVERIFY(m_client->waitForConnected(fixture::WAIT_MS));
    // The relay connects on to the listener at once.
    QVERIFY(m_listener.waitForNewConnection(fixture::WAIT_MS));
    m_upstream = m_listener.nextPendingConnection();
    QVERIFY(m_upstream);
}

void tst_LatencyRelay::relaysBothWaysInOrder()
{
    QByteArray request;
    for (int i = 0; i < 200; ++i) {
        const QByteArray piece = QByteArray::number(i) + ':' + QByteArray(i * 37 % 1500, char('a' + i % 26)) + '\n';
        m_client->write(piece);
        request += piece;
    }
    QCOMPARE(readExactly(*m_upstream, request.size()), request);

    QByteArray answer(3 * 1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < answer.size(); ++i)
        answer[i] = char(i * 131 % 251);
    m_upstream->write(answer);
    QCOMPARE(readExactly(*m_client, answer.size()), answer);
}

// A link of one delay each way: the request can leave once the handshake's
// round trip is over. Only lower bounds: a busy machine may add to them.
void tst_LatencyRelay::delaysAsALink_data()
{
    QTest::addColumn<bool>("newConnection");
    QTest::addColumn<int>("leastRequestMs");
    QTest::addColumn<int>("leastAnswerMs");

    QTest::newRow("first exchange of a connection") << true << 3 * DELAY_MS << 4 * DELAY_MS;
    QTest::newRow("exchange on an open connection") << false << DELAY_MS << 2 * DELAY_MS;
}

void tst_LatencyRelay::delaysAsALink()
{
    QFETCH(bool, newConnection);
    QFETCH(int, leastRequestMs);
    QFETCH(int, leastAnswerMs);

    if (!newConnection) {
        m_client->write("warm-up");
        QCOMPARE(readExactly(*m_upstream, 7), QByteArray("warm-up"));
    }
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer &since = newConnection ? m_sinceConnect : clock;
    m_client->write("request");
    QCOMPARE(readExactly(*m_upstream, 7), QByteArray("request"));
    QVERIFY2(since.elapsed() >= leastRequestMs, qPrintable(QString::number(since.elapsed())));
    m_upstream->write("answer");
    QCOMPARE(readExactly(*m_client, 6), QByteArray("answer"));
    QVERIFY2(since.elapsed() >= leastAnswerMs, qPrintable(QString::number(since.elapsed())));
}

// A close reaches the other end after what was sent before it.
void tst_LatencyRelay::closeCrosses_data()
{
    QTest::addColumn<bool>("clientCloses");

    QTest::newRow("client closes") << true;
    QTest::newRow("listener closes") << false;
}

void tst_LatencyRelay::closeCrosses()
{
    QFETCH(bool, clientCloses);

    QTcpSocket &closing = clientCloses ? *m_client : *m_upstream;
    QTcpSocket &other = clientCloses ? *m_upstream : *m_client;
    QSignalSpy ended(&other, &QTcpSocket::disconnected);
    closing.write("last words");
    closing.disconnectFromHost();
    QVERIFY(ended.wait(fixture::WAIT_MS) || ended.count() == 1);
    QCOMPARE(other.readAll(), QByteArray("last words"));
}

QTEST_GUILESS_MAIN(tst_LatencyRelay)
#include "tst_latencyrelay.moc"

#include "RelayedConnection.h"

#include "DelayedPipe.h"

#include <QTcpSocket>

namespace orvel {
namespace relay {

RelayedConnection::RelayedConnection(QTcpSocket *client, const QHostAddress &target, quint16 port, int delayMs,
                                     QObject *parent)
    : QObject(parent)
    , m_delayMs(delayMs)
    , m_client(client)
    , m_upstream(new QTcpSocket(this))
    , m_toUpstream(new DelayedPipe(m_clock, m_upstream, this))
    , m_toClient(new DelayedPipe(m_clock, client, this))
{
    m_clock.start();
    client->setParent(this);
    for (QTcpSocket *socket : {m_client, m_upstream})
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(m_client, &QTcpSocket::readyRead, this, &RelayedConnection::clientRead);
    connect(m_upstream, &QTcpSocket::readyRead, this, &RelayedConnection::upstreamRead);
    // An error ends the stream as a close does; a reset becomes a close here.
    connect(m_client, &QTcpSocket::disconnected, this, &RelayedConnection::clientEnded);
    connect(m_client, &QTcpSocket::errorOccurred, this, &RelayedConnection::clientEnded);
    connect(m_upstream, &QTcpSocket::disconnected, this, &RelayedConnection::upstreamEnded);
    connect(m_upstream, &QTcpSocket::errorOccurred, this, &RelayedConnection::upstreamEnded);
    connect(m_toUpstream, &DelayedPipe::drained, this, &RelayedConnection::deleteWhenDone);
    connect(m_toClient, &DelayedPipe::drained, this, &RelayedConnection::deleteWhenDone);
    // Writes made while it still connects are sent once it has.
    m_upstream->connectToHost(target, port);
    if (m_client->bytesAvailable() > 0)
        clientRead();
}

// What the client sends could have left it only once the handshake's round
// trip was over, and arrives one delay later.
qint64 RelayedConnection::upstreamDue() const
{
    return qMax(m_clock.elapsed(), qint64(2) * m_delayMs) + m_delayMs;
}

void RelayedConnection::clientRead()
{
    m_toUpstream->send(m_client->readAll(), upstreamDue());
}

void RelayedConnection::upstreamRead()
{
    m_toClient->send(m_upstream->readAll(), m_clock.elapsed() + m_delayMs);
}

void RelayedConnection::clientEnded()
{
    if (m_clientEnded)
        return;
    m_clientEnded = true;
    if (m_client->bytesAvailable() > 0)
        clientRead();
    m_toUpstream->close(upstreamDue());
}

void RelayedConnection::upstreamEnded()
{
    if (m_upstreamEnded)
        return;
    m_upstreamEnded = true;
    if (m_upstream->bytesAvailable() > 0)
        upstreamRead();
    m_toClient->close(m_clock.elapsed() + m_delayMs);
}

void RelayedConnection::deleteWhenDone()
{
    if (m_clientEnded && m_upstreamEnded && m_toUpstream->isDrained() && m_toClient->isDrained())
        deleteLater();
}

} // namespace relay
} // namespace orvel

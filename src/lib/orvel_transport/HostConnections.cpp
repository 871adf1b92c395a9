/*
 * Manages the connections to one host and port: a waiter gets an idle connection, a newly made
 * one, or a place in the queue, and each connection goes back through release, replace or its own
 * loss. The bound counts lent connections plus those being made (m_lent plus m_connecting); idle
 * ones do not count against it. Whenever a slot frees, serveNextWaiting hands it to the first
 * queued waiter. unused is emitted once every list and count is empty.
 */
#include "HostConnections.h"

#include "ClientConnection.h"
#include "ConnectionWaiter.h"
#include "HostConnector.h"

#include <QTcpSocket>

namespace orvel {

HostConnections::HostConnections(const QString &host, quint16 port, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_port(port)
{
}

// The connection kept last is taken first: the others may time out.
void HostConnections::acquire(ConnectionWaiter *waiter)
{
    // Idle connections that are no longer usable are dropped on the way, so a waiter never gets a
    // dead one.
    while (!m_idle.isEmpty()) {
        ClientConnection *connection = m_idle.takeLast();
        if (connection->isUsable()) {
            lend(connection, waiter);
            return;
        }
        drop(connection);
    }
    if (m_lent + m_connecting.size() < MAX_CONNECTIONS)
        connectFor(waiter);
    else
        m_waiting.append(waiter);
}

void HostConnections::replace(ClientConnection *connection, ConnectionWaiter *waiter)
{
    // The lent count falls by one and a connector is added at once, so the total against the bound
    // stays the same and no queued waiter takes the slot.
    --m_lent;
    drop(connection);
    connectFor(waiter);
}

void HostConnections::release(ClientConnection *connection, bool keep)
{
    --m_lent;
    // Closing frees a slot, which the first queued waiter gets as a new connection.
    if (!keep || !connection->isUsable()) {
        drop(connection);
        serveNextWaiting();
        reportIfUnused();
        return;
    }
    connection->keep();
    // A kept connection goes straight to the first queued waiter; lend raises m_lent again, so the
    // count is unchanged.
    if (m_waiting.isEmpty())
        m_idle.append(connection);
    else
        lend(connection, m_waiting.takeFirst());
}

void HostConnections::cancel(ConnectionWaiter *waiter)
{
    m_waiting.removeAll(waiter);
    m_failing.removeAll(waiter);
    // The loop stops after the first match, since erase leaves the iterator unusable.
    // Disconnecting first means the deferred connector's signals no longer reach this object.
    for (auto it = m_connecting.begin(); it != m_connecting.end(); ++it) {
        if (it.value() == waiter) {
            HostConnector *connector = it.key();
            m_connecting.erase(it);
            connector->disconnect(this);
            connector->deleteLater();
            serveNextWaiting();
            break;
        }
    }
    reportIfUnused();
}

// The connector is bound to its waiter: the toolkit too keeps a request on
// the connection made for it.
void HostConnections::connectFor(ConnectionWaiter *waiter)
{
    auto *connector = new HostConnector(m_host, m_port, this);
    m_connecting.insert(connector, waiter);
    connect(connector, &HostConnector::connected, this,
            [this, connector](QTcpSocket *socket) { onConnected(connector, socket); });
    connect(connector, &HostConnector::failed, this,
            [this, connector](QNetworkReply::NetworkError code, const QString &text) {
        onConnectFailed(connector, code, text);
    });
    connector->start();
}

void HostConnections::lend(ClientConnection *connection, ConnectionWaiter *waiter)
{
    ++m_lent;
    connection->lend();
    waiter->useConnection(connection);
}

void HostConnections::onConnected(HostConnector *connector, QTcpSocket *socket)
{
    ConnectionWaiter *const waiter = m_connecting.take(connector);
    connector->deleteLater();
    if (!waiter)
        return; // cancelled: the socket goes with its connector
    auto *connection = new ClientConnection(socket, this);
    connect(connection, &ClientConnection::lost, this, [this, connection]() {
        m_idle.removeOne(connection);
        drop(connection);
        reportIfUnused();
    });
    lend(connection, waiter);
}

// Each waiter is told in turn; any of them may cancel the others, or ask
// again, while it is told.
void HostConnections::onConnectFailed(HostConnector *connector, QNetworkReply::NetworkError code, const QString &text)
{
    if (ConnectionWaiter *const waiter = m_connecting.take(connector))
        m_failing.append(waiter);
    // For example, if A's connector fails while B and C wait, m_failing holds A, B, C. Each is
    // taken off before it is told, so a cancel made during the call removes only those still to be
    // told.
    m_failing.append(m_waiting);
    m_waiting.clear();
    connector->deleteLater();
    while (!m_failing.isEmpty())
        m_failing.takeFirst()->failConnecting(code, text);
    reportIfUnused();
}

// Deferred: the connection's socket may be in the middle of a signal.
void HostConnections::drop(ClientConnection *connection)
{
    connection->close();
    connection->deleteLater();
}

void HostConnections::serveNextWaiting()
{
    if (!m_waiting.isEmpty() && m_lent + m_connecting.size() < MAX_CONNECTIONS)
        connectFor(m_waiting.takeFirst());
}

void HostConnections::reportIfUnused()
{
    // m_failing is checked too, so unused is not emitted while waiters are still being told of a
    // failure.
    if (m_idle.isEmpty() && m_lent == 0 && m_connecting.isEmpty() && m_waiting.isEmpty() && m_failing.isEmpty())
        Q_EMIT unused();
}

} // namespace orvel

#include "ConnectionPool.h"

#include "ClientConnection.h"
#include "HostConnections.h"

namespace orvel {

ConnectionPool::ConnectionPool(QObject *parent)
    : QObject(parent)
{
}

// A host's connections go when nothing uses them, so that a panel pointed
// at one address after another does not keep a record of each.
void ConnectionPool::acquire(const QString &host, quint16 port, ConnectionWaiter *waiter)
{
    const QString key = keyOf(host, port);
    HostConnections *connections = m_hosts.value(key);
    if (!connections) {
        connections = new HostConnections(host, port, this);
        m_hosts.insert(key, connections);
        connect(connections, &HostConnections::unused, this, [this, key, connections]() {
            if (m_hosts.value(key) == connections)
                m_hosts.remove(key);
            connections->deleteLater();
        });
    }
    connections->acquire(waiter);
}

void ConnectionPool::replace(ClientConnection *connection, ConnectionWaiter *waiter)
{
    hostOf(connection)->replace(connection, waiter);
}

void ConnectionPool::release(ClientConnection *connection, bool keep)
{
    hostOf(connection)->release(connection, keep);
}

void ConnectionPool::cancel(const QString &host, quint16 port, ConnectionWaiter *waiter)
{
    if (HostConnections *connections = m_hosts.value(keyOf(host, port)))
        connections->cancel(waiter);
}

QString ConnectionPool::keyOf(const QString &host, quint16 port)
{
    return host + QLatin1Char(':') + QString::number(port);
}

// A connection's parent is the record of its host, for as long as it lives.
HostConnections *ConnectionPool::hostOf(ClientConnection *connection)
{
    return static_cast<HostConnections *>(connection->parent());
}

} // namespace orvel

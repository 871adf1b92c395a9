#ifndef ORVEL_CONNECTIONPOOL_H
#define ORVEL_CONNECTIONPOOL_H

#include <QHash>
#include <QObject>
#include <QString>

namespace orvel {

class ClientConnection;
class ConnectionWaiter;
class HostConnections;

// The connections of a network manager's own replies, kept open between
// exchanges per host and port (HostConnections), so that a service polled
// every second is asked over one connection, as the toolkit asks it.
class ConnectionPool : public QObject
{
    Q_OBJECT

public:
    explicit ConnectionPool(QObject *parent);

    // A connection to `host`:`port` for `waiter`: a kept one, a new one, or
    // the next to come free.
    void acquire(const QString &host, quint16 port, ConnectionWaiter *waiter);
    // Closes `connection` and makes a new one to its host for `waiter`.
    void replace(ClientConnection *connection, ConnectionWaiter *waiter);
    // Takes back a connection whose exchange has ended: kept for the next
    // when `keep`, closed otherwise.
    void release(ClientConnection *connection, bool keep);
    // Forgets a waiter that goes away before it had a connection.
    void cancel(const QString &host, quint16 port, ConnectionWaiter *waiter);

private:
    static QString keyOf(const QString &host, quint16 port);
    static HostConnections *hostOf(ClientConnection *connection);

    QHash<QString, HostConnections *> m_hosts;
};

} // namespace orvel

#endif // ORVEL_CONNECTIONPOOL_H

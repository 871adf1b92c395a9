#ifndef ORVEL_HOSTCONNECTIONS_H
#define ORVEL_HOSTCONNECTIONS_H

#include <QHash>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QString>

QT_BEGIN_NAMESPACE
class QTcpSocket;
QT_END_NAMESPACE

namespace orvel {

class ClientConnection;
class ConnectionWaiter;
class HostConnector;

// The connections to one host and port: at most six, as the toolkit opens,
// each lent to one waiter at a time and kept between exchanges. A waiter
// takes an idle connection, or has one made for it while there is room;
// the others wait, in order, for a connection to come back or to close.
// A connection that cannot be made fails its waiter and every waiting one,
// as the toolkit fails them.
class HostConnections : public QObject
{
    Q_OBJECT

public:
    static constexpr int MAX_CONNECTIONS = 6;

    HostConnections(const QString &host, quint16 port, QObject *parent);

    void acquire(ConnectionWaiter *waiter);
    // Closes a lent connection and makes a new one for the same waiter,
    // which keeps its place.
    void replace(ClientConnection *connection, ConnectionWaiter *waiter);
    // Takes back a lent connection; keeps it open for the next waiter when
    // `keep`, and closes it otherwise.
    void release(ClientConnection *connection, bool keep);
    // Forgets the waiter, and stops making a connection for it.
    void cancel(ConnectionWaiter *waiter);

Q_SIGNALS:
    // Nothing is lent, idle, being made or waited for.
    void unused();

private:
    void connectFor(ConnectionWaiter *waiter);
    void lend(ClientConnection *connection, ConnectionWaiter *waiter);
    void onConnected(HostConnector *connector, QTcpSocket *socket);
    void onConnectFailed(HostConnector *connector, QNetworkReply::NetworkError code, const QString &text);
    void drop(ClientConnection *connection);
    void serveNextWaiting();
    void reportIfUnused();

    const QString m_host;
    const quint16 m_port;
    QList<ClientConnection *> m_idle; // the last kept last
    int m_lent = 0;
    QHash<HostConnector *, ConnectionWaiter *> m_connecting;
    QList<ConnectionWaiter *> m_waiting;
    QList<ConnectionWaiter *> m_failing; // still to be told of a failure
};

} // namespace orvel

#endif // ORVEL_HOSTCONNECTIONS_H

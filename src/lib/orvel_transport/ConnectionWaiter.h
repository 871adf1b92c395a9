#ifndef ORVEL_CONNECTIONWAITER_H
#define ORVEL_CONNECTIONWAITER_H

#include <QNetworkReply>
#include <QString>

namespace orvel {

class ClientConnection;

// What waits for a connection from the pool: one of the two calls comes,
// once, unless the waiter cancels first. A waiter may cancel, or be
// deleted, inside either call.
class ConnectionWaiter
{
public:
    // The connection is the waiter's until it gives it back to the pool.
    virtual void useConnection(ClientConnection *connection) = 0;
    // No connection could be made; the code and text are the toolkit's.
    virtual void failConnecting(QNetworkReply::NetworkError code, const QString &text) = 0;

protected:
    ConnectionWaiter() = default;
    ~ConnectionWaiter() = default;
    ConnectionWaiter(const ConnectionWaiter &) = default;
    ConnectionWaiter &operator=(const ConnectionWaiter &) = default;
};

} // namespace orvel

#endif // ORVEL_CONNECTIONWAITER_H

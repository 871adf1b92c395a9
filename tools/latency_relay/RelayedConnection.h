#ifndef ORVEL_RELAYEDCONNECTION_H
#define ORVEL_RELAYEDCONNECTION_H

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>

class QTcpSocket;

namespace orvel {
namespace relay {

class DelayedPipe;

// A client's connection and the one it is relayed to, every byte and the
// end of each stream delayed by the same time each way. The client's
// connect completes at once, as any local accept does, so the first bytes
// it sends are held as long as a handshake over the delayed link would
// have held them: a new connection costs a round trip, as it does on a
// remote link. Deletes itself once both ends are closed and delivered.
class RelayedConnection : public QObject
{
    Q_OBJECT

public:
    RelayedConnection(QTcpSocket *client, const QHostAddress &target, quint16 port, int delayMs, QObject *parent);

private:
    qint64 upstreamDue() const;
    void clientRead();
    void upstreamRead();
    void clientEnded();
    void upstreamEnded();
    void deleteWhenDone();

    QElapsedTimer m_clock; // started at the accept
    const int m_delayMs;
    QTcpSocket *const m_client;
    QTcpSocket *const m_upstream;
    DelayedPipe *const m_toUpstream;
    DelayedPipe *const m_toClient;
    bool m_clientEnded = false;
    bool m_upstreamEnded = false;
};

} // namespace relay
} // namespace orvel

#endif // ORVEL_RELAYEDCONNECTION_H

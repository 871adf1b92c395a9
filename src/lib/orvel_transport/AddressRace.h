#ifndef ORVEL_ADDRESSRACE_H
#define ORVEL_ADDRESSRACE_H

#include <QAbstractSocket>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>

QT_BEGIN_NAMESPACE
class QTcpSocket;
QT_END_NAMESPACE

namespace orvel {

// Connects to the first of a host's addresses that answers, as the toolkit
// races IPv6 and IPv4: the first address at once, the first address of the
// other family 300 ms later or as soon as the first fails, whichever comes
// first; the first connection wins. The other addresses follow one after
// another once both have failed. A socket alone would try them in turn,
// each for 30 s, so that a first address whose packets are dropped would
// hide every other.
class AddressRace : public QObject
{
    Q_OBJECT

public:
    static constexpr int SECOND_START_MS = 300;

    // `addresses` in the resolver's order; at least one.
    AddressRace(const QList<QHostAddress> &addresses, quint16 port, QObject *parent);

    void start();

Q_SIGNALS:
    // The receiver takes the socket over (as its parent); one not taken
    // goes with the race.
    void connected(QTcpSocket *socket);
    // Every address failed; the error and text of the last.
    void failed(QAbstractSocket::SocketError socketError, const QString &text);

private:
    void startNext();
    void onAttemptConnected(QTcpSocket *attempt);
    void onAttemptFailed(QTcpSocket *attempt);

    QList<QHostAddress> m_addresses; // in the order in which they are tried
    int m_next = 0;
    const quint16 m_port;
    QList<QTcpSocket *> m_attempts; // connecting
    QTimer m_second_start;
};

} // namespace orvel

#endif // ORVEL_ADDRESSRACE_H

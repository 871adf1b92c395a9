#ifndef ORVEL_CLIENTCONNECTION_H
#define ORVEL_CLIENTCONNECTION_H

#include <QObject>
#include <QTimer>

QT_BEGIN_NAMESPACE
class QTcpSocket;
QT_END_NAMESPACE

namespace orvel {

// One open connection to a service, kept between exchanges as the toolkit
// keeps its own. While it is lent, its reply alone reads and writes it;
// while it is idle, it watches for the peer closing it or sending what no
// request asked for, and for the time that it may stay idle.
class ClientConnection : public QObject
{
    Q_OBJECT

public:
    // What the socket holds at the most, and so what a reply takes from it
    // in one pass of the event loop.
    static constexpr qint64 READ_BUFFER_BYTES = qint64(64) * 1024;
    // How long a connection stays idle before it is closed: the toolkit's
    // time for an unused connection too.
    static constexpr int IDLE_MS = 120 * 1000;

    // Takes over `socket`, which is connected.
    ClientConnection(QTcpSocket *socket, QObject *parent);

    QTcpSocket *socket() const { return m_socket; }
    // True once an exchange on it was read whole and it was kept: a request
    // sent on it may meet a close that the peer began before it arrived.
    bool wasKept() const { return m_kept; }
    // Open, and nothing unread in it: fit for the next request.
    bool isUsable() const;

    // An exchange begins: the borrower watches the socket now.
    void lend();
    // The exchange was read whole: watched again while idle.
    void keep();
    // Closes the connection at once; no signal follows.
    void close();

Q_SIGNALS:
    // While idle: the peer closed or reset it, sent something unasked, or
    // it stayed idle too long. It is closed.
    void lost();

private:
    void onIdleEvent();

    QTcpSocket *const m_socket;
    QTimer m_idle_timer;
    bool m_kept = false;
};

} // namespace orvel

#endif // ORVEL_CLIENTCONNECTION_H

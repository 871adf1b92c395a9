/*
 * Owns one connected socket and switches it between two modes: lend() drops this object's watches
 * so an exchange has the socket alone, and keep() re-arms them with the idle timer, so any event
 * while idle closes it and emits lost().
 */
#include "ClientConnection.h"

#include <QTcpSocket>

namespace orvel {

ClientConnection::ClientConnection(QTcpSocket *socket, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
{
    // The socket is deleted with this connection.
    socket->setParent(this);
    socket->setReadBufferSize(READ_BUFFER_BYTES);
    // As the toolkit does: a peer that vanished without a word is found out.
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    m_idle_timer.setSingleShot(true);
    m_idle_timer.setInterval(IDLE_MS);
    connect(&m_idle_timer, &QTimer::timeout, this, &ClientConnection::onIdleEvent);
}

bool ClientConnection::isUsable() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesAvailable() == 0;
}

void ClientConnection::lend()
{
    m_idle_timer.stop();
    // Removes the watches keep() connected, so the borrower's own handlers alone see the socket's
    // signals.
    m_socket->disconnect(this);
}

void ClientConnection::keep()
{
    m_kept = true;
    connect(m_socket, &QTcpSocket::readyRead, this, &ClientConnection::onIdleEvent);
    connect(m_socket, &QTcpSocket::disconnected, this, &ClientConnection::onIdleEvent);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &ClientConnection::onIdleEvent);
    m_idle_timer.start();
}

void ClientConnection::close()
{
    m_idle_timer.stop();
    // Disconnecting first keeps abort()'s disconnected signal from re-entering onIdleEvent().
    m_socket->disconnect(this);
    m_socket->abort();
}

void ClientConnection::onIdleEvent()
{
    // Closed before lost() is emitted, so a handler finds it already unusable.
    close();
    Q_EMIT lost();
}

} // namespace orvel

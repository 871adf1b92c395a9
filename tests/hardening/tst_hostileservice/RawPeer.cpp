/*
 * Answers each incoming request with the next of a fixed round of malformed HTTP replies, then
 * ends the connection. The constructor fills the round and hooks new connections to accept, which
 * adopts each socket. Each socket waits for a full request head, answers once, and closes cleanly
 * or resets. A shared counter picks the answer and is what answered() reports.
 */
#include "RawPeer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// Each field passed in must end in CRLF; the added CRLF closes the head.
QByteArray head(const QByteArray &fields)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + fields + "\r\n";
}

} // namespace

RawPeer::RawPeer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    // Served in order, wrapping: with these 18 entries the 20th request (counter 19) gets 19 % 18
    // = 1, the cut head.
    m_answers = {
        {head("Content-Length: 1000\r\n") + "{\"stratum\":1,\"ver", false},          // cut in the body
        {"HTTP/1.1 200 OK\r\nContent-Le", false},                                    // cut in the head
        {head("Transfer-Encoding: chunked\r\n") + "ZZ\r\n{}\r\n0\r\n\r\n", false},   // bad chunk size
        {head("Transfer-Encoding: chunked\r\n") + "FFFFFFFFFFFFFFFF\r\nabc", false}, // absurd chunk
        {"SSH-2.0-OpenSSH_9.2\r\n\r\n", false},                                      // not HTTP
        {"{\"stratum\":1,\"version\":\"0.9\"}", false},                              // no head at all
        {head("Content-Length: -5\r\n") + "{\"a\":1}", false},
        {head("Content-Length: 99999999999999999999\r\n") + "{\"a\":1}", false},
        {head("Content-Length: 2\r\nContent-Length: 40\r\n") + "{}", false},
        {head("Content-Encoding: gzip\r\nContent-Length: 12\r\n") + "not gzipped!", false},
        {head("Content-Encoding: deflate\r\nContent-Length: 4\r\n") + "\x78\x9c\xff\xff", false},
        {head("Content-Length: 13\r\n") + "{\"stratum\":2}JUNK AFTER THE BODY", false},
        {"HTTP/1.1 100 Continue\r\n\r\n", false}, // nothing after it
        {"HTTP/1.1 301 Moved\r\nLocation: http://127.0.0.1:1/api/status\r\nContent-Length: 0\r\n\r\n", false},
        {head("X-Big: " + QByteArray(256 * 1024, 'x') + "\r\nContent-Length: 2\r\n") + "{}", false},
        {head(QByteArray("X-\0\x01\xff: \xfe\r\nContent-Length: 2\r\n", 29)) + "{}", false},
        {head("Content-Length: 17\r\n") + "{\"stratum\":3}", true}, // reset in the body
        {"HTTP/1.1 999 Whatever\r\nContent-Length: 14\r\n\r\n{\"stratum\": 4}", false},
    };
    connect(m_server, &QTcpServer::newConnection, this, &RawPeer::accept);
}

bool RawPeer::listen(const QHostAddress &address, quint16 port)
{
    return m_server->listen(address, port);
}

QString RawPeer::errorString() const
{
    return m_server->errorString();
}

void RawPeer::accept()
{
    // One signal can stand for several queued connections, so all are drained.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The socket is the context, so the lambda goes when the socket is deleted.
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket]() {
            // Answers the first request head once, whatever follows it.
            if (socket->property("answered").toBool() || !socket->peek(1 << 20).contains("\r\n\r\n"))
                return;
            // Later readyRead calls on this socket return at once, so it gets one answer only.
            socket->setProperty("answered", true);
            const Answer answer = m_answers.at(m_answered++ % m_answers.size());
            socket->write(answer.bytes);
            if (answer.reset) {
                // Abort discards unwritten data, so the bytes are flushed out before the reset.
                socket->flush();
                socket->abort();
            } else {
                // Unlike abort, this waits for the written bytes to go out before closing.
                socket->disconnectFromHost();
            }
            // The counter is already advanced, so answered() includes this request when the signal
            // arrives.
            Q_EMIT requestAnswered();
        });
    }
}

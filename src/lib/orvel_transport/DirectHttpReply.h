#ifndef ORVEL_DIRECTHTTPREPLY_H
#define ORVEL_DIRECTHTTPREPLY_H

#include "HttpResponseParser.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>

QT_BEGIN_NAMESPACE
class QTcpSocket;
QT_END_NAMESPACE

namespace orvel {

// A plain-HTTP GET or PUT sent straight to its host over a socket of the
// calling thread, one connection per request. Each pass of the thread's
// event loop takes at most what the socket's bounded buffer holds, so that
// no peer, however it sends, keeps the thread from its other events, and the
// response is read within the limits of HttpResponseParser. Nothing is
// decompressed, no cookie is kept or sent, no redirect is followed and no
// authentication is offered. The failures that the toolkit's own HTTP reply
// reports (refused, host not found, closed early, error statuses,
// cancellation) carry its codes and texts.
class DirectHttpReply : public QNetworkReply
{
    Q_OBJECT

public:
    // What one pass reads from the connection at the most.
    static constexpr qint64 READ_BUFFER_BYTES = qint64(64) * 1024;

    // `parent` is the manager that made the reply.
    DirectHttpReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, const QByteArray &body,
                    QObject *parent);
    ~DirectHttpReply() override;

    // Fails the reply with the cancellation error at once, inside the call.
    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    void start();
    void sendRequest();
    void readResponse();
    void takeHead();
    void onSocketError(QAbstractSocket::SocketError socketError);
    void onPeerClosed();
    void finish();
    void fail(NetworkError code, const QString &text);
    void end();
    void closeConnection();

    QTcpSocket *const m_socket;
    QByteArray m_request_body;
    HttpResponseParser m_parser;
    QByteArray m_received_piece; // what one pass took from the socket
    QByteArray m_body;           // received and not yet read
    int m_read_offset = 0;       // of the next byte to read in m_body
    qint64 m_received = 0;       // bytes of the body so far
};

} // namespace orvel

#endif // ORVEL_DIRECTHTTPREPLY_H

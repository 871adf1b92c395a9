#ifndef ORVEL_SIM_HTTPCONNECTION_H
#define ORVEL_SIM_HTTPCONNECTION_H

#include "HttpRequest.h"

#include <QByteArray>
#include <QObject>

#include <functional>

QT_BEGIN_NAMESPACE
class QTcpSocket;
QT_END_NAMESPACE

namespace orvel {
namespace sim {

// Gives at most `max` further bytes of a body, an empty array at its end.
using BodySource = std::function<QByteArray(qint64 max)>;

// The HTTP/1.1 server side of one TCP connection: reads requests (request line,
// headers, a Content-Length body) one at a time and writes the answers, keeping
// the connection alive unless the client or an answer ends it. The next
// request is read only once the previous one has been answered.
class HttpConnection : public QObject
{
    Q_OBJECT

public:
    // Takes over the socket.
    HttpConnection(QTcpSocket *socket, QObject *parent);

    // Answers the pending request with a body held in memory. `extraHeaders`
    // are whole header lines, each ending in CRLF.
    void respond(int statusCode, const QByteArray &body, bool announceLength = true,
                 const QByteArray &extraHeaders = QByteArray());
    // Answers with a body taken from `source` only as fast as the client
    // reads; `contentLength` < 0 announces none and closes after the body.
    void respondStreaming(int statusCode, qint64 contentLength, const QByteArray &extraHeaders,
                          const BodySource &source);
    // Sends what `source` gives as the whole answer, head included, as fast
    // as the client reads, and closes the connection after it unless
    // `keepOpen`, when the next request is read as after any answer.
    void respondRaw(const BodySource &source, bool keepOpen = false);
    // Drops the connection without an answer.
    void abort();
    // Closes the connection in order, without an answer to a pending request.
    void close();

    bool isOpen() const;
    // A request has been received and its answer is not complete yet.
    bool isAnswering() const { return m_awaiting_answer; }
    // Answers completed on this connection so far.
    int answered() const { return m_answered; }

Q_SIGNALS:
    void requestReceived(const orvel::sim::HttpRequest &request);
    // Bytes of answers (head and body) that the socket has handed to the system.
    void bytesSent(qint64 bytes);
    void closed();

private:
    void readRequests();
    bool parseHead(int headEnd);
    void sendHead(int statusCode, qint64 contentLength, const QByteArray &extraHeaders);
    void streamMore();
    void finishAnswer();
    void refuse(int statusCode);

    QTcpSocket *const m_socket;
    QByteArray m_buffer;
    HttpRequest m_request;
    qint64 m_body_length = -1; // >= 0 while reading a body
    bool m_awaiting_answer = false;
    bool m_keep_alive = true;
    bool m_close_after_answer = false;
    int m_answered = 0;
    BodySource m_source; // set while a body is streamed
};

} // namespace sim
} // namespace orvel

#endif // ORVEL_SIM_HTTPCONNECTION_H

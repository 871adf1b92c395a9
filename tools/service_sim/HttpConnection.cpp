/*
 * Serves HTTP/1.1 on one socket. readRequests gathers bytes, parseHead splits the request line and
 * headers, and the body is cut by Content-Length before requestReceived is emitted.
 * m_awaiting_answer stops reading until one of respond, respondStreaming or respondRaw answers.
 * Each of them ends in finishAnswer, which either closes the connection or schedules reading of
 * requests already buffered. Streamed bodies are paced by the socket's bytesWritten signal, which
 * calls streamMore again each time queued bytes drain.
 */
#include "HttpConnection.h"

#include <QTcpSocket>

namespace orvel {
namespace sim {

namespace {

constexpr int MAX_HEAD_BYTES = 64 * 1024;
constexpr qint64 MAX_BODY_BYTES = 64 * 1024 * 1024;
constexpr int STREAM_PIECE_BYTES = 64 * 1024;
// Streaming writes stop while this much is still queued, so that a body far
// larger than memory, or one without end, can be sent to a client that reads
// slowly or stops.
constexpr qint64 STREAM_QUEUE_BYTES = 256 * 1024;

// Codes not listed get the generic phrase "Status"; refuse also sends the phrase as the whole
// body.
QByteArray reasonPhrase(int statusCode)
{
    switch (statusCode) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket *socket, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
{
    // With the socket as a child, deleting this connection deletes the socket too.
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::readRequests);
    // Every completed write reports its bytes and, while a body is being streamed, tops up the
    // queue; this is what keeps streamMore running after its first call.
    connect(socket, &QTcpSocket::bytesWritten, this, [this](qint64 bytes) {
        Q_EMIT bytesSent(bytes);
        if (m_source)
            streamMore();
    });
    connect(socket, &QTcpSocket::disconnected, this, &HttpConnection::closed);
    // A request may be waiting already; read it once the owner has connected to us.
    QMetaObject::invokeMethod(
        this, [this]() { readRequests(); }, Qt::QueuedConnection);
}

bool HttpConnection::isOpen() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void HttpConnection::abort()
{
    m_source = nullptr;
    m_awaiting_answer = false; // dropped here, not abandoned by the client
    m_socket->abort();
}

void HttpConnection::close()
{
    m_source = nullptr;
    m_awaiting_answer = false; // dropped here, not abandoned by the client
    m_socket->disconnectFromHost();
}

void HttpConnection::readRequests()
{
    m_buffer += m_socket->readAll();
    // The loop halts once a request awaits its answer, so pipelined requests stay in m_buffer. It
    // also halts after a refusal has begun closing the socket.
    while (!m_awaiting_answer && isOpen()) {
        // A negative length means the current request's head is not parsed yet; afterwards it
        // holds the Content-Length, 0 when there is none.
        if (m_body_length < 0) {
            const int headEnd = m_buffer.indexOf("\r\n\r\n");
            if (headEnd < 0) {
                // A partial head waits for more bytes until the buffer passes 64 KiB without the
                // blank line; then it gets 431.
                if (m_buffer.size() > MAX_HEAD_BYTES)
                    refuse(431);
                return;
            }
            if (!parseHead(headEnd))
                return;
            // Removes the head and its four-byte blank-line terminator, leaving the body at the
            // start of the buffer.
            m_buffer.remove(0, headEnd + 4);
        }
        if (m_buffer.size() < m_body_length)
            return;
        // The int casts stay in range because parseHead caps the length at MAX_BODY_BYTES.
        m_request.body = m_buffer.left(int(m_body_length));
        m_buffer.remove(0, int(m_body_length));
        m_body_length = -1;
        m_awaiting_answer = true;
        Q_EMIT requestReceived(m_request);
    }
}

bool HttpConnection::parseHead(int headEnd)
{
    // Splitting on LF and chopping any trailing CR accepts both CRLF and bare LF; "GET /
    // HTTP/1.1\r\nHost: x" gives the lines "GET / HTTP/1.1" and "Host: x".
    QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }

    const QList<QByteArray> requestLine = lines.takeFirst().split(' ');
    // Exactly three space-separated parts are required, so a target with a space in it, or doubled
    // spaces, is refused with 400.
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")) {
        refuse(400);
        return false;
    }
    m_request = HttpRequest();
    m_request.method = requestLine.at(0);
    m_request.path = requestLine.at(1);
    m_request.version = requestLine.at(2);

    for (const QByteArray &line : qAsConst(lines)) {
        const int colon = line.indexOf(':');
        // A line without a colon, or one starting with a colon, has no field name.
        if (colon <= 0) {
            refuse(400);
            return false;
        }
        m_request.headers.append(qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
    }

    // No transfer coding is decoded, so any Transfer-Encoding header is answered with 501.
    if (m_request.hasHeader("Transfer-Encoding")) {
        refuse(501);
        return false;
    }
    bool lengthOk = true;
    const QByteArray length = m_request.header("Content-Length");
    // For example, "12" gives 12, "abc" fails to parse and gets 400, and "-1" or anything over 64
    // MiB parses but gets 413. Resetting to -1 puts the state back to "no head".
    m_body_length = length.isNull() ? 0 : length.toLongLong(&lengthOk);
    if (!lengthOk || m_body_length < 0 || m_body_length > MAX_BODY_BYTES) {
        m_body_length = -1;
        refuse(lengthOk ? 413 : 400);
        return false;
    }

    const QByteArray connection = m_request.header("Connection").toLower();
    // HTTP/1.1 stays open unless the value is exactly "close", and HTTP/1.0 stays open only for
    // exactly "keep-alive", so a list such as "keep-alive, upgrade" does not count.
    m_keep_alive = m_request.version == "HTTP/1.1" ? connection != "close" : connection == "keep-alive";
    return true;
}

void HttpConnection::refuse(int statusCode)
{
    // refuse runs before requestReceived, while the flag is still false, so it sets the flag
    // itself or respond would drop the answer. Keep-alive is cleared so that the connection closes
    // after the error.
    m_keep_alive = false;
    m_awaiting_answer = true;
    respond(statusCode, reasonPhrase(statusCode));
}

void HttpConnection::respond(int statusCode, const QByteArray &body, bool announceLength,
                             const QByteArray &extraHeaders)
{
    // A response is ignored unless a request is pending, no stream is running and the socket is
    // connected, so a late or second answer does nothing.
    if (!m_awaiting_answer || m_source || !isOpen())
        return;
    // Without a Content-Length, the client can find the end of the body only when the connection
    // closes.
    m_close_after_answer = !announceLength;
    sendHead(statusCode, announceLength ? body.size() : -1, extraHeaders);
    m_socket->write(body);
    finishAnswer();
}

void HttpConnection::respondStreaming(int statusCode, qint64 contentLength, const QByteArray &extraHeaders,
                                      const BodySource &source)
{
    if (!m_awaiting_answer || m_source || !isOpen())
        return;
    m_close_after_answer = contentLength < 0;
    sendHead(statusCode, contentLength, extraHeaders);
    m_source = source;
    streamMore();
}

void HttpConnection::respondRaw(const BodySource &source, bool keepOpen)
{
    if (!m_awaiting_answer || m_source || !isOpen())
        return;
    m_close_after_answer = !keepOpen;
    m_source = source;
    streamMore();
}

void HttpConnection::sendHead(int statusCode, qint64 contentLength, const QByteArray &extraHeaders)
{
    // Every answer is labelled application/json, whatever its body holds.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(statusCode) + ' ' + reasonPhrase(statusCode) + "\r\n";
    head += "Content-Type: application/json\r\n";
    if (contentLength >= 0)
        head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    if (!m_keep_alive || m_close_after_answer)
        head += "Connection: close\r\n";
    head += extraHeaders;
    head += "\r\n";
    m_socket->write(head);
}

void HttpConnection::streamMore()
{
    // Pieces are pulled only while less than 256 KiB is queued; the rest waits for bytesWritten.
    // An empty piece ends the answer.
    while (m_source && m_socket->bytesToWrite() < STREAM_QUEUE_BYTES && isOpen()) {
        const QByteArray piece = m_source(STREAM_PIECE_BYTES);
        if (piece.isEmpty()) {
            m_source = nullptr;
            finishAnswer();
            return;
        }
        m_socket->write(piece);
    }
}

void HttpConnection::finishAnswer()
{
    m_awaiting_answer = false;
    // Refusals count too, and ServiceSim reads this through answered() to decide on
    // closeWhenReused.
    ++m_answered;
    if (!m_keep_alive || m_close_after_answer) {
        m_socket->disconnectFromHost();
        return;
    }
    // A request may have arrived while this one was being answered.
    if (!m_buffer.isEmpty() || m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(
            this, [this]() { readRequests(); }, Qt::QueuedConnection);
}

} // namespace sim
} // namespace orvel

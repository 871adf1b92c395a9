#include "DirectHttpReply.h"

#include "ConnectionPool.h"
#include "ReplyErrors.h"
#include "RequestHead.h"

#include <QTcpSocket>

#include <cstring>

namespace orvel {

namespace {

// The toolkit's interval between two progress signals.
constexpr qint64 PROGRESS_INTERVAL_MS = 100;

} // namespace

DirectHttpReply::DirectHttpReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                                 const QByteArray &body, ConnectionPool *pool, QObject *parent)
    : QNetworkReply(parent)
    , m_pool(pool)
    , m_request_body(body)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    m_body.reserve(int(ClientConnection::READ_BUFFER_BYTES));
    // Connecting may fail at once; the caller connects to our signals first.
    // The queued call owns the functor that the toolkit allocates for it, out of the analyzer's sight.
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks)
    QMetaObject::invokeMethod(
        this, [this]() { start(); }, Qt::QueuedConnection);
}

// A reply deleted before its end takes its request with it, as the
// toolkit's does: its connection is closed.
DirectHttpReply::~DirectHttpReply()
{
    releaseConnection(false);
}

void DirectHttpReply::abort()
{
    if (!isFinished())
        cancel();
}

void DirectHttpReply::close()
{
    if (!isFinished())
        cancel();
}

qint64 DirectHttpReply::bytesAvailable() const
{
    return m_body.size() - m_read_offset + QNetworkReply::bytesAvailable();
}

void DirectHttpReply::setReadBufferSize(qint64 size)
{
    QNetworkReply::setReadBufferSize(size);
    if (m_held)
        readLater();
}

qint64 DirectHttpReply::readData(char *data, qint64 maxSize)
{
    const int n = int(qMin<qint64>(maxSize, m_body.size() - m_read_offset));
    if (n <= 0)
        return isFinished() ? -1 : 0;
    std::memcpy(data, m_body.constData() + m_read_offset, size_t(n));
    m_read_offset += n;
    if (m_read_offset == m_body.size()) {
        // Keeps its room for the next pass (reserved in the constructor).
        m_body.resize(0);
        m_read_offset = 0;
    }
    // The reader made room: the connection is read again, on the next pass,
    // not inside the reader's call.
    if (m_held)
        readLater();
    return n;
}

void DirectHttpReply::start()
{
    if (isFinished() || !m_pool)
        return;
    m_progress_choke.start();
    m_waiting = true;
    m_pool->acquire(url().host(), quint16(url().port(80)), this);
}

void DirectHttpReply::useConnection(ClientConnection *connection)
{
    m_waiting = false;
    m_connection = connection;
    m_on_kept = connection->wasKept();
    QTcpSocket *const socket = connection->socket();
    connect(socket, &QTcpSocket::readyRead, this, [this]() { readResponse(); });
    connect(socket, &QTcpSocket::bytesWritten, this, &DirectHttpReply::onBytesWritten);
    connect(socket, &QTcpSocket::errorOccurred, this, &DirectHttpReply::onSocketError);
    connect(socket, &QTcpSocket::disconnected, this, &DirectHttpReply::onPeerClosed);
    sendRequest();
}

void DirectHttpReply::failConnecting(NetworkError code, const QString &text)
{
    m_waiting = false;
    fail(code, text);
}

void DirectHttpReply::sendRequest()
{
    const QByteArray head = requestHead(operation(), request(), m_request_body.size());
    m_request_bytes = head.size() + m_request_body.size();
    m_written = 0;
    m_connection->socket()->write(head);
    m_connection->socket()->write(m_request_body);
}

// Takes what the socket holds, up to the room that the reader's buffer size
// leaves (all of it once the peer has closed: it is in memory already); the
// socket refills from the connection only up to its own bounded buffer.
void DirectHttpReply::readResponse(bool wholeSocket)
{
    m_read_queued = false;
    if (isFinished() || !m_connection)
        return;
    // What a reader left of the last pass moves to the front, so that the
    // body holds nothing already read.
    if (m_read_offset > 0) {
        m_body.remove(0, m_read_offset);
        m_read_offset = 0;
    }
    const qint64 room = roomToRead(wholeSocket);
    m_held = room <= 0;
    if (m_held)
        return;
    QTcpSocket *const socket = m_connection->socket();
    // One buffer for every pass: a fresh one each time costs more than the copy.
    m_received_piece.resize(int(room));
    const qint64 received = qMax<qint64>(0, socket->read(m_received_piece.data(), room));
    if (received == 0)
        return;
    m_answer_begun = true;
    const bool hadHead = m_parser.isHeadComplete();
    const int bodyBefore = m_body.size();
    const bool ok = m_parser.parse(m_received_piece.constData(), received, m_body);
    if (!hadHead && m_parser.isHeadComplete() && !takeHead())
        return;
    if (!takeBody(bodyBefore))
        return;
    if (!ok)
        fail(ProtocolFailure, m_parser.errorString());
    else if (m_parser.isComplete())
        finish();
    else if (socket->bytesAvailable() > 0)
        readLater(); // no readyRead comes for what the socket holds already
}

qint64 DirectHttpReply::roomToRead(bool wholeSocket) const
{
    const qint64 limit = readBufferSize();
    if (wholeSocket || limit <= 0)
        return ClientConnection::READ_BUFFER_BYTES;
    return qMin(ClientConnection::READ_BUFFER_BYTES, limit - (m_body.size() - m_read_offset));
}

// Repeated fields are joined as the toolkit joins them. False when a
// handler deleted or ended the reply.
bool DirectHttpReply::takeHead()
{
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_parser.statusCode());
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(m_parser.reasonPhrase()));
    for (const auto &field : m_parser.headers()) {
        QByteArray value = rawHeader(field.first);
        if (!value.isEmpty())
            value += field.first.compare("Set-Cookie", Qt::CaseInsensitive) == 0 ? "\n" : ", ";
        setRawHeader(field.first, value + field.second);
    }
    const QPointer<DirectHttpReply> self(this);
    Q_EMIT metaDataChanged();
    return self && !isFinished();
}

// readyRead comes first, so that a handler of the progress finds the bytes
// it counts; a reply that a handler deleted or ended says no more. Progress
// comes at most ten times a second, as the toolkit's does.
bool DirectHttpReply::takeBody(qint64 bodyBefore)
{
    if (m_body.size() <= bodyBefore)
        return true;
    m_received += m_body.size() - bodyBefore;
    const QPointer<DirectHttpReply> self(this);
    Q_EMIT readyRead();
    if (!self || isFinished() || m_progress_choke.elapsed() < PROGRESS_INTERVAL_MS)
        return self && !isFinished();
    m_progress_choke.start();
    Q_EMIT downloadProgress(m_received, announcedLength());
    return self && !isFinished();
}

void DirectHttpReply::readLater()
{
    m_held = false;
    if (m_read_queued)
        return;
    m_read_queued = true;
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks)
    QMetaObject::invokeMethod(
        this, [this]() { readResponse(); }, Qt::QueuedConnection);
}

// Once per request, when all of it has gone out.
void DirectHttpReply::onBytesWritten(qint64 bytes)
{
    m_written += bytes;
    if (m_upload_reported || operation() != QNetworkAccessManager::PutOperation || m_written < m_request_bytes)
        return;
    m_upload_reported = true;
    Q_EMIT uploadProgress(m_request_body.size(), m_request_body.size());
}

void DirectHttpReply::onSocketError(QAbstractSocket::SocketError socketError)
{
    if (socketError == QAbstractSocket::RemoteHostClosedError) {
        onPeerClosed();
        return;
    }
    const NetworkError code = errorOfSocket(socketError);
    fail(code, connectionErrorText(code, url().host(), m_connection->socket()->errorString()));
}

// A kept connection that closes before any of the answer came was most
// likely closed by the peer as it sat idle, before the request arrived:
// the request goes once more on a new connection, as the toolkit sends it.
// Otherwise the close ends a body that runs until it, or cuts the answer
// off.
void DirectHttpReply::onPeerClosed()
{
    if (isFinished() || !m_connection)
        return;
    QTcpSocket *const socket = m_connection->socket();
    if (m_on_kept && !m_answer_begun && socket->bytesAvailable() == 0) {
        resend();
        return;
    }
    const QPointer<DirectHttpReply> self(this);
    while (self && !isFinished() && m_connection && socket->bytesAvailable() > 0)
        readResponse(true);
    if (!self || isFinished())
        return;
    if (m_parser.parseEnd())
        finish();
    else if (m_parser.error() == HttpResponseParser::Error::ClosedEarly)
        fail(RemoteHostClosedError, connectionErrorText(RemoteHostClosedError, url().host(), QString()));
    else
        fail(ProtocolFailure, m_parser.errorString());
}

void DirectHttpReply::resend()
{
    ClientConnection *const lost = m_connection;
    lost->socket()->disconnect(this);
    m_connection = nullptr;
    if (!m_pool) {
        fail(RemoteHostClosedError, connectionErrorText(RemoteHostClosedError, url().host(), QString()));
        return;
    }
    m_waiting = true;
    m_pool->replace(lost, this);
}

// The connection goes back to the pool before anyone hears of the end, so
// that a handler that asks again may have it.
void DirectHttpReply::finish()
{
    releaseConnection(m_parser.keepsConnection() && !m_parser.hasSurplus());
    const int status = m_parser.statusCode();
    if (status >= 400)
        fail(errorOfStatus(status), statusErrorText(status, url(), QString::fromLatin1(m_parser.reasonPhrase())));
    else
        end();
}

// An end asked for from a handler of the reply's error ends it at once,
// inside the call, as the toolkit's does.
void DirectHttpReply::cancel()
{
    const QPointer<DirectHttpReply> self(this);
    QNetworkReply::close();
    if (!self || isFinished())
        return;
    m_body.clear();
    m_read_offset = 0;
    if (error() != NoError)
        end();
    else
        fail(OperationCanceledError, cancelledText());
}

// One error a reply: an abort from a handler of this error only ends it.
void DirectHttpReply::fail(NetworkError code, const QString &text)
{
    if (isFinished() || error() != NoError)
        return;
    setError(code, text);
    releaseConnection(false);
    const QPointer<DirectHttpReply> self(this);
    Q_EMIT errorOccurred(code);
    if (self)
        end();
}

// The toolkit's last signals, in its order: the last progress gives the
// whole size, and a PUT ends with an upload progress of nothing, whatever
// it sent.
void DirectHttpReply::end()
{
    if (isFinished())
        return;
    releaseConnection(false);
    setFinished(true);
    const QPointer<DirectHttpReply> self(this);
    const qint64 total = announcedLength();
    Q_EMIT downloadProgress(m_received, total < 0 ? m_received : total);
    if (self && operation() == QNetworkAccessManager::PutOperation)
        Q_EMIT uploadProgress(0, 0);
    if (self)
        Q_EMIT readChannelFinished();
    if (self)
        Q_EMIT finished();
}

void DirectHttpReply::releaseConnection(bool keep)
{
    if (m_waiting && m_pool)
        m_pool->cancel(url().host(), quint16(url().port(80)), this);
    m_waiting = false;
    if (!m_connection)
        return;
    ClientConnection *const connection = m_connection;
    m_connection = nullptr;
    connection->socket()->disconnect(this);
    if (m_pool)
        m_pool->release(connection, keep);
}

qint64 DirectHttpReply::announcedLength() const
{
    const QVariant length = header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() ? length.toLongLong() : -1;
}

} // namespace orvel

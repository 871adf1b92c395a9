#include "DirectHttpReply.h"

#include "RequestHead.h"

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QTcpSocket>

#include <cstring>

namespace orvel {

namespace {

// The toolkit's mapping of an error status to a reply error.
QNetworkReply::NetworkError errorOfStatus(int statusCode)
{
    switch (statusCode) {
    case 400: return QNetworkReply::ProtocolInvalidOperationError;
    case 401: return QNetworkReply::AuthenticationRequiredError;
    case 403: return QNetworkReply::ContentAccessDenied;
    case 404: return QNetworkReply::ContentNotFoundError;
    case 405: return QNetworkReply::ContentOperationNotPermittedError;
    case 407: return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409: return QNetworkReply::ContentConflictError;
    case 410: return QNetworkReply::ContentGoneError;
    case 418: return QNetworkReply::ProtocolInvalidOperationError;
    case 500: return QNetworkReply::InternalServerError;
    case 501: return QNetworkReply::OperationNotImplementedError;
    case 503: return QNetworkReply::ServiceUnavailableError;
    default: return statusCode > 500 ? QNetworkReply::UnknownServerError : QNetworkReply::UnknownContentError;
    }
}

} // namespace

DirectHttpReply::DirectHttpReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                                 const QByteArray &body, QObject *parent)
    : QNetworkReply(parent)
    , m_socket(new QTcpSocket(this))
    , m_request_body(body)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    m_body.reserve(int(READ_BUFFER_BYTES));

    // An explicit no-proxy: left at its default, the socket would look for
    // a proxy again, by rules other than those that chose this road.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    m_socket->setReadBufferSize(READ_BUFFER_BYTES);
    connect(m_socket, &QTcpSocket::connected, this, &DirectHttpReply::sendRequest);
    connect(m_socket, &QTcpSocket::readyRead, this, &DirectHttpReply::readResponse);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &DirectHttpReply::onSocketError);
    connect(m_socket, &QTcpSocket::disconnected, this, &DirectHttpReply::onPeerClosed);
    // Connecting may fail at once; the caller connects to our signals first.
    // The queued call owns the functor that the toolkit allocates for it, out of the analyzer's sight.
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks)
    QMetaObject::invokeMethod(
        this, [this]() { start(); }, Qt::QueuedConnection);
}

DirectHttpReply::~DirectHttpReply()
{
    m_socket->disconnect(this);
}

void DirectHttpReply::abort()
{
    if (isFinished())
        return;
    close();
    m_body.clear();
    m_read_offset = 0;
    fail(OperationCanceledError, QCoreApplication::translate("QNetworkReplyHttpImpl", "Operation canceled"));
}

qint64 DirectHttpReply::bytesAvailable() const
{
    return m_body.size() - m_read_offset + QNetworkReply::bytesAvailable();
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
    return n;
}

void DirectHttpReply::start()
{
    if (!isFinished())
        m_socket->connectToHost(url().host(), quint16(url().port(80)));
}

void DirectHttpReply::sendRequest()
{
    m_socket->write(requestHead(operation(), request(), m_request_body.size()));
    m_socket->write(m_request_body);
    m_request_body.clear();
}

// Takes what the socket holds; the socket refills from the connection only
// up to its buffer, and only once this has taken what it had.
void DirectHttpReply::readResponse()
{
    if (isFinished())
        return;
    // What a reader left of the last pass moves to the front, so that the
    // body holds nothing already read.
    if (m_read_offset > 0) {
        m_body.remove(0, m_read_offset);
        m_read_offset = 0;
    }
    // One buffer for every pass: a fresh one each time costs more than the copy.
    m_received_piece.resize(int(READ_BUFFER_BYTES));
    const qint64 received = qMax<qint64>(0, m_socket->read(m_received_piece.data(), READ_BUFFER_BYTES));
    const bool hadHead = m_parser.isHeadComplete();
    const int bodyBefore = m_body.size();
    const bool ok = m_parser.parse(m_received_piece.constData(), received, m_body);
    if (!hadHead && m_parser.isHeadComplete()) {
        takeHead();
        if (isFinished())
            return;
    }
    if (m_body.size() > bodyBefore) {
        m_received += m_body.size() - bodyBefore;
        Q_EMIT downloadProgress(m_received, m_parser.contentLength());
        Q_EMIT readyRead();
        if (isFinished())
            return;
    }
    if (!ok)
        fail(ProtocolFailure, m_parser.errorString());
    else if (m_parser.isComplete())
        finish();
}

// Repeated fields are joined as the toolkit joins them.
void DirectHttpReply::takeHead()
{
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_parser.statusCode());
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, m_parser.reasonPhrase());
    for (const auto &field : m_parser.headers()) {
        QByteArray value = rawHeader(field.first);
        if (!value.isEmpty())
            value += field.first.compare("Set-Cookie", Qt::CaseInsensitive) == 0 ? "\n" : ", ";
        setRawHeader(field.first, value + field.second);
    }
    Q_EMIT metaDataChanged();
}

void DirectHttpReply::onSocketError(QAbstractSocket::SocketError socketError)
{
    switch (socketError) {
    case QAbstractSocket::RemoteHostClosedError: onPeerClosed(); break;
    case QAbstractSocket::HostNotFoundError:
        fail(HostNotFoundError, QCoreApplication::translate("QHttp", "Host %1 not found").arg(m_socket->peerName()));
        break;
    case QAbstractSocket::ConnectionRefusedError:
        fail(ConnectionRefusedError, QCoreApplication::translate("QHttp", "Connection refused"));
        break;
    case QAbstractSocket::SocketTimeoutError:
        fail(TimeoutError, QCoreApplication::translate("QAbstractSocket", "Socket operation timed out"));
        break;
    default: fail(UnknownNetworkError, m_socket->errorString()); break;
    }
}

// The end of a body that runs until the close; anything else unfinished
// was cut off.
void DirectHttpReply::onPeerClosed()
{
    while (!isFinished() && m_socket->bytesAvailable() > 0)
        readResponse();
    if (isFinished())
        return;
    if (m_parser.parseEnd())
        finish();
    else if (m_parser.error() == HttpResponseParser::Error::ClosedEarly)
        fail(RemoteHostClosedError, QCoreApplication::translate("QHttp", "Connection closed"));
    else
        fail(ProtocolFailure, m_parser.errorString());
}

void DirectHttpReply::finish()
{
    const int status = m_parser.statusCode();
    if (status >= 400) {
        // Not translated by the toolkit either.
        fail(errorOfStatus(status), QStringLiteral("Error transferring %1 - server replied: %2")
                                        .arg(url().toString(), QString::fromLatin1(m_parser.reasonPhrase())));
        return;
    }
    end();
}

// One error a reply: an abort from a handler of this error only ends it.
void DirectHttpReply::fail(NetworkError code, const QString &text)
{
    if (isFinished() || error() != NoError)
        return;
    setError(code, text);
    closeConnection();
    Q_EMIT errorOccurred(code);
    end();
}

void DirectHttpReply::end()
{
    if (isFinished())
        return;
    closeConnection();
    setFinished(true);
    Q_EMIT readChannelFinished();
    Q_EMIT finished();
}

// Without its signals, so that closing reports nothing back to this reply.
void DirectHttpReply::closeConnection()
{
    m_socket->disconnect(this);
    m_socket->abort();
}

} // namespace orvel

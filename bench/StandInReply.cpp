#include "StandInReply.h"

#include <cstring>
#include <utility>

namespace orvel {
namespace bench {

namespace {

QVector<QPointer<StandInReply>> &madeReplies()
{
    static QVector<QPointer<StandInReply>> replies;
    return replies;
}

StandInReply *makeReply(QNetworkAccessManager *manager, QNetworkAccessManager::Operation operation,
                        const QNetworkRequest &request)
{
    // A child of the manager, as the manager's own replies are.
    auto *reply = new StandInReply(operation, request, manager);
    madeReplies().append(reply);
    return reply;
}

} // namespace

StandInReply::StandInReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, QObject *parent)
    : QNetworkReply(parent)
{
    setOperation(operation);
    setRequest(request);
    setUrl(request.url());
    open(QIODevice::ReadOnly);
}

void StandInReply::answer(const QByteArray &body)
{
    m_body = body;
    m_read = 0;
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
    setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    Q_EMIT metaDataChanged();
    Q_EMIT readyRead();
    Q_EMIT downloadProgress(body.size(), body.size());
    setFinished(true);
    Q_EMIT readChannelFinished();
    Q_EMIT finished();
}

// As the manager's own replies: the error and the end are reported inside the call.
void StandInReply::abort()
{
    if (isFinished())
        return;
    setError(OperationCanceledError, QStringLiteral("Operation canceled"));
    setFinished(true);
    Q_EMIT errorOccurred(OperationCanceledError);
    Q_EMIT finished();
}

qint64 StandInReply::bytesAvailable() const
{
    return m_body.size() - m_read + QNetworkReply::bytesAvailable();
}

qint64 StandInReply::readData(char *data, qint64 maxSize)
{
    const qint64 n = qMin(maxSize, m_body.size() - m_read);
    std::memcpy(data, m_body.constData() + m_read, size_t(n));
    m_read += n;
    return n;
}

QVector<QPointer<StandInReply>> takeStandInReplies()
{
    return std::exchange(madeReplies(), QVector<QPointer<StandInReply>>());
}

} // namespace bench
} // namespace orvel

// In place of the toolkit's own: a program that links this file sends nothing.
// (The benchmarks fetch the stand-in's bodies with sendCustomRequest(), which stays the toolkit's.)
QNetworkReply *QNetworkAccessManager::get(const QNetworkRequest &request)
{
    return orvel::bench::makeReply(this, GetOperation, request);
}

QNetworkReply *QNetworkAccessManager::put(const QNetworkRequest &request, const QByteArray &data)
{
    Q_UNUSED(data)
    return orvel::bench::makeReply(this, PutOperation, request);
}

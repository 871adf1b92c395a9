#include "JsonCommunicator.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace orvel {

namespace {

// Largest reply body handed to a callback, counted after decompression.
constexpr qint64 MAX_REPLY_BYTES = 16777216;

// What the handlers of one request share. `ended` makes the callback run once,
// whichever of abort, error, finished and time-out comes first.
struct PendingRequest
{
    QPointer<QNetworkReply> reply;
    QPointer<QTimer> timer;
    QNetworkRequest request;
    JsonCommunicator::Callback callback;
    bool ended = false;

    void end(bool ok, const QByteArray &body)
    {
        if (ended)
            return;
        ended = true;
        if (reply)
            reply->deleteLater();
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
        callback(ok, body);
    }
};

} // namespace

JsonCommunicator::JsonCommunicator(QObject *parent)
    : QObject(parent)
    , m_network_manager(new QNetworkAccessManager(this))
    , m_timeout_ms(5000)
{
}

JsonCommunicator::~JsonCommunicator() = default;

void JsonCommunicator::setTimeout(int value)
{
    m_timeout_ms = value;
}

void JsonCommunicator::setBaseUrl(const QString &value)
{
    m_url = QUrl(value, QUrl::TolerantMode);
}

QPointer<QNetworkReply> JsonCommunicator::call(const QByteArray &json_data, Callback _callback)
{
    auto pending = std::make_shared<PendingRequest>();
    pending->request = QNetworkRequest(m_url);
    pending->request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    pending->callback = std::move(_callback);

    QNetworkReply *reply = json_data.isEmpty() ? m_network_manager->get(pending->request)
                                               : m_network_manager->put(pending->request, json_data);
    pending->reply = reply;

    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    pending->timer = timer;

    const auto failed = [pending]() {
        if (pending->ended || !pending->reply)
            return;
        qWarning() << tr("Last JSON request to has been failed. Request (%1). Error: %2")
                          .arg(pending->request.url().toString(), pending->reply->errorString());
        pending->end(false, QByteArray());
    };

    // Aborting makes the reply fail at once, inside abort(), through `failed`;
    // end() afterwards only covers a reply that did not report the abort.
    const auto abortReply = [pending]() {
        pending->reply->abort();
        pending->end(false, QByteArray());
    };

    // Refuses a body that is already known to exceed the limit while it is
    // still arriving, so that memory stays bounded.
    const auto refuseIfTooLarge = [pending, abortReply](qint64 bytes) {
        if (pending->ended || !pending->reply || bytes <= MAX_REPLY_BYTES)
            return false;
        qWarning() << tr("The reply for the last JSON request contains too many bytes for reading. "
                         "Connection will be closed. Request(%1). Bytes for reading: %2 (max: %3).")
                          .arg(pending->request.url().toString())
                          .arg(bytes)
                          .arg(MAX_REPLY_BYTES);
        if (pending->reply->isRunning())
            abortReply();
        else
            pending->end(false, QByteArray());
        return true;
    };

    connect(timer, &QTimer::timeout, timer, [pending, abortReply]() {
        if (pending->reply && !pending->ended) {
            qWarning() << tr("There is no response to the last request for too long. "
                             "Connection will be closed. Request: %1")
                              .arg(pending->request.url().toString());
            abortReply();
        }
        if (pending->timer)
            pending->timer->deleteLater();
    }, Qt::DirectConnection);

    connect(reply, &QNetworkReply::finished, reply, [pending, failed, refuseIfTooLarge]() {
        if (pending->ended || !pending->reply)
            return;
        if (pending->reply->error() != QNetworkReply::NoError) {
            failed();
            return;
        }
        if (!refuseIfTooLarge(pending->reply->bytesAvailable()))
            pending->end(true, pending->reply->readAll());
    }, Qt::DirectConnection);

    connect(reply, &QNetworkReply::errorOccurred, reply, [pending, failed]() {
        if (pending->reply && pending->reply->error() != QNetworkReply::NoError)
            failed();
    }, Qt::DirectConnection);

    // The body stays buffered in the reply until it has finished: bytesAvailable()
    // is everything received so far, inflated if it came compressed.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [pending, refuseIfTooLarge]() {
        // Gone for compressed bodies: the manager drops it when it inflates them.
        const QVariant announced = pending->reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid())
            refuseIfTooLarge(announced.toLongLong());
    }, Qt::DirectConnection);
    connect(reply, &QNetworkReply::readyRead, reply, [pending, refuseIfTooLarge]() {
        refuseIfTooLarge(pending->reply->bytesAvailable());
    }, Qt::DirectConnection);

    timer->start(m_timeout_ms);
    return pending->reply;
}

} // namespace orvel

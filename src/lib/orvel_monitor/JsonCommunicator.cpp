#include "JsonCommunicator.h"

#include "ServiceNetworkManager.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>
#include <utility>

namespace orvel {

namespace {

// Largest reply body handed to a callback.
constexpr qint64 MAX_REPLY_BYTES = 16777216;

// One request from the call until it has ended: its reply, its time-out
// timer and the handlers of their signals. The handlers share `m_ended`, so
// that the callback runs once, whichever of abort, error, finished and
// time-out comes first. The body is taken from the reply as it arrives and
// counted against the limit, so that no more than the limit is ever held.
class PendingRequest
{
public:
    PendingRequest(const QNetworkRequest &request, JsonCommunicator::Callback callback, QNetworkReply *reply,
                   QTimer *timer)
        : m_reply(reply)
        , m_timer(timer)
        , m_request(request)
        , m_callback(std::move(callback))
    {
    }

    void onTimeout();
    void onFinished();
    void onError();
    void onMetaDataChanged();
    void onReadyRead();

private:
    QString url() const { return m_request.url().toString(); }
    qint64 takeAvailable();
    bool refuseIfTooLarge(qint64 bytes);
    void end(bool ok, const QByteArray &body);
    void report(bool ok, const QByteArray &body);

    QPointer<QNetworkReply> m_reply;
    QPointer<QTimer> m_timer;
    QNetworkRequest m_request;
    JsonCommunicator::Callback m_callback;
    QByteArray m_body;
    bool m_ended = false;
};

void PendingRequest::onTimeout()
{
    if (m_reply && !m_ended) {
        qWarning() << JsonCommunicator::tr("There is no response to the last request for too long. "
                                           "Connection will be closed. Request: %1")
                          .arg(url());
        // Fails the reply at once, inside abort(), through onError; end()
        // only covers a reply that did not report the abort.
        m_reply->abort();
        end(false, QByteArray());
    }
    if (m_timer)
        m_timer->deleteLater();
}

void PendingRequest::onFinished()
{
    if (m_ended || !m_reply)
        return;
    if (m_reply->error() != QNetworkReply::NoError) {
        onError();
        return;
    }
    if (!refuseIfTooLarge(takeAvailable()))
        end(true, std::exchange(m_body, QByteArray()));
}

void PendingRequest::onError()
{
    if (m_ended || !m_reply || m_reply->error() == QNetworkReply::NoError)
        return;
    qWarning() << JsonCommunicator::tr("Last JSON request to has been failed. Request (%1). Error: %2")
                      .arg(url(), m_reply->errorString());
    end(false, QByteArray());
}

// An announced length over the limit is refused before the body comes; one
// within it is the room the body takes at once, so that no pass has to move
// a large body to grow it.
void PendingRequest::onMetaDataChanged()
{
    const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (m_ended || !announced.isValid() || refuseIfTooLarge(announced.toLongLong()))
        return;
    if (announced.toLongLong() > m_body.capacity())
        m_body.reserve(int(announced.toLongLong()));
}

void PendingRequest::onReadyRead()
{
    if (m_ended)
        return;
    refuseIfTooLarge(takeAvailable());
}

// Reads what has arrived straight onto the end of the body, unless it would
// take the body over the limit; returns the size of the body with it. The
// body's room grows by doubling up to the limit, never beyond it.
qint64 PendingRequest::takeAvailable()
{
    const qint64 available = m_reply->bytesAvailable();
    const qint64 total = m_body.size() + qMax<qint64>(0, available);
    if (available <= 0 || total > MAX_REPLY_BYTES)
        return total;
    if (total > m_body.capacity())
        m_body.reserve(int(qMin(qMax(total, 2 * qint64(m_body.capacity())), MAX_REPLY_BYTES)));
    const int start = m_body.size();
    m_body.resize(int(total));
    const qint64 taken = m_reply->read(m_body.data() + start, available);
    m_body.resize(start + int(qMax<qint64>(0, taken)));
    return m_body.size();
}

bool PendingRequest::refuseIfTooLarge(qint64 bytes)
{
    if (m_ended || !m_reply || bytes <= MAX_REPLY_BYTES)
        return false;
    qWarning() << JsonCommunicator::tr("The reply for the last JSON request contains too many bytes for reading. "
                                       "Connection will be closed. Request(%1). Bytes for reading: %2 (max: %3).")
                      .arg(url())
                      .arg(bytes)
                      .arg(MAX_REPLY_BYTES);
    // The abort stops the transfer; its cancellation is this refusal, which
    // the warning above has reported already.
    m_ended = true;
    m_body.clear();
    if (m_reply->isRunning())
        m_reply->abort();
    report(false, QByteArray());
    return true;
}

void PendingRequest::end(bool ok, const QByteArray &body)
{
    if (m_ended)
        return;
    m_ended = true;
    report(ok, body);
}

void PendingRequest::report(bool ok, const QByteArray &body)
{
    if (m_reply)
        m_reply->deleteLater();
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
    }
    m_callback(ok, body);
}

// Connects `signal` of `sender` directly to `handler` of the request; the
// connection ends with its sender.
template<typename Sender, typename Signal>
void handle(Sender *sender, Signal signal, const std::shared_ptr<PendingRequest> &pending,
            void (PendingRequest::*handler)())
{
    QObject::connect(
        sender, signal, sender, [pending, handler]() { (pending.get()->*handler)(); }, Qt::DirectConnection);
}

} // namespace

JsonCommunicator::JsonCommunicator(QObject *parent)
    : QObject(parent)
    , m_network_manager(new ServiceNetworkManager(this))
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
    QNetworkRequest request(m_url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Left to itself the manager asks for compressed bodies and inflates
    // them in its own thread, beyond the reach of the size limit.
    request.setRawHeader("Accept-Encoding", "identity");

    QNetworkReply *reply = json_data.isEmpty() ? m_network_manager->get(request)
                                               : m_network_manager->put(request, json_data);

    auto *timer = new QTimer(this);
    timer->setSingleShot(true);

    const auto pending = std::make_shared<PendingRequest>(request, std::move(_callback), reply, timer);
    handle(timer, &QTimer::timeout, pending, &PendingRequest::onTimeout);
    handle(reply, &QNetworkReply::finished, pending, &PendingRequest::onFinished);
    handle(reply, &QNetworkReply::errorOccurred, pending, &PendingRequest::onError);
    handle(reply, &QNetworkReply::metaDataChanged, pending, &PendingRequest::onMetaDataChanged);
    handle(reply, &QNetworkReply::readyRead, pending, &PendingRequest::onReadyRead);

    timer->start(m_timeout_ms);
    return reply;
}

} // namespace orvel

// Stands in for JsonCommunicator.cpp in the poll benchmark: same class, no network.
#include "FakeJsonCommunicator.h"

#include <utility>

namespace orvel {

namespace {

QVector<bench::FakeRequest> &pendingRequests()
{
    static QVector<bench::FakeRequest> requests;
    return requests;
}

} // namespace

JsonCommunicator::JsonCommunicator(QObject *parent)
    : QObject(parent)
    , m_network_manager(nullptr)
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

// What the real communicator does before it hands the request to the network
// manager; the reply it returns is null, as for a request already released.
QPointer<QNetworkReply> JsonCommunicator::call(const QByteArray &json_data, Callback _callback)
{
    bench::FakeRequest pending;
    pending.request = QNetworkRequest(m_url);
    pending.request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    pending.body = json_data;
    pending.callback = std::move(_callback);
    pendingRequests().append(std::move(pending));
    return QPointer<QNetworkReply>();
}

namespace bench {

QVector<FakeRequest> takeFakeRequests()
{
    return std::exchange(pendingRequests(), QVector<FakeRequest>());
}

} // namespace bench

} // namespace orvel

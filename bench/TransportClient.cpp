/*
 * Sends one GET either through a single communicator, whose base address is set to the whole URL
 * before each call with an empty body, or through the toolkit's network manager with a request
 * built the same way. On the toolkit's path the body is gathered as it arrives into a buffer
 * shared by the reply's two handlers, and a single-shot timer tied to the reply aborts it after
 * the time-out.
 */
#include "TransportClient.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <utility>

namespace orvel {
namespace bench {

TransportClient::TransportClient(Kind kind)
    : m_kind(kind)
{
    // Set once, to the same time-out the toolkit's side uses, so both sides give up after the same
    // wait.
    m_communicator.setTimeout(TIMEOUT_MS);
}

const char *TransportClient::name(Kind kind)
{
    switch (kind) {
    case Communicator: return "ours";
    case Toolkit: return "toolkit";
    case ToolkitClosing: return "toolkit-close";
    }
    // Reached only for a value outside the enum.
    return "";
}

void TransportClient::get(const QString &url, Callback callback)
{
    if (m_kind != Communicator) {
        getFromToolkit(url, std::move(callback));
        return;
    }
    // As the controller does: one communicator, its address set before each call.
    m_communicator.setBaseUrl(url);
    m_communicator.call(QByteArray(), std::move(callback));
}

void TransportClient::getFromToolkit(const QString &url, Callback callback)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Accept-Encoding", "identity");
    if (m_kind == ToolkitClosing)
        request.setRawHeader("Connection", "close");

    QNetworkReply *reply = m_manager.get(request);
    // Shared because the readyRead and finished handlers each hold it; it lives as long as the
    // last handler.
    const auto body = std::make_shared<QByteArray>();
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body]() { *body += reply->readAll(); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, body, callback = std::move(callback)]() {
        const bool ok = reply->error() == QNetworkReply::NoError;
        if (ok)
            *body += reply->readAll();
        // Deferred, since the reply is still emitting finished; its connections and the time-out
        // timer go with it.
        reply->deleteLater();
        callback(ok, ok ? *body : QByteArray());
    });
    // The reply is the timer's context, so the timer is dropped once the reply is deleted.
    QTimer::singleShot(TIMEOUT_MS, reply, [reply]() { reply->abort(); });
}

} // namespace bench
} // namespace orvel

#include "ExchangeRecord.h"

#include "DirectHttpReply.h"
#include "Waiting.h"

#include <QNetworkRequest>
#include <QSignalSpy>

ExchangeRecord ExchangeRecord::run(QNetworkAccessManager &manager, const QUrl &url, const QByteArray &body,
                                   const std::function<void(QNetworkReply *)> &whilePending)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply *reply = body.isEmpty() ? manager.get(request) : manager.put(request, body);

    ExchangeRecord record;
    record.directReply = qobject_cast<orvel::DirectHttpReply *>(reply) != nullptr;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&record, reply]() { record.body += reply->readAll(); });
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (whilePending)
        whilePending(reply);
    record.finished = !finished.isEmpty() || finished.wait(fixture::WAIT_MS);
    // An aborted reply is closed: nothing is left to read.
    if (reply->isOpen())
        record.body += reply->readAll();
    record.error = reply->error();
    record.errorString = reply->errorString();
    record.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    delete reply;
    return record;
}

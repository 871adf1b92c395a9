/*
 * Sends one request through a network manager and records everything the reply did by the time it
 * ended. The body is gathered on each readyRead, and a signal spy on finished, set up before the
 * pending callback runs, catches the end. After one more round of events, the final read, error,
 * attributes and the order kept by ReplySignals are copied out. The reply is then deleted and only
 * the record is returned.
 */
#include "ExchangeRecord.h"

#include "DirectHttpReply.h"
#include "ReplySignals.h"
#include "Waiting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QSignalSpy>

ExchangeRecord ExchangeRecord::run(QNetworkAccessManager &manager, const QUrl &url, const QByteArray &body,
                                   const std::function<void(QNetworkReply *)> &whilePending)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Asks for an uncompressed body, so the bytes collected are the ones the service sent.
    request.setRawHeader("Accept-Encoding", "identity");
    QElapsedTimer clock;
    clock.start();
    // An empty body always means GET: a PUT with no body cannot be sent through run.
    QNetworkReply *reply = body.isEmpty() ? manager.get(request) : manager.put(request, body);

    ExchangeRecord record;
    record.directReply = qobject_cast<orvel::DirectHttpReply *>(reply) != nullptr;
    const auto *signalsOfReply = new ReplySignals(reply);
    // The record is captured by reference; this is sound because the reply, and with it this
    // connection, is deleted before run returns.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&record, reply]() { record.body += reply->readAll(); });
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (whilePending)
        whilePending(reply);
    // The spy is checked first because finished may already have been emitted during whilePending;
    // wait would then look only for a second emission and time out.
    record.finished = !finished.isEmpty() || finished.wait(fixture::WAIT_MS);
    // Measured from just before the request, so the time spent in whilePending is included.
    record.elapsedMs = clock.elapsed();
    // Whatever the reply still had to say comes now.
    QCoreApplication::processEvents();
    // An aborted reply is closed: nothing is left to read.
    if (reply->isOpen())
        record.body += reply->readAll();
    record.error = reply->error();
    record.errorString = reply->errorString();
    record.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    record.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute);
    record.signalOrder = signalsOfReply->order();
    record.signalsAfterFinished = signalsOfReply->afterFinished();
    record.lastReceived = signalsOfReply->lastReceived();
    record.lastTotal = signalsOfReply->lastTotal();
    delete reply;
    return record;
}

#ifndef EXCHANGERECORD_H
#define EXCHANGERECORD_H

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// What a network manager made of one request: the reply's error, its text,
// its status and reason phrase, the whole body, read as it came, and the
// order of the reply's signals (ReplySignals).
struct ExchangeRecord
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    QVariant status;
    QVariant reasonPhrase;
    QByteArray body;
    QStringList signalOrder;
    int signalsAfterFinished = 0;
    qint64 lastReceived = -2; // the last downloadProgress
    qint64 lastTotal = -2;
    qint64 elapsedMs = 0; // from the request to its end
    bool finished = false;
    bool directReply = false; // answered by our own reply, not the toolkit's

    // Sends the request through `manager` (GET without a body, PUT with one),
    // as the communicator builds it, and waits for the end. `whilePending`
    // runs once the request is on its way, with the reply.
    static ExchangeRecord run(QNetworkAccessManager &manager, const QUrl &url, const QByteArray &body,
                              const std::function<void(QNetworkReply *)> &whilePending = {});
};

#endif // EXCHANGERECORD_H

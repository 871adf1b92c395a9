#ifndef ORVEL_REPLYERRORS_H
#define ORVEL_REPLYERRORS_H

#include <QAbstractSocket>
#include <QNetworkReply>
#include <QString>

QT_BEGIN_NAMESPACE
class QUrl;
QT_END_NAMESPACE

namespace orvel {

// The codes and texts with which the toolkit's own HTTP reply fails, so
// that ours fails word for word alike: the log shows them.

// The error of an answer with status `statusCode` (400 and over).
QNetworkReply::NetworkError errorOfStatus(int statusCode);
// Its text; `reasonPhrase` as the reply's attribute holds it.
QString statusErrorText(int statusCode, const QUrl &url, const QString &reasonPhrase);
// The error of a connection that failed with `socketError`.
QNetworkReply::NetworkError errorOfSocket(QAbstractSocket::SocketError socketError);
// The text of a connection's failure `code` on `host`; `detail` (the
// socket's own text) where the toolkit has none of its own.
QString connectionErrorText(QNetworkReply::NetworkError code, const QString &host, const QString &detail);
// The text of a reply aborted or closed by its reader.
QString cancelledText();

} // namespace orvel

#endif // ORVEL_REPLYERRORS_H

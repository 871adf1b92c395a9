#ifndef ORVEL_REQUESTHEAD_H
#define ORVEL_REQUESTHEAD_H

#include <QByteArray>
#include <QNetworkAccessManager>

QT_BEGIN_NAMESPACE
class QNetworkRequest;
QT_END_NAMESPACE

namespace orvel {

// The request line and header fields of a GET or PUT sent straight to its
// host, as the toolkit writes them, with a body of `bodySize` bytes to
// follow for a PUT. The fields that frame the exchange (Host,
// Content-Length, Accept-Encoding, Connection) are always our own.
QByteArray requestHead(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, int bodySize);

} // namespace orvel

#endif // ORVEL_REQUESTHEAD_H

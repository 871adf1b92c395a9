/*
 * Builds the bytes of an HTTP/1.1 request head from a QNetworkRequest. It writes the request line
 * with a path-and-query target, then a Host field, then the request's own fields in their list
 * order, and last the framing fields, which this code always sets itself. requestTarget and
 * hostField derive their parts from the URL, and isConnectionField drops any request field that
 * would clash with the framing.
 */
#include "RequestHead.h"

#include <QHostAddress>
#include <QNetworkRequest>
#include <QUrl>

namespace orvel {

namespace {

// The request target as the toolkit sends it to a host directly.
QByteArray requestTarget(const QUrl &url)
{
    QUrl::FormattingOptions format(QUrl::RemoveFragment | QUrl::RemoveUserInfo | QUrl::FullyEncoded | QUrl::RemoveScheme
                                   | QUrl::RemoveAuthority);
    QUrl copy = url;
    if (copy.path().isEmpty())
        copy.setPath(QStringLiteral("/"));
    else
        format |= QUrl::NormalizePathSegments;
    return copy.toEncoded(format);
}

QByteArray hostField(const QUrl &url)
{
    const QString host = url.host();
    QHostAddress address;
    QByteArray field;
    if (!address.setAddress(host))
        field = QUrl::toAce(host);
    else if (address.protocol() == QAbstractSocket::IPv6Protocol)
        field = '[' + host.toLatin1() + ']';
    else
        field = host.toLatin1();
    // port() is -1 when the URL names none, so the scheme's default port is never written out.
    if (url.port() != -1)
        field += ':' + QByteArray::number(url.port());
    return field;
}

// Fields the reply writes itself, whatever the request says.
bool isConnectionField(const QByteArray &name)
{
    for (const char *own : {"Host", "Content-Length", "Accept-Encoding", "Connection"}) {
        // The match is case-insensitive, so a request field named "host" or "connection" is
        // dropped as well.
        if (name.compare(own, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QByteArray requestHead(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, int bodySize)
{
    const bool put = operation == QNetworkAccessManager::PutOperation;
    QByteArray head = (put ? "PUT " : "GET ") + requestTarget(request.url()) + " HTTP/1.1\r\n";
    head += "Host: " + hostField(request.url()) + "\r\n";
    const QList<QByteArray> names = request.rawHeaderList();
    for (const QByteArray &name : names) {
        if (!isConnectionField(name))
            head += name + ": " + request.rawHeader(name) + "\r\n";
    }
    // The body is handed on as sent, so no other coding may be asked for.
    head += "Accept-Encoding: identity\r\n";
    if (put)
        head += "Content-Length: " + QByteArray::number(bodySize) + "\r\n";
    head += "Connection: Keep-Alive\r\n\r\n";
    return head;
}

} // namespace orvel

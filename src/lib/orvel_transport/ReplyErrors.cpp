/*
 * Maps the outcome of an HTTP exchange (a status of 400 or over, a socket error, or a cancel) to
 * the QNetworkReply error code and message text a reply reports. Status and socket errors each go
 * through a switch with a fallback code. The text functions look their words up under the
 * toolkit's own translation contexts and source strings, so an installed toolkit translation
 * renders them as it renders the toolkit's own replies. Callers pair a code function with its text
 * function: errorOfStatus with statusErrorText, errorOfSocket with connectionErrorText.
 */
#include "ReplyErrors.h"

#include <QCoreApplication>
#include <QUrl>

namespace orvel {

QNetworkReply::NetworkError errorOfStatus(int statusCode)
{
    switch (statusCode) {
    case 400: return QNetworkReply::ProtocolInvalidOperationError;
    case 401: return QNetworkReply::AuthenticationRequiredError;
    case 403: return QNetworkReply::ContentAccessDenied;
    case 404: return QNetworkReply::ContentNotFoundError;
    case 405: return QNetworkReply::ContentOperationNotPermittedError;
    case 407: return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409: return QNetworkReply::ContentConflictError;
    case 410: return QNetworkReply::ContentGoneError;
    // 418 shares the error of 400.
    case 418: return QNetworkReply::ProtocolInvalidOperationError;
    case 500: return QNetworkReply::InternalServerError;
    case 501: return QNetworkReply::OperationNotImplementedError;
    case 503: return QNetworkReply::ServiceUnavailableError;
    // Unlisted codes split at 500: 502 or 504 give UnknownServerError, while 402, 429 or any code
    // under 400 give UnknownContentError.
    default: return statusCode > 500 ? QNetworkReply::UnknownServerError : QNetworkReply::UnknownContentError;
    }
}

// The toolkit's engine answers 401 and 407 itself, as a demand for
// credentials that nobody gave, before its reply sees the status.
QString statusErrorText(int statusCode, const QUrl &url, const QString &reasonPhrase)
{
    if (statusCode == 401)
        return QCoreApplication::translate("QHttp", "Host requires authentication");
    if (statusCode == 407)
        return QCoreApplication::translate("QHttp", "Proxy requires authentication");
    // Not translated by the toolkit either.
    return QStringLiteral("Error transferring %1 - server replied: %2").arg(url.toString(), reasonPhrase);
}

QNetworkReply::NetworkError errorOfSocket(QAbstractSocket::SocketError socketError)
{
    switch (socketError) {
    case QAbstractSocket::HostNotFoundError: return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::ConnectionRefusedError: return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError: return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::SocketTimeoutError: return QNetworkReply::TimeoutError;
    default: return QNetworkReply::UnknownNetworkError;
    }
}

QString connectionErrorText(QNetworkReply::NetworkError code, const QString &host, const QString &detail)
{
    // Only the four codes that errorOfSocket names get a text of their own; UnknownNetworkError
    // and any other code pass the socket's own text through.
    switch (code) {
    case QNetworkReply::HostNotFoundError: return QCoreApplication::translate("QHttp", "Host %1 not found").arg(host);
    case QNetworkReply::ConnectionRefusedError: return QCoreApplication::translate("QHttp", "Connection refused");
    case QNetworkReply::RemoteHostClosedError: return QCoreApplication::translate("QHttp", "Connection closed");
    case QNetworkReply::TimeoutError:
        return QCoreApplication::translate("QAbstractSocket", "Socket operation timed out");
    default: return detail;
    }
}

QString cancelledText()
{
    return QCoreApplication::translate("QNetworkReplyHttpImpl", "Operation canceled");
}

} // namespace orvel

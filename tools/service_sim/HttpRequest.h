#ifndef ORVEL_SIM_HTTPREQUEST_H
#define ORVEL_SIM_HTTPREQUEST_H

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPair>

namespace orvel {
namespace sim {

// Header fields in the order received.
using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// The value of the first field of that name (case-insensitive); null when absent.
inline QByteArray headerValue(const HttpHeaders &headers, const QByteArray &name)
{
    for (const auto &field : headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    }
    return QByteArray();
}

// One request as the stand-in received it.
struct HttpRequest
{
    QByteArray method;  // "GET", "PUT", ...
    QByteArray path;    // the request target as sent, e.g. "/api/status"
    QByteArray version; // "HTTP/1.1"
    HttpHeaders headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const { return headerValue(headers, name); }
    bool hasHeader(const QByteArray &name) const { return !header(name).isNull(); }
};

} // namespace sim
} // namespace orvel

Q_DECLARE_METATYPE(orvel::sim::HttpRequest)

#endif // ORVEL_SIM_HTTPREQUEST_H

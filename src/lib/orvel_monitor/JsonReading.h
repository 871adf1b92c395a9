#ifndef ORVEL_JSONREADING_H
#define ORVEL_JSONREADING_H

#include <QByteArray>
#include <QJsonDocument>
#include <QVariantMap>

namespace orvel {

// The JSON document of a body that came from the service: null when the
// text is no JSON, and also when an object in it names a member twice. Qt
// 5.15's parser loses the memory of every such repeated member whose value
// is an array or an object, so a service could grow us without end; the
// service itself writes each member once. Names that differ only after a
// NUL character count as one, as the parser takes some of them for one.
QJsonDocument readJsonDocument(const QByteArray &text);

// A status or configuration answer counts only as a JSON object with members:
// its members, read as readJsonDocument reads the text; an empty map for
// anything else (no JSON, an array, a bare value, "{}").
QVariantMap readJsonObject(const QByteArray &text);

} // namespace orvel

#endif // ORVEL_JSONREADING_H

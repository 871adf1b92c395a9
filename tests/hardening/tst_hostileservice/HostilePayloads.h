#ifndef HOSTILEPAYLOADS_H
#define HOSTILEPAYLOADS_H

#include <QByteArray>
#include <QVariantList>
#include <QVariantMap>

// What a hostile service puts into its answers. `variant` picks one of
// several forms, so that a loop meets them all.
namespace payload {

// A plausible running service, moving a little with `step`.
QVariantMap goodStatus(int step);
QVariantMap goodConfig(int step);
QVariantList goodSatellites(int step);

// Every key present, each holding a value of some other JSON type.
QVariantMap wrongTypedStatus(int variant);
QVariantMap wrongTypedConfig(int variant);
QVariantList wrongTypedSatellites(int variant);

// Markup, placeholders and control characters in every text.
QVariantMap markupStatus(int variant);
QVariantMap markupConfig(int variant);
QVariantList markupSatellites(int variant);

// Raw bodies.
QByteArray nestedObject(int depth);
QByteArray nestedArray(int depth);
QByteArray repeatedMembers(int count);
QByteArray hugeText(int bytes);     // one status member holding a long string
QByteArray hugeArray(int elements); // a satellite array of that many elements
QByteArray truncated(const QByteArray &json);

} // namespace payload

#endif // HOSTILEPAYLOADS_H

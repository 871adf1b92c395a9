/*
 * Converts behaviours and recorded requests to and from the variant maps that travel as JSON over
 * the control channel, and endpoints to and from their enumerator names. Behaviour fields are
 * handled through three pairs of parallel tables, a key name and a pointer to member at the same
 * index, so one loop per table covers every flag, int and qint64 field in both directions. Byte
 * strings are written as Base64 text and read back the same way.
 */
#include "ControlMessages.h"

#include <QMetaEnum>
#include <QVariantList>

#include <iterator>

namespace orvel {
namespace sim {

namespace {

// Each name must sit at the same index as its field in FLAG_FIELDS. The loops take their count
// from the name array, so both arrays must hold the same number of entries.
const char *const FLAGS[] = {"announceLength",    "deflate",           "gzip",        "oneByteChunks",
                             "endlessStatusLine", "endlessHeaderLine", "neverAnswer", "closeConnection",
                             "keepOpenAfterRaw",  "closeWhenReused"};
bool Behaviour::*const FLAG_FIELDS[] = {
    &Behaviour::announceLength,    &Behaviour::deflate,           &Behaviour::gzip,        &Behaviour::oneByteChunks,
    &Behaviour::endlessStatusLine, &Behaviour::endlessHeaderLine, &Behaviour::neverAnswer, &Behaviour::closeConnection,
    &Behaviour::keepOpenAfterRaw,  &Behaviour::closeWhenReused};
// Paired by index with NUMBER_FIELDS, under the same rule as the flags.
const char *const NUMBERS[] = {"statusCode", "headerFlood", "setCookies", "delayMs"};
int Behaviour::*const NUMBER_FIELDS[] = {&Behaviour::statusCode, &Behaviour::headerFlood, &Behaviour::setCookies,
                                         &Behaviour::delayMs};
// Paired by index with SIZE_FIELDS; these are the qint64 fields, where -1 means unset.
const char *const SIZES[] = {"bodySize", "chunkSizeDigits"};
qint64 Behaviour::*const SIZE_FIELDS[] = {&Behaviour::bodySize, &Behaviour::chunkSizeDigits};

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// A missing value decodes to an empty array, and fromBase64 in its default mode skips characters
// outside the alphabet instead of failing.
QByteArray bytesOf(const QVariant &value)
{
    return QByteArray::fromBase64(value.toString().toLatin1());
}

QString textOf(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

// Every flag, number and size is written, defaults included, so the map holds all sixteen of those
// keys; body and raw appear only when set.
QVariantMap behaviourToMap(const Behaviour &behaviour)
{
    QVariantMap map;
    for (size_t i = 0; i < std::size(FLAGS); ++i)
        map.insert(key(FLAGS[i]), behaviour.*FLAG_FIELDS[i]);
    for (size_t i = 0; i < std::size(NUMBERS); ++i)
        map.insert(key(NUMBERS[i]), behaviour.*NUMBER_FIELDS[i]);
    for (size_t i = 0; i < std::size(SIZES); ++i)
        map.insert(key(SIZES[i]), behaviour.*SIZE_FIELDS[i]);
    if (behaviour.body)
        map.insert(QStringLiteral("body"), textOf(*behaviour.body));
    if (behaviour.raw)
        map.insert(QStringLiteral("raw"), textOf(*behaviour.raw));
    return map;
}

// Starts from the defaults and passes each field's current value as the fallback, so a key left
// out keeps its default; e.g. {"statusCode":500} gives a status-500 behaviour with announceLength
// still true. A key of the wrong type converts by QVariant's rules, so a string "abc" becomes 0.
Behaviour behaviourFromMap(const QVariantMap &map)
{
    Behaviour behaviour;
    for (size_t i = 0; i < std::size(FLAGS); ++i)
        behaviour.*FLAG_FIELDS[i] = map.value(key(FLAGS[i]), behaviour.*FLAG_FIELDS[i]).toBool();
    for (size_t i = 0; i < std::size(NUMBERS); ++i)
        behaviour.*NUMBER_FIELDS[i] = map.value(key(NUMBERS[i]), behaviour.*NUMBER_FIELDS[i]).toInt();
    for (size_t i = 0; i < std::size(SIZES); ++i)
        behaviour.*SIZE_FIELDS[i] = map.value(key(SIZES[i]), behaviour.*SIZE_FIELDS[i]).toLongLong();
    // Presence alone sets the optional, so "body": "" gives an empty body that still replaces the
    // normal answer.
    if (map.contains(QStringLiteral("body")))
        behaviour.body = bytesOf(map.value(QStringLiteral("body")));
    if (map.contains(QStringLiteral("raw")))
        behaviour.raw = bytesOf(map.value(QStringLiteral("raw")));
    return behaviour;
}

// Headers go out as a list of two-element lists, which keeps their order and any repeated names
// that a map would merge.
QVariantMap requestToMap(const HttpRequest &request)
{
    QVariantList headers;
    for (const auto &field : request.headers)
        headers.append(QVariant(QVariantList{textOf(field.first), textOf(field.second)}));
    return {{QStringLiteral("method"), textOf(request.method)},
            {QStringLiteral("path"), textOf(request.path)},
            {QStringLiteral("version"), textOf(request.version)},
            {QStringLiteral("headers"), headers},
            {QStringLiteral("body"), textOf(request.body)}};
}

// Missing keys and short header pairs decode to empty byte arrays, because QVariantList::value
// returns an invalid variant for an index out of range.
HttpRequest requestFromMap(const QVariantMap &map)
{
    HttpRequest request;
    request.method = bytesOf(map.value(QStringLiteral("method")));
    request.path = bytesOf(map.value(QStringLiteral("path")));
    request.version = bytesOf(map.value(QStringLiteral("version")));
    for (const QVariant &field : map.value(QStringLiteral("headers")).toList()) {
        const QVariantList pair = field.toList();
        request.headers.append(qMakePair(bytesOf(pair.value(0)), bytesOf(pair.value(1))));
    }
    request.body = bytesOf(map.value(QStringLiteral("body")));
    return request;
}

QString endpointName(ServiceSim::Endpoint endpoint)
{
    // valueToKey returns null for a value that is no enumerator, which gives an empty name.
    return QString::fromLatin1(QMetaEnum::fromType<ServiceSim::Endpoint>().valueToKey(endpoint));
}

ServiceSim::Endpoint endpointNamed(const QVariant &name, bool *known)
{
    const QByteArray key = name.toString().toLatin1();
    // For an unmatched name, keyToValue sets known to false and returns -1, so callers must check
    // known before using the endpoint.
    return ServiceSim::Endpoint(QMetaEnum::fromType<ServiceSim::Endpoint>().keyToValue(key.constData(), known));
}

} // namespace sim
} // namespace orvel

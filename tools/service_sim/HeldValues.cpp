/*
 * Loads a JSON file of values to serve unchanged into a HeldValues. At the top level it accepts
 * only "status" and "config" as objects and "sats" as an array. Every key is checked before any
 * member is copied, so a rejected file leaves `values` untouched.
 */
#include "HeldValues.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace orvel {
namespace sim {

namespace {

const QString STATUS = QStringLiteral("status");
const QString CONFIG = QStringLiteral("config");
const QString SATS = QStringLiteral("sats");

} // namespace

bool readHeldValues(const QString &path, HeldValues *values, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parsed;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parsed);
    // Both a parse failure and valid JSON whose top level is an array or scalar end here; in the
    // latter case the parse error reports that no error occurred.
    if (!document.isObject()) {
        *error = QStringLiteral("%1: no JSON object (%2)").arg(path, parsed.errorString());
        return false;
    }
    const QJsonObject object = document.object();
    for (const QString &key : object.keys()) {
        // A known key with the wrong JSON kind is refused just like an unknown key, for example
        // "sats" given as an object.
        const bool known = (key == SATS && object.value(key).isArray())
                           || ((key == STATUS || key == CONFIG) && object.value(key).isObject());
        if (!known) {
            *error = QStringLiteral(
                         "%1: \"%2\" is not one of \"status\" and \"config\" (objects) and \"sats\" (an array)")
                         .arg(path, key);
            return false;
        }
    }
    *values = HeldValues();
    if (object.contains(STATUS))
        values->status = object.value(STATUS).toObject().toVariantMap();
    if (object.contains(CONFIG))
        values->config = object.value(CONFIG).toObject().toVariantMap();
    if (object.contains(SATS))
        values->satellites = object.value(SATS).toArray().toVariantList();
    return true;
}

} // namespace sim
} // namespace orvel

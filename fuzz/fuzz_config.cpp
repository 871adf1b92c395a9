// The configuration answer: read as the controller reads it, shown by the
// information and settings pages, in its typed form, and sent back whole as
// the controller sends an edited configuration.
#include "FuzzSupport.h"

#include "ConfigData.h"
#include "JsonReading.h"

#include <QJsonDocument>

#include <cmath>

namespace {

// Values that JSON carries only as a double: an infinity or a NaN goes out
// as null, an integer beyond 2^53 as its nearest double.
bool changesOnTheWayOut(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::Double: return !std::isfinite(value.toDouble());
    case QMetaType::LongLong: {
        const qint64 integer = value.toLongLong();
        return integer > (Q_INT64_C(1) << 53) || integer < -(Q_INT64_C(1) << 53);
    }
    case QMetaType::QVariantList:
        for (const QVariant &item : value.toList()) {
            if (changesOnTheWayOut(item))
                return true;
        }
        return false;
    case QMetaType::QVariantMap:
        for (const QVariant &item : value.toMap()) {
            if (changesOnTheWayOut(item))
                return true;
        }
        return false;
    default: return false;
    }
}

void checkConfig(const QVariantMap &config)
{
    fuzz::Views::instance().showConfig(config);

    const orvel::ConfigData typed = orvel::ConfigData::fromVariantMap(config);
    typed.description();
    typed.isValid();
    orvel::ConfigData::fromVariantMap(typed.toVariantMap());

    // Every key the service sent goes back with its value when an edit is sent.
    const QByteArray sent = QJsonDocument::fromVariant(QVariant(config)).toJson(QJsonDocument::Indented);
    if (!changesOnTheWayOut(QVariant(config)))
        FUZZ_CHECK(orvel::readJsonObject(sent) == config);
}

} // namespace

FUZZ_START_VIEWS_FIRST()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzz::checkAnswerObject(data, size, checkConfig);
}

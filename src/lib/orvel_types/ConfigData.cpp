/*
 * Gives ConfigData its value semantics and its conversions to and from a QVariantMap keyed by the
 * config names. Servers are carried as "host:port" strings, written by NetAddressData::toString
 * and read back by NetAddressData::fromString.
 */
#include "ConfigData.h"

#include "equality_p.h"

namespace orvel {

namespace {

QStringList serverTexts(const NetAddressDataList &servers)
{
    QStringList texts;
    for (const NetAddressData &server : servers)
        texts << server.toString();
    return texts;
}

} // namespace

ConfigData::ConfigData()
    : m_offset_limit(0)
    , m_correction_step_milliseconds(0)
{
}

bool ConfigData::isValid() const
{
    // An empty server list counts as valid, so a default or standalone configuration passes.
    for (const NetAddressData &server : m_server_list) {
        if (!server.isValid())
            return false;
    }
    return true;
}

void ConfigData::clear()
{
    *this = ConfigData();
}

QStringList ConfigData::description() const
{
    return {
        QStringLiteral("%1: %2").arg(config::OFFSET_LIMIT_MS).arg(m_offset_limit),
        QStringLiteral("%1: %2").arg(config::CORRECTION_STEP_MS).arg(m_correction_step_milliseconds),
        QStringLiteral("%1: %2").arg(config::NTP_SERVERS, serverTexts(m_server_list).join(QStringLiteral(", "))),
        QStringLiteral("%1: %2").arg(config::GNSS_SERIAL_PORT_NAME, m_gps_serial_port),
    };
}

bool ConfigData::operator==(const ConfigData &other) const
{
    // The members passed here are the ones compared; a field added to the class counts for
    // equality only once it is listed.
    return internal::sameOrMembersEqual(*this, other, &ConfigData::m_offset_limit,
                                        &ConfigData::m_correction_step_milliseconds, &ConfigData::m_server_list,
                                        &ConfigData::m_gps_serial_port);
}

bool ConfigData::operator!=(const ConfigData &other) const
{
    return !(*this == other);
}

bool ConfigData::isStandalone() const
{
    return m_server_list.isEmpty() && m_gps_serial_port.isEmpty();
}

QVariantMap ConfigData::toVariantMap() const
{
    QVariantMap map;
    map.insert(config::OFFSET_LIMIT_MS, m_offset_limit);
    map.insert(config::CORRECTION_STEP_MS, m_correction_step_milliseconds);
    map.insert(config::NTP_SERVERS, serverTexts(m_server_list));
    map.insert(config::GNSS_SERIAL_PORT_NAME, m_gps_serial_port);
    return map;
}

ConfigData ConfigData::fromVariantMap(const QVariantMap &map)
{
    ConfigData result;
    // A missing or non-numeric value reads as 0 through toUInt.
    result.m_offset_limit = map.value(config::OFFSET_LIMIT_MS).toUInt();
    result.m_correction_step_milliseconds = map.value(config::CORRECTION_STEP_MS).toUInt();
    const QStringList servers = map.value(config::NTP_SERVERS).toStringList();
    for (const QString &server : servers)
        result.m_server_list << NetAddressData::fromString(server, NetAddressData::NTP_DEFAULT_PORT);
    result.m_gps_serial_port = map.value(config::GNSS_SERIAL_PORT_NAME).toString();
    return result;
}

} // namespace orvel

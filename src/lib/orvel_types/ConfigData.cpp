#include "ConfigData.h"

namespace orvel {

ConfigData::ConfigData()
    : m_offset_limit(0)
    , m_correction_step_milliseconds(0)
{
}

bool ConfigData::isValid() const
{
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
    QStringList servers;
    for (const NetAddressData &server : m_server_list)
        servers << server.toString();

    return {
        QStringLiteral("%1: %2").arg(config::OFFSET_LIMIT_MS).arg(m_offset_limit),
        QStringLiteral("%1: %2").arg(config::CORRECTION_STEP_MS).arg(m_correction_step_milliseconds),
        QStringLiteral("%1: %2").arg(config::NTP_SERVERS, servers.join(QStringLiteral(", "))),
        QStringLiteral("%1: %2").arg(config::GNSS_SERIAL_PORT_NAME, m_gps_serial_port),
    };
}

bool ConfigData::operator==(const ConfigData &other) const
{
    return m_offset_limit == other.m_offset_limit
        && m_correction_step_milliseconds == other.m_correction_step_milliseconds
        && m_server_list == other.m_server_list
        && m_gps_serial_port == other.m_gps_serial_port;
}

bool ConfigData::operator!=(const ConfigData &other) const
{
    return !(*this == other);
}

bool ConfigData::isStandalone() const
{
    return m_server_list.isEmpty() && m_gps_serial_port.isEmpty();
}

QString ConfigData::gpsSerialPort() const
{
    return m_gps_serial_port;
}

void ConfigData::setGpsSerialPort(const QString &port)
{
    m_gps_serial_port = port;
}

NetAddressDataList ConfigData::serverList() const
{
    return m_server_list;
}

void ConfigData::setServerList(const NetAddressDataList &list)
{
    m_server_list = list;
}

quint32 ConfigData::offsetLimit() const
{
    return m_offset_limit;
}

void ConfigData::setOffsetLimit(quint32 ms)
{
    m_offset_limit = ms;
}

quint32 ConfigData::correctionStep() const
{
    return m_correction_step_milliseconds;
}

void ConfigData::setCorrectionStep(quint32 ms)
{
    m_correction_step_milliseconds = ms;
}

QVariantMap ConfigData::toVariantMap() const
{
    QStringList servers;
    for (const NetAddressData &server : m_server_list)
        servers << server.toString();

    QVariantMap map;
    map.insert(config::OFFSET_LIMIT_MS, m_offset_limit);
    map.insert(config::CORRECTION_STEP_MS, m_correction_step_milliseconds);
    map.insert(config::NTP_SERVERS, servers);
    map.insert(config::GNSS_SERIAL_PORT_NAME, m_gps_serial_port);
    return map;
}

ConfigData ConfigData::fromVariantMap(const QVariantMap &map)
{
    ConfigData result;
    result.m_offset_limit = map.value(config::OFFSET_LIMIT_MS).toUInt();
    result.m_correction_step_milliseconds = map.value(config::CORRECTION_STEP_MS).toUInt();
    const QStringList servers = map.value(config::NTP_SERVERS).toStringList();
    for (const QString &server : servers)
        result.m_server_list << NetAddressData::fromString(server, NetAddressData::NTP_DEFAULT_PORT);
    result.m_gps_serial_port = map.value(config::GNSS_SERIAL_PORT_NAME).toString();
    return result;
}

} // namespace orvel

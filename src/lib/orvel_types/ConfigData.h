/*
 * Declares the names of the service's configuration keys and ConfigData, a value type holding the
 * offset limit, correction step, NTP server list and receiver serial port. The four fields move to
 * and from the configuration object through toVariantMap and fromVariantMap, under the matching
 * keys here. Comparison, validity and the standalone check work on the same fields. The metatype
 * declaration lets a ConfigData travel in a QVariant.
 */
#ifndef ORVEL_CONFIGDATA_H
#define ORVEL_CONFIGDATA_H

#include "NetAddressData.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace orvel {

// Keys of the service's configuration object. Each unit holds its own copy.
namespace config {

const QString OFFSET_LIMIT_MS = QStringLiteral("offset limit");
const QString CORRECTION_STEP_MS = QStringLiteral("correction step ms");
const QString NTP_SERVERS = QStringLiteral("servers");
const QString GNSS_SERIAL_PORT_NAME = QStringLiteral("gps serial port");
const QString GNSS_SERIAL_PORT_BAUD_RATE = QStringLiteral("gps serial port baud rate");
const QString GNSS_SERIAL_PORT_PROTO = QStringLiteral("gps serial port protocol");
const QString GNSS_SERIAL_PORT_STOPBITS = QStringLiteral("gps serial port stop bits");
const QString GNSS_SERIAL_PORT_PARITY = QStringLiteral("gps serial port odd");
const QString GNSS_SERIAL_PORT_FLOWCONTROL = QStringLiteral("gps serial port flow control");
const QString GNSS_SERIAL_PORT_PPS_PINOUT = QStringLiteral("gps serial port pps pinout");
const QString GNSS_SENDER_SERIAL_PORT_NAME = QStringLiteral("gps sender serial port");
const QString GNSS_SENDER_SERIAL_PORT_BAUD_RATE = QStringLiteral("gps sender serial port baud rate");
const QString DEBUG_LOGGING = QStringLiteral("debug logging");
const QString ADJTIMEX_TUNING = QStringLiteral("adjtimex tuning");
const QString DISABLE_GPS = QStringLiteral("disable gps");

} // namespace config

// Typed view of four configuration values.
class ConfigData
{
public:
    // Both numbers start at 0 and both the list and the port start empty, so a new object is valid
    // and standalone.
    ConfigData();

    // True when every server address is valid.
    bool isValid() const;
    void clear();
    // One line per field.
    QStringList description() const;

    bool operator==(const ConfigData &other) const;
    bool operator!=(const ConfigData &other) const;

    // True with neither an NTP server nor a receiver port to take the time from.
    bool isStandalone() const;

    QString gpsSerialPort() const { return m_gps_serial_port; }
    void setGpsSerialPort(const QString &port) { m_gps_serial_port = port; }
    NetAddressDataList serverList() const { return m_server_list; }
    void setServerList(const NetAddressDataList &list) { m_server_list = list; }
    // Both numeric values are in milliseconds, as the setter parameters and key names say.
    quint32 offsetLimit() const { return m_offset_limit; }
    void setOffsetLimit(quint32 ms) { m_offset_limit = ms; }
    quint32 correctionStep() const { return m_correction_step_milliseconds; }
    void setCorrectionStep(quint32 ms) { m_correction_step_milliseconds = ms; }

    QVariantMap toVariantMap() const;
    // Missing keys leave their field at the default of the constructor.
    static ConfigData fromVariantMap(const QVariantMap &map);

private:
    quint32 m_offset_limit;
    quint32 m_correction_step_milliseconds;
    NetAddressDataList m_server_list;
    QString m_gps_serial_port;
};

} // namespace orvel

// Needed for QVariant::fromValue and value<ConfigData>() on this type.
Q_DECLARE_METATYPE(orvel::ConfigData)

#endif // ORVEL_CONFIGDATA_H

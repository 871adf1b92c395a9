/*
 * Converts a visible_satellite between three forms: a QVariantMap keyed by the names below with
 * the system as text, a fixed-width QDataStream record, and a readable line. Map values are cut to
 * their field widths bit by bit rather than checked, so a record holds whatever the sender wrote.
 * Sentinel values mark a field as not given, and the isEmpty methods test them. isValid checks
 * only the system, height and azimuth ranges.
 */
#include "Satellite.h"

#include "equality_p.h"

#include <QDataStream>
#include <QMap>
#include <QStringList>

#include <cmath>

namespace orvel {

namespace {

// Keys of the map form; toVariantMap and fromVariantMap share them, so renaming one stops earlier
// maps from being read.
const char *const SATELLITE_SYSTEM = "system";
const char *const ON_BOARD_NUMBER = "number";
const char *const CARRIER_FREQUENCY_SLOT_NUMBER = "carrier_frequency_slot_number";
const char *const HEIGHT_MASK_DEGREES = "height";
const char *const AZIMUTH_DEGREES = "azimuth";
const char *const SIGNAL_NOISE_RATIO = "SNR";

SatelliteSystem getSatelliteSystem(const QString &text)
{
    // The lookup is case-sensitive: "GPS" or an unknown name gives satellite_undef.
    static const QMap<QString, SatelliteSystem> name2sat{{QStringLiteral("gps"), satellite_gps},
                                                         {QStringLiteral("glonass"), satellite_glonass},
                                                         {QStringLiteral("sbas"), satellite_sbas}};
    return name2sat.value(text, satellite_undef);
}

// The variant's integer, of which the caller keeps only the low bits. A double
// with no qint64 counterpart (NaN, infinity, beyond 2^63) reads 0 rather than
// going through an undefined conversion.
qint64 readInteger(const QVariant &value)
{
    // Doubles are rounded to the nearest integer: 2.5 reads 3 and -7.4 reads -7.
    if (value.userType() == QMetaType::Double || value.userType() == QMetaType::Float) {
        const double d = value.toDouble();
        if (!std::isfinite(d) || std::fabs(d) >= 9223372036854775807.0)
            return 0;
        return qRound64(d);
    }
    // Other types go through toLongLong: a string "12" reads 12, and an invalid variant or text
    // that is no number reads 0.
    return value.toLongLong();
}

quint8 lowByte(qint64 value)
{
    // 300 keeps 44 and -1 keeps 255.
    return static_cast<quint8>(value & 0xFF);
}

qint8 signedLowByte(qint64 value)
{
    const int byte = static_cast<int>(value & 0xFF);
    // Reinterprets the byte as two's complement: 200 gives -56, 127 stays 127 and -1 gives -1.
    return static_cast<qint8>(byte >= 0x80 ? byte - 0x100 : byte);
}

} // namespace

QString satSystemName(SatelliteSystem system)
{
    switch (system) {
    case satellite_gps: return QStringLiteral("gps");
    case satellite_glonass: return QStringLiteral("glonass");
    case satellite_sbas: return QStringLiteral("sbas");
    case satellite_undef: return QStringLiteral("undef");
    }
    // Reached for values outside the enumerators, e.g. a system byte of 7 cast to the enum.
    return QString();
}

// Marks every value as not given; nothing reads a record that was not filled.
visible_satellite::visible_satellite()
    : visible_satellite(satellite_undef, 255, 127, 255, 65535, 255)
{
}

// system is taken as a plain byte, so values outside SatelliteSystem are kept as given.
visible_satellite::visible_satellite(quint8 system, quint8 onBoardNumber, qint8 carrierFrequencySlotNumber,
                                     quint8 heightMaskDegrees, quint16 azimuthDegrees, quint8 signalNoiseRatio)
    : satellite_system(system)
    , on_board_number(onBoardNumber)
    , carrier_frequency_slot_number(carrierFrequencySlotNumber)
    , height_mask_degrees(heightMaskDegrees)
    , azimuth_degrees(azimuthDegrees)
    , signal_noise_ratio(signalNoiseRatio)
{
}

bool visible_satellite::operator==(const visible_satellite &other) const
{
    using record = visible_satellite;
    // All six fields are compared.
    return internal::sameOrMembersEqual(*this, other, &record::satellite_system, &record::on_board_number,
                                        &record::carrier_frequency_slot_number, &record::height_mask_degrees,
                                        &record::azimuth_degrees, &record::signal_noise_ratio);
}

bool visible_satellite::operator!=(const visible_satellite &other) const
{
    return !(*this == other);
}

bool visible_satellite::isValid() const
{
    // The on-board number, slot and SNR are not checked; a default record fails through its height
    // of 255 and azimuth of 65535.
    return satellite_system <= satellite_undef && height_mask_degrees <= 90 && azimuth_degrees <= 359;
}

bool visible_satellite::isEmptyCarrierFrequencySlotNumber() const
{
    return carrier_frequency_slot_number == 127;
}

bool visible_satellite::isEmptyHeightMaskDegrees() const
{
    return height_mask_degrees == 255;
}

bool visible_satellite::isEmptyAzimutDegrees() const
{
    return azimuth_degrees == 65535;
}

bool visible_satellite::isEmptySignalNoiseRatio() const
{
    return signal_noise_ratio == 255;
}

QString visible_satellite::toString() const
{
    QString system;
    switch (satellite_system) {
    case satellite_gps: system = QStringLiteral("satellite_system: GPS"); break;
    case satellite_glonass: system = QStringLiteral("satellite_system: GLONASS"); break;
    case satellite_sbas: system = QStringLiteral("satellite_system: SBAS"); break;
    // Systems outside 0 to 3 print their number.
    default: system = QStringLiteral("satellite_system: unknown (%1)").arg(satellite_system); break;
    }
    return QStringList{system,
                       QStringLiteral("on_board_number: %1").arg(on_board_number),
                       QStringLiteral("carrier_frequency_slot_number: %1").arg(carrier_frequency_slot_number),
                       QStringLiteral("height_mask_degrees: %1").arg(height_mask_degrees),
                       QStringLiteral("azimuth_degrees: %1").arg(azimuth_degrees),
                       QStringLiteral("signal_noise_ratio: %1").arg(signal_noise_ratio)}
        .join(QStringLiteral("; "));
}

QVariantMap visible_satellite::toVariantMap() const
{
    QVariantMap map;
    // An unknown system writes a null name, which fromVariantMap reads back as satellite_undef.
    map.insert(QLatin1String(SATELLITE_SYSTEM), satSystemName(static_cast<SatelliteSystem>(satellite_system)));
    map.insert(QLatin1String(ON_BOARD_NUMBER), int(on_board_number));
    map.insert(QLatin1String(CARRIER_FREQUENCY_SLOT_NUMBER), int(carrier_frequency_slot_number));
    map.insert(QLatin1String(HEIGHT_MASK_DEGREES), int(height_mask_degrees));
    map.insert(QLatin1String(AZIMUTH_DEGREES), int(azimuth_degrees));
    map.insert(QLatin1String(SIGNAL_NOISE_RATIO), int(signal_noise_ratio));
    return map;
}

// Values are stored as the low bits of their integer, without range checks.
visible_satellite visible_satellite::fromVariantMap(const QVariantMap &map)
{
    visible_satellite satellite;
    satellite.satellite_system = static_cast<quint8>(
        getSatelliteSystem(map.value(QLatin1String(SATELLITE_SYSTEM)).toString()));
    // Only the on-board number defaults to its sentinel when missing. The other keys fall to 0
    // through an invalid variant, so a map without "height" gives 0, not 255.
    satellite.on_board_number = lowByte(readInteger(map.value(QLatin1String(ON_BOARD_NUMBER), 255)));
    satellite.carrier_frequency_slot_number = signedLowByte(
        readInteger(map.value(QLatin1String(CARRIER_FREQUENCY_SLOT_NUMBER))));
    satellite.height_mask_degrees = lowByte(readInteger(map.value(QLatin1String(HEIGHT_MASK_DEGREES))));
    // Keeps 16 bits: 65536 gives 0, and -1 gives 65535, the no-value mark.
    satellite.azimuth_degrees = static_cast<quint16>(readInteger(map.value(QLatin1String(AZIMUTH_DEGREES))) & 0xFFFF);
    satellite.signal_noise_ratio = lowByte(readInteger(map.value(QLatin1String(SIGNAL_NOISE_RATIO))));
    return satellite;
}

} // namespace orvel

QDataStream &operator<<(QDataStream &stream, const orvel::visible_satellite &satellite)
{
    // Seven bytes: five 8-bit fields and a 16-bit azimuth. The signed casts keep the bits, so
    // azimuth 65535 goes out as -1.
    stream << static_cast<qint8>(satellite.satellite_system) << static_cast<qint8>(satellite.on_board_number)
           << satellite.carrier_frequency_slot_number << static_cast<qint8>(satellite.height_mask_degrees)
           << static_cast<qint16>(satellite.azimuth_degrees) << static_cast<qint8>(satellite.signal_noise_ratio);
    return stream;
}

QDataStream &operator>>(QDataStream &stream, orvel::visible_satellite &satellite)
{
    qint8 system = 0;
    qint8 number = 0;
    qint8 slot = 0;
    qint8 height = 0;
    qint16 azimuth = 0;
    qint8 ratio = 0;
    // Reads in the order and widths that operator<< writes; the casts below restore the unsigned
    // values from the same bits.
    stream >> system >> number >> slot >> height >> azimuth >> ratio;
    satellite.satellite_system = static_cast<quint8>(system);
    satellite.on_board_number = static_cast<quint8>(number);
    satellite.carrier_frequency_slot_number = slot;
    satellite.height_mask_degrees = static_cast<quint8>(height);
    satellite.azimuth_degrees = static_cast<quint16>(azimuth);
    satellite.signal_noise_ratio = static_cast<quint8>(ratio);
    return stream;
}

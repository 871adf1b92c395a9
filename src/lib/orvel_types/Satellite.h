#ifndef ORVEL_SATELLITE_H
#define ORVEL_SATELLITE_H

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

QT_BEGIN_NAMESPACE
class QDataStream;
QT_END_NAMESPACE

namespace orvel {

// Values outside the enumerators arrive from the service too; the fixed
// underlying type keeps them representable.
enum SatelliteSystem : int {
    satellite_gps = 0,
    satellite_glonass = 1,
    satellite_sbas = 2,
    satellite_undef = 3
};

// The system's name as the satellites endpoint writes it; null for an unknown value.
QString satSystemName(SatelliteSystem system);

// One satellite in the GNSS receiver's view, held exactly as the service reports it.
struct visible_satellite
{
    visible_satellite();
    visible_satellite(quint8 system, quint8 onBoardNumber, qint8 carrierFrequencySlotNumber, quint8 heightMaskDegrees,
                      quint16 azimuthDegrees, quint8 signalNoiseRatio);

    bool operator==(const visible_satellite &other) const;
    bool operator!=(const visible_satellite &other) const;

    bool isValid() const;

    bool isEmptyCarrierFrequencySlotNumber() const;
    bool isEmptyHeightMaskDegrees() const;
    bool isEmptyAzimutDegrees() const;
    bool isEmptySignalNoiseRatio() const;

    QString toString() const;
    QVariantMap toVariantMap() const;
    static visible_satellite fromVariantMap(const QVariantMap &map);

    quint8 satellite_system;
    quint8 on_board_number;
    qint8 carrier_frequency_slot_number; // 127: no value
    quint8 height_mask_degrees;          // 255: no value
    quint16 azimuth_degrees;             // 65535: no value
    quint8 signal_noise_ratio;           // 255: no value
};

typedef QList<visible_satellite> visible_satellite_list;

} // namespace orvel

QDataStream &operator<<(QDataStream &stream, const orvel::visible_satellite &satellite);
QDataStream &operator>>(QDataStream &stream, orvel::visible_satellite &satellite);

Q_DECLARE_METATYPE(orvel::visible_satellite_list)

#endif // ORVEL_SATELLITE_H

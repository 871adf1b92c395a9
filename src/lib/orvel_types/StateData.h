/*
 * Declares StateData, a copyable value type of plain fields with accessors, map conversion and
 * equality. It is registered as a metatype so that it can be held in a QVariant.
 */
#ifndef ORVEL_STATEDATA_H
#define ORVEL_STATEDATA_H

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace orvel {

// One snapshot of the ORVEL Service's state; its map form is the status
// endpoint's JSON object.
class StateData
{
public:
    // GNSS states stored in bits 5-7 of the error word by setGpsState; all seven values fit those
    // three bits.
    enum {
        GnssStateOk = 0,
        GnssStateErrorOpen = 1,
        GnssStateErrorNoData = 2,
        GnssStateErrorParsing = 3,
        GnssStateErrorInvalidData = 4,
        GnssStateErrorNoOnePPS = 5,
        GnssStateDisabled = 6
    };
    // Stratum values; setStratum accepts any qint32 and does not check it against these.
    enum {
        GpsStratum = 1,
        StandaloneStratum = 10
    };
    // Time keeper states for the two low bits of the error word; 3 is the only other value those
    // bits can hold.
    enum {
        TimeKeeperOk = 0,
        TimeKeeperErrorNoPermission = 1,
        TimeKeeperErrorInternal = 2
    };

    StateData();

    bool isValid() const;
    void clear();

    bool operator==(const StateData &other) const;
    bool operator!=(const StateData &other) const;

    QVariantMap toVM() const;
    static StateData fromVM(const QVariantMap &map);

    QStringList initValues() const;
    qint32 localTimeOffset() const;

    qint64 uptime() const;
    void setUptime(qint64 uptimeMs);
    qint64 systemTime() const;
    void setSystemTime(qint64 msSinceEpoch);
    qint64 lastSyncUptime() const;
    void setLastSyncUptime(qint64 uptimeMs);
    qint64 syncAge() const;

    qint64 correctionSum() const;
    void setCorrectionSum(qint64 ms);
    qint64 lastOffsetMs() const;
    void setLastOffsetMs(qint64 ms);
    double lastOffsetSec() const;
    void setLastOffsetSec(double sec);
    qint64 peakOffsetMs() const;
    void setPeakOffsetMs(qint64 ms);
    double peakOffsetSec() const;
    void setPeakOffsetSec(double sec);

    QString currentSource() const;
    void setCurrentSource(const QString &source);
    qint32 stratum() const;
    void setStratum(qint32 stratum);

    qint32 errorFlags() const;
    void setErrorFlags(qint32 flags);
    int timeCorrectorState() const;
    void setTimeKeeperState(int state);
    bool isNtpPrimaryPortBound() const;
    void setNtpPrimaryPortBound(bool bound);
    bool isNtpAdditionalPortBound() const;
    void setNtpAdditionalPortBound(bool bound);
    bool isKestalPortBound() const;
    void setKestalPortBound(bool bound);
    int gpsState() const;
    void setGpsState(int state);

    int gpsSatelliteCount() const;
    void setGpsSatelliteCount(int count);
    int glonassSatelliteCount() const;
    void setGlonassSatelliteCount(int count);
    int gpsVisibleSatelliteCount() const;
    void setGpsVisibleSatelliteCount(int count);
    int glonassVisibleSatelliteCount() const;
    void setGlonassVisibleSatelliteCount(int count);

    double gpsLatitude() const;
    void setGpsLatitude(double degrees);
    double gpsLongitude() const;
    void setGpsLongitude(double degrees);

    QString version() const;
    void setVersion(const QString &version);

private:
    void setPortBit(qint32 mask, bool bound);

    // Milliseconds of uptime; isValid needs it positive and no smaller than m_last_sync_uptime_ms.
    qint64 m_uptime_ms;
    // Milliseconds since 1970 in UTC; 0 means unset or unreadable text.
    qint64 m_system_time;
    // Seconds from UTC, negative behind it, or OFFSET_NOT_GIVEN when set by fromVM without a
    // readable offset; neither compared nor written by toVM.
    qint32 m_local_time_offset;
    qint64 m_last_sync_uptime_ms;
    qint64 m_correction_sum_ms;
    qint64 m_last_offset_ms;
    double m_last_offset_sec;
    qint64 m_peak_offset_ms;
    double m_peak_offset_sec;
    // Bit fields read through the masked accessors; a set port bit means that port is not bound.
    qint32 m_errors;
    qint32 m_gps_satellite_count;
    qint32 m_glonass_satellite_count;
    qint32 m_gps_visible_satellite_count;
    qint32 m_glonass_visible_satellite_count;
    qint32 m_stratum;
    double m_gps_latitude;
    double m_gps_longitude;
    QString m_current_source;
    QString m_version;
    // Map keys that fromVM found present; only the time offset key is ever recorded.
    QStringList m_init_values;
};

} // namespace orvel

Q_DECLARE_METATYPE(orvel::StateData)

#endif // ORVEL_STATEDATA_H

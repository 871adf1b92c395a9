/*
 * Keeps a snapshot of service status as plain fields and converts it to and from a QVariantMap
 * whose keys are the constants below. Times are held in milliseconds and written to the map as
 * seconds, the system time as UTC text and the local offset as the host's current offset. fromVM
 * reads every value through saturating helpers, so missing or out-of-range values become zero or
 * the nearest representable number rather than failing. One 32-bit error word holds the time
 * keeper state, three port flags and the GNSS state as bit fields, each read and written through
 * its own mask. Last and peak offsets are each kept in two units that their setters update
 * together.
 */
#include "StateData.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QVariantList>

#include <cmath>
#include <limits>

namespace orvel {

namespace {

// Bits 0-1 of the error word hold the time keeper state, bits 2, 3 and 4 each flag one unbound
// port, and bits 5-7 hold the GNSS state shifted up by GPS_ERROR_OFFSET. The fields do not
// overlap, so each accessor can mask its own bits without disturbing the others.
const qint32 QUORRIN_ERROR_MASK = 3;
const qint32 NTP_PRIMARY_PORT_ERROR_MASK = 4;
const qint32 NTP_SECONDARY_PORT_ERROR_MASK = 8;
const qint32 KESTAL_PORT_ERROR_MASK = 16;
const qint32 GPS_ERROR_MASK = 0xE0;
const qint32 GPS_ERROR_OFFSET = 5;

// Returned by fromOffsetISO8601 when the text cannot be read as an offset, and so stored by fromVM
// when the offset key is absent or malformed.
const qint32 OFFSET_NOT_GIVEN = std::numeric_limits<qint32>::max();

// The two halves of the text dateTimeText writes, split at its 'T', so readDateTime reads back
// what toVM produced.
const char DATE_FORMAT[] = "yyyy-MM-dd";
const char TIME_FORMAT[] = "hh:mm:ss.zzz";

// Keys of the map form; toVM writes and fromVM reads each value under the same constant.
const QString STRATUM_KEY = QStringLiteral("stratum");
const QString VERSION_KEY = QStringLiteral("version");
const QString UPTIME_KEY = QStringLiteral("uptime_sec");
const QString LAST_SYNC_UPTIME_KEY = QStringLiteral("last_sync_uptime_sec");
const QString TIME_UTC_KEY = QStringLiteral("timeISO8601_utc");
const QString TIME_OFFSET_KEY = QStringLiteral("timeISO8601_offset");
const QString CORRECTION_SUM_KEY = QStringLiteral("correction_sum_sec");
const QString LAST_OFFSET_KEY = QStringLiteral("last_offset_sec");
const QString PEAK_OFFSET_KEY = QStringLiteral("peak_offset_sec");
const QString CURRENT_SOURCE_KEY = QStringLiteral("current_source");
const QString ERRORS_KEY = QStringLiteral("errors");
const QString GNSS_SATELLITES_KEY = QStringLiteral("gnss_satellites");
const QString GNSS_KEY = QStringLiteral("gnss");
const QString NAME_KEY = QStringLiteral("name");
const QString USED_COUNT_KEY = QStringLiteral("used_cnt");
const QString VISIBLE_COUNT_KEY = QStringLiteral("visible_cnt");
const QString LATITUDE_KEY = QStringLiteral("latitude");
const QString LONGITUDE_KEY = QStringLiteral("longitude");
const QString GPS_NAME = QStringLiteral("gps");
const QString GLONASS_NAME = QStringLiteral("glonass");

// Saturates: anything outside the qint32 range becomes its minimum or maximum, e.g. 3000000000
// gives 2147483647.
qint32 clampToInt32(qint64 value)
{
    return static_cast<qint32>(
        qBound<qint64>(std::numeric_limits<qint32>::min(), value, std::numeric_limits<qint32>::max()));
}

// Truncates toward zero; a value beyond qint64 saturates instead of being undefined.
qint64 truncateToInt64(double value)
{
    // NaN has no integer value, so it reads as zero.
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775808.0) // 2^63
        return std::numeric_limits<qint64>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

qint64 msFromSeconds(double seconds)
{
    // Truncated, not rounded: 0.0019 s gives 1 ms and -0.0019 s gives -1 ms.
    return truncateToInt64(seconds * 1000.0);
}

// Nearest integer with halves going up, as the variant conversion rounds,
// but clamped to qint32 where the variant conversion would overflow.
qint32 readInt(const QVariant &value)
{
    // A missing key gives an invalid variant, which falls to the default branch and reads as 0.
    switch (value.userType()) {
    case QMetaType::Int: return value.toInt();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (std::isnan(d))
            return 0;
        // The bounds are checked before rounding, so qRound64 only sees values inside the int32
        // range; 2.5 rounds to 3.
        if (d >= 2147483647.0)
            return std::numeric_limits<qint32>::max();
        if (d <= -2147483648.0)
            return std::numeric_limits<qint32>::min();
        return clampToInt32(qRound64(d));
    }
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Unsigned values cannot be negative, so only the upper bound applies: 4294967295 becomes
        // 2147483647.
        return static_cast<qint32>(qMin<qulonglong>(value.toULongLong(), std::numeric_limits<qint32>::max()));
    // Other types, including strings and 64-bit integers, go through toLongLong and are clamped;
    // text that does not parse gives 0.
    default: return clampToInt32(value.toLongLong());
    }
}

qint64 readSeconds(const QVariant &value)
{
    // A missing key reads as 0.0 and so as 0 ms; 12.3456 s gives 12345 ms.
    return msFromSeconds(value.toDouble());
}

QString dateTimeText(qint64 msSinceEpoch)
{
    // UTC with millisecond precision and no zone suffix, e.g. 0 gives 1970-01-01T00:00:00.000.
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"));
}

// Date and time are parsed apart: parsed as one local date-time, a UTC time
// that falls into a local daylight-saving gap would not read at all.
qint64 readDateTime(const QString &text)
{
    // Zero stands for unreadable text, which isValid then rejects because it needs a positive
    // system time.
    const int t = text.indexOf(QLatin1Char('T'));
    if (t < 0)
        return 0;
    const QDate date = QDate::fromString(text.left(t), QLatin1String(DATE_FORMAT));
    const QTime time = QTime::fromString(text.mid(t + 1), QLatin1String(TIME_FORMAT));
    if (!date.isValid() || !time.isValid())
        return 0;
    return QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
}

QString offsetISO8601()
{
    // Taken from the host clock at the moment of the call, not from m_local_time_offset, so a
    // state read by fromVM and written again carries the writer's offset. An offset of 19800 s is
    // 330 minutes and gives +05:30; -12600 s is -210 minutes and gives -03:30.
    const int minutes = QDateTime::currentDateTime().offsetFromUtc() / 60;
    const char sign = minutes < 0 ? '-' : '+';
    const int absMinutes = qAbs(minutes);
    return QString::asprintf("%c%02d:%02d", sign, absMinutes / 60, absMinutes % 60);
}

int fromOffsetISO8601(const QString &text)
{
    // Up to three colon-separated integer parts: hours, minutes and seconds. An empty string
    // splits into one empty part that fails to parse, so a missing key yields OFFSET_NOT_GIVEN.
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() > 3)
        return OFFSET_NOT_GIVEN;
    qint64 values[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        values[i] = parts.at(i).toInt(&ok, 10);
        if (!ok)
            return OFFSET_NOT_GIVEN;
    }
    // The sign comes from the text, not from the parsed hours, so -00:30 still reads as negative:
    // hours 0 with the flag set gives -1800 seconds. Likewise -03:30 gives -(3*3600 + 30*60) =
    // -12600.
    const bool negative = parts.first().trimmed().startsWith(QLatin1Char('-'));
    qint64 seconds = qAbs(values[0]) * 3600 + values[1] * 60 + values[2];
    if (negative)
        seconds = -seconds;
    // The result must fit the qint32 field it is stored in; larger offsets count as not given.
    if (seconds < std::numeric_limits<qint32>::min() || seconds > std::numeric_limits<qint32>::max())
        return OFFSET_NOT_GIVEN;
    return static_cast<int>(seconds);
}

// Each offset is held in milliseconds and in seconds; setting either unit keeps the other in step.
void storeOffsetMs(qint64 ms, qint64 &stored_ms, double &stored_sec)
{
    stored_ms = ms;
    stored_sec = ms / 1000.0;
}

// setLastOffsetSec(0.0125) stores 0.0125 s and 12 ms, while setLastOffsetMs(12) stores 0.012 s.
// The seconds field therefore keeps sub-millisecond precision only when it is set in seconds.
void storeOffsetSec(double sec, qint64 &stored_ms, double &stored_sec)
{
    stored_sec = sec;
    stored_ms = msFromSeconds(sec);
}

// A set bit of the error word means that the port is not bound.
bool isPortBound(qint32 errors, qint32 mask)
{
    return !(errors & mask);
}

// One entry of the satellites list: the constellation name with its used and visible counts.
QVariantMap satelliteObject(const QString &name, qint32 used, qint32 visible)
{
    QVariantMap object;
    object.insert(NAME_KEY, name);
    object.insert(USED_COUNT_KEY, used);
    object.insert(VISIBLE_COUNT_KEY, visible);
    return object;
}

} // namespace

StateData::StateData()
{
    // Every field starts at zero or empty, so a fresh state fails isValid until uptime, system
    // time and version are set.
    clear();
}

bool StateData::isValid() const
{
    // An uptime of 10000 with a last sync at 12000 is invalid, since a sync cannot lie after the
    // current uptime. A zero system time also covers text that readDateTime could not read.
    return m_uptime_ms > 0 && m_uptime_ms >= m_last_sync_uptime_ms && m_system_time > 0 && !m_version.isEmpty();
}

void StateData::clear()
{
    m_uptime_ms = 0;
    m_system_time = 0;
    // Reset to 0, not to OFFSET_NOT_GIVEN; only fromVM stores that value.
    m_local_time_offset = 0;
    m_last_sync_uptime_ms = 0;
    m_correction_sum_ms = 0;
    m_last_offset_ms = 0;
    m_last_offset_sec = 0.0;
    m_peak_offset_ms = 0;
    m_peak_offset_sec = 0.0;
    m_errors = 0;
    m_gps_satellite_count = 0;
    m_glonass_satellite_count = 0;
    m_gps_visible_satellite_count = 0;
    m_glonass_visible_satellite_count = 0;
    m_stratum = 0;
    m_gps_latitude = 0.0;
    m_gps_longitude = 0.0;
    m_current_source = QString();
    m_version = QString();
    // Clearing also forgets which keys fromVM saw.
    m_init_values.clear();
}

bool StateData::operator==(const StateData &other) const
{
    if (this == &other)
        return true;
    // m_local_time_offset and m_init_values take no part, so two states that differ only there
    // compare equal. Doubles are compared with qFuzzyCompare, a relative tolerance, while integers
    // and strings must match exactly.
    return m_uptime_ms == other.m_uptime_ms && m_system_time == other.m_system_time
           && m_last_sync_uptime_ms == other.m_last_sync_uptime_ms && m_correction_sum_ms == other.m_correction_sum_ms
           && m_last_offset_ms == other.m_last_offset_ms && qFuzzyCompare(m_last_offset_sec, other.m_last_offset_sec)
           && m_peak_offset_ms == other.m_peak_offset_ms && qFuzzyCompare(m_peak_offset_sec, other.m_peak_offset_sec)
           && m_errors == other.m_errors && m_gps_satellite_count == other.m_gps_satellite_count
           && m_glonass_satellite_count == other.m_glonass_satellite_count
           && m_gps_visible_satellite_count == other.m_gps_visible_satellite_count
           && m_glonass_visible_satellite_count == other.m_glonass_visible_satellite_count
           && m_stratum == other.m_stratum && qFuzzyCompare(m_gps_latitude, other.m_gps_latitude)
           && qFuzzyCompare(m_gps_longitude, other.m_gps_longitude) && m_current_source == other.m_current_source
           && m_version == other.m_version;
}

bool StateData::operator!=(const StateData &other) const
{
    return !(*this == other);
}

QVariantMap StateData::toVM() const
{
    QVariantMap map;
    map.insert(STRATUM_KEY, m_stratum);
    map.insert(VERSION_KEY, m_version);
    // Milliseconds become fractional seconds: 12345 ms is written as 12.345.
    map.insert(UPTIME_KEY, m_uptime_ms / 1000.0);
    map.insert(LAST_SYNC_UPTIME_KEY, m_last_sync_uptime_ms / 1000.0);
    map.insert(TIME_UTC_KEY, dateTimeText(m_system_time));
    map.insert(TIME_OFFSET_KEY, offsetISO8601());
    map.insert(CORRECTION_SUM_KEY, m_correction_sum_ms / 1000.0);
    // Written from the seconds fields, which keep any precision below a millisecond that was given
    // through the seconds setters.
    map.insert(LAST_OFFSET_KEY, m_last_offset_sec);
    map.insert(PEAK_OFFSET_KEY, m_peak_offset_sec);
    map.insert(CURRENT_SOURCE_KEY, m_current_source);
    map.insert(ERRORS_KEY, m_errors);
    // Two entries, GPS first, whatever the counts; fromVM matches them by name, not by position.
    map.insert(
        GNSS_SATELLITES_KEY,
        QVariantList{satelliteObject(GPS_NAME, m_gps_satellite_count, m_gps_visible_satellite_count),
                     satelliteObject(GLONASS_NAME, m_glonass_satellite_count, m_glonass_visible_satellite_count)});
    QVariantMap position;
    position.insert(LATITUDE_KEY, m_gps_latitude);
    position.insert(LONGITUDE_KEY, m_gps_longitude);
    map.insert(GNSS_KEY, position);
    return map;
}

StateData StateData::fromVM(const QVariantMap &map)
{
    // Only the offset key's presence is recorded. A missing offset and an unreadable one both
    // store OFFSET_NOT_GIVEN below, and initValues tells them apart.
    StateData state;
    if (map.contains(TIME_OFFSET_KEY))
        state.m_init_values.append(TIME_OFFSET_KEY);

    // Each read tolerates a missing key, turning numbers into 0 and strings into empty ones, so no
    // key is required and completeness is left to isValid.
    state.m_stratum = readInt(map.value(STRATUM_KEY));
    state.m_version = map.value(VERSION_KEY).toString();
    state.m_uptime_ms = readSeconds(map.value(UPTIME_KEY));
    state.m_last_sync_uptime_ms = readSeconds(map.value(LAST_SYNC_UPTIME_KEY));
    state.m_system_time = readDateTime(map.value(TIME_UTC_KEY).toString());
    state.m_local_time_offset = fromOffsetISO8601(map.value(TIME_OFFSET_KEY).toString());
    state.m_correction_sum_ms = readSeconds(map.value(CORRECTION_SUM_KEY));
    // Set through the setters so that both units of each offset are filled.
    state.setLastOffsetSec(map.value(LAST_OFFSET_KEY).toDouble());
    state.setPeakOffsetSec(map.value(PEAK_OFFSET_KEY).toDouble());
    state.m_errors = readInt(map.value(ERRORS_KEY));
    state.m_current_source = map.value(CURRENT_SOURCE_KEY).toString();

    const QVariantList satellites = map.value(GNSS_SATELLITES_KEY).toList();
    // Entries with other names are ignored; if a name appears twice, the later entry wins.
    for (const QVariant &element : satellites) {
        const QVariantMap object = element.toMap();
        const QString name = object.value(NAME_KEY).toString();
        if (name == GPS_NAME) {
            state.m_gps_satellite_count = readInt(object.value(USED_COUNT_KEY));
            state.m_gps_visible_satellite_count = readInt(object.value(VISIBLE_COUNT_KEY));
        } else if (name == GLONASS_NAME) {
            state.m_glonass_satellite_count = readInt(object.value(USED_COUNT_KEY));
            state.m_glonass_visible_satellite_count = readInt(object.value(VISIBLE_COUNT_KEY));
        }
    }

    // A missing position object gives an empty map and so 0.0 for both coordinates.
    const QVariantMap position = map.value(GNSS_KEY).toMap();
    state.m_gps_latitude = position.value(LATITUDE_KEY).toDouble();
    state.m_gps_longitude = position.value(LONGITUDE_KEY).toDouble();
    return state;
}

// The accessors stand one a line, a table of the fields, where clang-format would
// spread each over four: it leaves these blocks as they are.
// clang-format off
QStringList StateData::initValues() const { return m_init_values; }
// Seconds read from the offset text, OFFSET_NOT_GIVEN when fromVM found none or could not read it,
// and 0 after clear.
qint32 StateData::localTimeOffset() const { return m_local_time_offset; }

qint64 StateData::uptime() const { return m_uptime_ms; }
void StateData::setUptime(qint64 uptimeMs) { m_uptime_ms = uptimeMs; }
qint64 StateData::systemTime() const { return m_system_time; }
void StateData::setSystemTime(qint64 msSinceEpoch) { m_system_time = msSinceEpoch; }
qint64 StateData::lastSyncUptime() const { return m_last_sync_uptime_ms; }
void StateData::setLastSyncUptime(qint64 uptimeMs) { m_last_sync_uptime_ms = uptimeMs; }
// clang-format on

qint64 StateData::syncAge() const
{
    qint64 age = 0;
    // An uptime of 5000 with a last sync at 2000 gives 3000. A subtraction that leaves qint64
    // returns its minimum or maximum, chosen by the sign of the true difference.
    if (!__builtin_sub_overflow(m_uptime_ms, m_last_sync_uptime_ms, &age))
        return age;
    return m_uptime_ms < m_last_sync_uptime_ms ? std::numeric_limits<qint64>::min()
                                               : std::numeric_limits<qint64>::max();
}

// clang-format off
qint64 StateData::correctionSum() const { return m_correction_sum_ms; }
void StateData::setCorrectionSum(qint64 ms) { m_correction_sum_ms = ms; }

qint64 StateData::lastOffsetMs() const { return m_last_offset_ms; }
double StateData::lastOffsetSec() const { return m_last_offset_sec; }
qint64 StateData::peakOffsetMs() const { return m_peak_offset_ms; }
double StateData::peakOffsetSec() const { return m_peak_offset_sec; }
// clang-format on

void StateData::setLastOffsetMs(qint64 ms)
{
    storeOffsetMs(ms, m_last_offset_ms, m_last_offset_sec);
}

void StateData::setLastOffsetSec(double sec)
{
    storeOffsetSec(sec, m_last_offset_ms, m_last_offset_sec);
}

void StateData::setPeakOffsetMs(qint64 ms)
{
    storeOffsetMs(ms, m_peak_offset_ms, m_peak_offset_sec);
}

void StateData::setPeakOffsetSec(double sec)
{
    storeOffsetSec(sec, m_peak_offset_ms, m_peak_offset_sec);
}

// clang-format off
QString StateData::currentSource() const { return m_current_source; }
void StateData::setCurrentSource(const QString &source) { m_current_source = source; }
qint32 StateData::stratum() const { return m_stratum; }
void StateData::setStratum(qint32 stratum) { m_stratum = stratum; }

qint32 StateData::errorFlags() const { return m_errors; }
void StateData::setErrorFlags(qint32 flags) { m_errors = flags; }
// clang-format on

int StateData::timeCorrectorState() const
{
    // The two low bits, 0 to 3; the TimeKeeper enum values fit them.
    return m_errors & QUORRIN_ERROR_MASK;
}

// The state setters only add bits; replacing a state takes setErrorFlags or clear.
void StateData::setTimeKeeperState(int state)
{
    m_errors |= state & QUORRIN_ERROR_MASK;
}

bool StateData::isNtpPrimaryPortBound() const
{
    return isPortBound(m_errors, NTP_PRIMARY_PORT_ERROR_MASK);
}

bool StateData::isNtpAdditionalPortBound() const
{
    return isPortBound(m_errors, NTP_SECONDARY_PORT_ERROR_MASK);
}

bool StateData::isKestalPortBound() const
{
    return isPortBound(m_errors, KESTAL_PORT_ERROR_MASK);
}

void StateData::setNtpPrimaryPortBound(bool bound)
{
    setPortBit(NTP_PRIMARY_PORT_ERROR_MASK, bound);
}

void StateData::setNtpAdditionalPortBound(bool bound)
{
    setPortBit(NTP_SECONDARY_PORT_ERROR_MASK, bound);
}

void StateData::setKestalPortBound(bool bound)
{
    setPortBit(KESTAL_PORT_ERROR_MASK, bound);
}

int StateData::gpsState() const
{
    // Error word 0x64 gives (0x64 & 0xE0) >> 5 = 3, GnssStateErrorParsing; its bit 2 also reports
    // the primary NTP port as not bound.
    return (m_errors & GPS_ERROR_MASK) >> GPS_ERROR_OFFSET;
}

// Bits outside the three-bit field are dropped: state 8 shifts to 0x100 and leaves nothing, while
// -1 sets all of bits 5-7.
void StateData::setGpsState(int state)
{
    // Shifted unsigned: a negative state must not shift into undefined behaviour.
    m_errors |= static_cast<qint32>((static_cast<quint32>(state) << GPS_ERROR_OFFSET) & GPS_ERROR_MASK);
}

void StateData::setPortBit(qint32 mask, bool bound)
{
    // Unlike the state setters, this both sets and clears: bound clears the port's bit and unbound
    // sets it, leaving all other bits as they were.
    if (bound)
        m_errors &= ~mask;
    else
        m_errors |= mask;
}

// clang-format off
int StateData::gpsSatelliteCount() const { return m_gps_satellite_count; }
void StateData::setGpsSatelliteCount(int count) { m_gps_satellite_count = count; }
int StateData::glonassSatelliteCount() const { return m_glonass_satellite_count; }
void StateData::setGlonassSatelliteCount(int count) { m_glonass_satellite_count = count; }
int StateData::gpsVisibleSatelliteCount() const { return m_gps_visible_satellite_count; }
void StateData::setGpsVisibleSatelliteCount(int count) { m_gps_visible_satellite_count = count; }
int StateData::glonassVisibleSatelliteCount() const { return m_glonass_visible_satellite_count; }
void StateData::setGlonassVisibleSatelliteCount(int count) { m_glonass_visible_satellite_count = count; }

double StateData::gpsLatitude() const { return m_gps_latitude; }
void StateData::setGpsLatitude(double degrees) { m_gps_latitude = degrees; }
double StateData::gpsLongitude() const { return m_gps_longitude; }
void StateData::setGpsLongitude(double degrees) { m_gps_longitude = degrees; }

QString StateData::version() const { return m_version; }
void StateData::setVersion(const QString &version) { m_version = version; }
// clang-format on

} // namespace orvel

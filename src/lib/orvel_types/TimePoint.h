#ifndef ORVEL_TIMEPOINT_H
#define ORVEL_TIMEPOINT_H

#include <QString>

#include <chrono>
#include <limits>

QT_BEGIN_NAMESPACE
class QDateTime;
QT_END_NAMESPACE

namespace orvel {

// The 64-bit NTP time stamp exactly as it lies in a packet: both words in network byte
// order. It carries no era.
class NtpTimeStamp
{
public:
    NtpTimeStamp();
    NtpTimeStamp(quint32 secsFrom1900, quint32 nsecs);

    bool operator==(const NtpTimeStamp &other) const;
    bool operator!=(const NtpTimeStamp &other) const;

    quint32 toSecsSince1900() const;
    quint32 toNsecsInSec() const;
    QString toString(qint32 epoch) const;

private:
    static constexpr quint32 NSECS_PER_SEC = 1000000000u;

    quint32 m_integer;    // big-endian
    quint32 m_fractional; // big-endian, units of 2^-32 s
};

// An instant on the NTP time scale with nanosecond resolution. The high 32 bits of the
// seconds are the NTP era.
struct TimePoint
{
    static constexpr qint64 invalid_sec_since_1900 = std::numeric_limits<qint64>::min();
    static constexpr quint32 SECONDS_BEFORE_UNIX_EPOCH = 2208988800u;
    static constexpr qint32 NSECS_PER_SEC = 1000000000;
    static constexpr qint32 MILISECS_PER_SEC = 1000;

    TimePoint();
    TimePoint(qint64 seconds, qint64 nanoseconds);

    bool operator==(const TimePoint &other) const;
    bool operator!=(const TimePoint &other) const;
    bool isSameSecond(const TimePoint &other) const;
    bool isValid() const;

    qint32 epoch() const;
    void setEpoch(qint32 epoch);

    static TimePoint fromNtpTimeStamp(const NtpTimeStamp &timestamp);
    // The era is the one that puts the instant nearest to prev.
    static TimePoint fromNtpTimeStamp(const NtpTimeStamp &timestamp, const TimePoint &prev);
    NtpTimeStamp toNtpTimeStamp(qint32 *epoch = nullptr) const;

    static TimePoint fromQDateTime(const QDateTime &value);
    QDateTime toQDateTime() const;

    static TimePoint currentTime();
    // The largest step of the system clock seen so far; one thread at a time.
    static std::chrono::nanoseconds precision();

    qint64 toSecondsSinceUnixEpoch() const;
    static TimePoint fromSecondsSinceUnixEpoch(qint64 sec_since_1970);
    qint64 toNsecsSince1900() const;
    static TimePoint fromNsecsSince1900(qint64 nsec);
    std::chrono::system_clock::time_point toChronoSystemClockTimePoint() const;
    static TimePoint fromChronoSystemClockTimePoint(const std::chrono::system_clock::time_point &time);

    // GPS time (no leap seconds) in the 1024-week cycle nearest to system_time.
    static TimePoint fromGpsTime(int gps_week_number, double msecs_in_week, TimePoint system_time);

    std::chrono::nanoseconds operator-(const TimePoint &other) const;
    TimePoint operator+(const std::chrono::nanoseconds &duration) const;
    TimePoint operator-(const std::chrono::nanoseconds &duration) const;
    TimePoint &operator+=(const std::chrono::nanoseconds &duration);
    TimePoint &operator-=(const std::chrono::nanoseconds &duration);

    // "yyyy-MM-dd hh:mm:ss.nnnnnnnnn" in UTC; empty for the invalid instant.
    QString toString() const;
    static TimePoint fromString(const QString &text);

    qint64 sec_since_1900;
    qint64 nsec;
};

} // namespace orvel

#endif // ORVEL_TIMEPOINT_H

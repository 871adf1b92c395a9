/*
 * Represents an instant as signed seconds since 1900 plus a nanosecond part, and converts it to
 * and from NTP timestamps, QDateTime, std::chrono system_clock, GPS week time and text. The upper
 * 32 bits of the seconds are the NTP era and the lower 32 bits are the seconds an NTP timestamp
 * carries. Converting to NTP therefore drops the era, and converting back either assumes era 0 or
 * takes the era that lands nearest a previous instant. Constructors do not normalise the
 * nanoseconds, and the default TimePoint carries a sentinel second that isValid reports. Adding or
 * subtracting a duration passes through system_clock.
 */
#include "TimePoint.h"

#include "equality_p.h"

#include <QDateTime>
#include <QDebug>
#include <QLocale>
#include <QRegExp>
#include <QtEndian>

#include <cmath>

namespace orvel {

namespace {

constexpr qint64 SECS_PER_DAY = 86400;
constexpr qint64 MSECS_PER_WEEK = 604800000;
constexpr qint64 NSECS_PER_WEEK = MSECS_PER_WEEK * 1000000;
constexpr qint64 SECS_PER_GPS_CYCLE = 619315200; // 1024 weeks
// Half a GPS cycle; fromGpsTime adds it so that its division rounds to the nearest cycle instead
// of truncating.
constexpr qint64 HALF_GPS_CYCLE = SECS_PER_GPS_CYCLE / 2;

qint64 julianDate1900()
{
    // Computed once on first use; toString and fromString count days from it.
    static const qint64 value = QDate(1900, 1, 1).toJulianDay();
    return value;
}

constexpr qint64 MSECS_PER_SEC = TimePoint::MILISECS_PER_SEC;
constexpr qint64 NSECS_PER_MSEC = TimePoint::NSECS_PER_SEC / MSECS_PER_SEC;
constexpr qint64 UNIX_EPOCH_MSECS = TimePoint::SECONDS_BEFORE_UNIX_EPOCH * MSECS_PER_SEC;

// A count of milliseconds split toward zero, its seconds moved by offsetSecs.
TimePoint fromMsecs(qint64 msecs, qint64 offsetSecs)
{
    // -1500 ms with no offset gives -1 s and -500000000 ns: the nanosecond part takes the sign of
    // the input.
    return TimePoint(msecs / MSECS_PER_SEC + offsetSecs, (msecs % MSECS_PER_SEC) * NSECS_PER_MSEC);
}

qint64 nsec_gps_epoch_from_1900()
{
    static const qint64 value = 2524953600LL * TimePoint::NSECS_PER_SEC;
    return value;
}

} // namespace

// ---- NtpTimeStamp ----

NtpTimeStamp::NtpTimeStamp()
    : m_integer(0)
    , m_fractional(0)
{
}

// Both fields are kept in big-endian byte order and converted back by the accessors. For 500000000
// ns the fraction is (5e8 * 2^32 + 5e8) / 1e9 = 2^31 + 0.5, stored as 0x80000000.
NtpTimeStamp::NtpTimeStamp(quint32 secsFrom1900, quint32 nsecs)
    : m_integer(qToBigEndian(secsFrom1900))
    // Nearest unit of 2^-32 s, halves up.
    , m_fractional(
          qToBigEndian(static_cast<quint32>(((static_cast<quint64>(nsecs) << 32) + NSECS_PER_SEC / 2) / NSECS_PER_SEC)))
{
}

bool NtpTimeStamp::operator==(const NtpTimeStamp &other) const
{
    return internal::sameOrMembersEqual(*this, other, &NtpTimeStamp::m_integer, &NtpTimeStamp::m_fractional);
}

bool NtpTimeStamp::operator!=(const NtpTimeStamp &other) const
{
    return !(*this == other);
}

quint32 NtpTimeStamp::toSecsSince1900() const
{
    return qFromBigEndian(m_integer);
}

quint32 NtpTimeStamp::toNsecsInSec() const
{
    // The addend of half a nanosecond reads every value the constructor stores back unchanged.
    const quint64 fraction = qFromBigEndian(m_fractional);
    // 0x80000000 gives (2^31 * 1e9 + 5e8) >> 32 = 500000000.
    return static_cast<quint32>((fraction * NSECS_PER_SEC + NSECS_PER_SEC / 2) >> 32);
}

QString NtpTimeStamp::toString(qint32 epoch) const
{
    // The era becomes the upper 32 bits of the seconds: era 1 with 0 seconds is 2^32 seconds after
    // 1900.
    return TimePoint(static_cast<qint64>(epoch) * (Q_INT64_C(1) << 32) + toSecsSince1900(), toNsecsInSec()).toString();
}

// ---- TimePoint ----

TimePoint::TimePoint()
    : sec_since_1900(invalid_sec_since_1900)
    , nsec(0)
{
}

TimePoint::TimePoint(qint64 seconds, qint64 nanoseconds)
    : sec_since_1900(seconds)
    , nsec(nanoseconds)
{
}

bool TimePoint::operator==(const TimePoint &other) const
{
    return internal::sameOrMembersEqual(*this, other, &TimePoint::nsec, &TimePoint::sec_since_1900);
}

bool TimePoint::operator!=(const TimePoint &other) const
{
    return !(*this == other);
}

bool TimePoint::isSameSecond(const TimePoint &other) const
{
    // The nanoseconds are ignored, so 12.1 s and 12.9 s are the same second.
    return sec_since_1900 == other.sec_since_1900;
}

bool TimePoint::isValid() const
{
    return sec_since_1900 != invalid_sec_since_1900;
}

qint32 TimePoint::epoch() const
{
    // An arithmetic shift, so instants before 1900 fall in negative eras: -1 s is in era -1.
    return static_cast<qint32>(sec_since_1900 >> 32);
}

void TimePoint::setEpoch(qint32 epoch)
{
    // Through unsigned values: shifting a negative era left is undefined.
    const quint64 high = static_cast<quint64>(static_cast<qint64>(epoch)) << 32;
    // Only the era changes: 5 seconds moved to era -1 become -2^32 + 5.
    const quint64 low = static_cast<quint64>(sec_since_1900) & 0xFFFFFFFFu;
    sec_since_1900 = static_cast<qint64>(high | low);
}

TimePoint TimePoint::fromNtpTimeStamp(const NtpTimeStamp &timestamp)
{
    // The era is always 0, so the result lies between 1900 and 2^32 seconds later.
    return TimePoint(timestamp.toSecsSince1900(), timestamp.toNsecsInSec());
}

TimePoint TimePoint::fromNtpTimeStamp(const NtpTimeStamp &timestamp, const TimePoint &prev)
{
    // Picks the era that puts the result within about 2^31 seconds of prev. With prev at
    // 0xFFFFFFF0 in era 0 and timestamp seconds 0x10, the same era gives a difference below -2^31,
    // so the result moves to era 1, 32 seconds after prev.
    TimePoint result = fromNtpTimeStamp(timestamp);
    const qint32 era = prev.epoch();
    result.setEpoch(era);
    // Same era, so the difference stays within 2^32 seconds.
    const qint64 diff = result.sec_since_1900 - prev.sec_since_1900;
    // Eras wrap at their own limits rather than overflow.
    if (diff > 0x7FFFFFFF)
        result.setEpoch(static_cast<qint32>(static_cast<quint32>(era) - 1u));
    else if (diff < -Q_INT64_C(0x80000000))
        result.setEpoch(static_cast<qint32>(static_cast<quint32>(era) + 1u));
    return result;
}

NtpTimeStamp TimePoint::toNtpTimeStamp(qint32 *epoch) const
{
    if (epoch)
        *epoch = this->epoch();
    // Keeps only the low 32 bits of the seconds; the era goes to *epoch when a pointer is given.
    return NtpTimeStamp(static_cast<quint32>(sec_since_1900 & 0xFFFFFFFF), static_cast<quint32>(nsec));
}

TimePoint TimePoint::fromQDateTime(const QDateTime &value)
{
    if (!value.isValid()) {
        qDebug() << "value is invalid";
        return TimePoint();
    }
    // Split the milliseconds themselves: scaling them to nanoseconds first would overflow
    // for dates far from 1900 and gives the same parts otherwise.
    const qint64 unixMsecs = value.toMSecsSinceEpoch();
    qint64 msecs = 0;
    if (!__builtin_add_overflow(unixMsecs, UNIX_EPOCH_MSECS, &msecs))
        return fromMsecs(msecs, 0);
    // The count since 1900 outgrows 64 bits near the top of the toolkit's range; both
    // counts are positive there, so the count since 1970 splits the same way.
    return fromMsecs(unixMsecs, SECONDS_BEFORE_UNIX_EPOCH);
}

QDateTime TimePoint::toQDateTime() const
{
    if (!isValid())
        return QDateTime();
    // The toolkit's milliseconds end about 292 million years either side of 1970; beyond
    // them there is no date-time to give rather than a wrapped one.
    qint64 msecs = 0;
    if (__builtin_sub_overflow(sec_since_1900, qint64(SECONDS_BEFORE_UNIX_EPOCH), &msecs)
        || __builtin_mul_overflow(msecs, MSECS_PER_SEC, &msecs)
        || __builtin_add_overflow(msecs, nsec / NSECS_PER_MSEC, &msecs))
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

TimePoint TimePoint::currentTime()
{
    return fromChronoSystemClockTimePoint(std::chrono::system_clock::now());
}

std::chrono::nanoseconds TimePoint::precision()
{
    // Static, so the result is the largest step seen in any call so far and never shrinks. Each of
    // the 16 rounds spins until the clock moves, then keeps that step if it is the largest.
    static std::chrono::nanoseconds result(0);

    TimePoint t1 = currentTime();
    for (int i = 0; i < 16; ++i) {
        TimePoint t2;
        std::chrono::nanoseconds step(0);
        do {
            t2 = currentTime();
            step = t2 - t1;
        } while (step.count() == 0);
        if (step > result)
            result = step;
        t1 = t2;
    }
    qDebug() << "System's precision is " << result.count() << " nanoseconds";
    return result;
}

qint64 TimePoint::toSecondsSinceUnixEpoch() const
{
    // Whole seconds only; the nanoseconds are dropped.
    return sec_since_1900 - SECONDS_BEFORE_UNIX_EPOCH;
}

TimePoint TimePoint::fromSecondsSinceUnixEpoch(qint64 sec_since_1970)
{
    return TimePoint(sec_since_1970 + SECONDS_BEFORE_UNIX_EPOCH, 0);
}

qint64 TimePoint::toNsecsSince1900() const
{
    // The product fits qint64 only within about 292 years of 1900.
    return sec_since_1900 * NSECS_PER_SEC + nsec;
}

TimePoint TimePoint::fromNsecsSince1900(qint64 nsec)
{
    // Split toward zero, so a negative count gives a negative nanosecond part, as in fromMsecs.
    return TimePoint(nsec / NSECS_PER_SEC, nsec % NSECS_PER_SEC);
}

std::chrono::system_clock::time_point TimePoint::toChronoSystemClockTimePoint() const
{
    const std::chrono::nanoseconds sinceUnixEpoch(toSecondsSinceUnixEpoch() * NSECS_PER_SEC + nsec);
    // duration_cast truncates toward zero when system_clock ticks more coarsely than a nanosecond.
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceUnixEpoch));
}

TimePoint TimePoint::fromChronoSystemClockTimePoint(const std::chrono::system_clock::time_point &time)
{
    const qint64 ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    return TimePoint(ns / NSECS_PER_SEC + SECONDS_BEFORE_UNIX_EPOCH, ns % NSECS_PER_SEC);
}

TimePoint TimePoint::fromGpsTime(int gps_week_number, double msecs_in_week, TimePoint system_time)
{
    if (!std::isfinite(msecs_in_week)) {
        qDebug() << "Number of milliseconds from the begging of week "
                 << "[" << msecs_in_week << "] "
                 << "is not a finite number.";
        return TimePoint();
    }
    if (msecs_in_week < 0) {
        qDebug() << "Negative number of milliseconds "
                 << "from the begging of week "
                 << "[" << msecs_in_week << "] "
                 << "has been received";
        return TimePoint();
    }
    if (msecs_in_week >= MSECS_PER_WEEK) {
        qDebug() << "Number of milliseconds from the begging of week "
                 << "[" << msecs_in_week << "], "
                 << "what is more then a week can contain "
                 << "[" << static_cast<double>(MSECS_PER_WEEK) << "] "
                 << "has been received.";
        return TimePoint();
    }
    if (gps_week_number < 0) {
        qDebug() << "Negative week number [" << gps_week_number << "] "
                 << "has been received.";
        return TimePoint();
    }

    // Only the low ten bits of the week count, because the GPS week number wraps at 1024: week
    // 2100 counts as 52, and the cycle is then chosen from system_time below. Milliseconds become
    // nanoseconds by truncation.
    const qint64 total = nsec_gps_epoch_from_1900() + (gps_week_number & 0x3FF) * NSECS_PER_WEEK
                         + static_cast<qint64>(msecs_in_week * 1000000.0);
    const qint64 firstCycle = total / NSECS_PER_SEC;
    const qint64 nanoseconds = total % NSECS_PER_SEC;

    // The nearest cycle of a reference at the ends of the seconds' range (the invalid
    // instant among them) does not fit the seconds.
    qint64 diff = 0;
    qint64 rounded = 0;
    qint64 seconds = 0;
    bool overflow = __builtin_sub_overflow(system_time.sec_since_1900, firstCycle, &diff)
                    || __builtin_add_overflow(diff, diff >= 0 ? HALF_GPS_CYCLE : -HALF_GPS_CYCLE, &rounded);
    if (!overflow) {
        // Division truncates toward zero, and the half cycle added in the direction of diff turns
        // this into rounding to the nearest cycle. A diff of 2.2 cycles becomes 2.7 and gives 2; a
        // diff of 2.6 becomes 3.1 and gives 3.
        const qint64 cycles = rounded / SECS_PER_GPS_CYCLE;
        overflow = __builtin_add_overflow(firstCycle, cycles * SECS_PER_GPS_CYCLE, &seconds);
    }
    if (overflow) {
        qDebug() << "System time [" << system_time.sec_since_1900 << "] "
                 << "is out of range.";
        return TimePoint();
    }
    return TimePoint(seconds, nanoseconds);
}

std::chrono::nanoseconds TimePoint::operator-(const TimePoint &other) const
{
    if (this == &other)
        return std::chrono::nanoseconds(0);
    // Exact only while both instants lie within about 292 years of 1900, where nanoseconds since
    // 1900 fit qint64.
    return std::chrono::nanoseconds((sec_since_1900 * NSECS_PER_SEC + nsec)
                                    - (other.sec_since_1900 * NSECS_PER_SEC + other.nsec));
}

TimePoint TimePoint::operator+(const std::chrono::nanoseconds &duration) const
{
    // Passes through system_clock, so nanoseconds finer than its tick are truncated.
    return fromChronoSystemClockTimePoint(toChronoSystemClockTimePoint()
                                          + std::chrono::duration_cast<std::chrono::system_clock::duration>(duration));
}

TimePoint TimePoint::operator-(const std::chrono::nanoseconds &duration) const
{
    return *this + (-duration);
}

TimePoint &TimePoint::operator+=(const std::chrono::nanoseconds &duration)
{
    *this = *this + duration;
    return *this;
}

TimePoint &TimePoint::operator-=(const std::chrono::nanoseconds &duration)
{
    return *this += -duration;
}

QString TimePoint::toString() const
{
    if (!isValid())
        return QString();

    // Floored division keeps the time of day within the day before 1900 as well.
    qint64 days = sec_since_1900 / SECS_PER_DAY;
    // E.g. -1 s gives days -1 and 86399 seconds of the day, 1899-12-31 23:59:59.
    qint64 secsOfDay = sec_since_1900 % SECS_PER_DAY;
    if (secsOfDay < 0) {
        --days;
        secsOfDay += SECS_PER_DAY;
    }
    const QDate date = QDate::fromJulianDay(julianDate1900() + days);
    const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(secsOfDay * MILISECS_PER_SEC));
    const QLocale c = QLocale::c();

    // The year is printed without padding, so negative and five-digit years come out whole. Month,
    // day and time use the C locale, so their digits do not depend on the host's locale. The
    // nanoseconds are padded to nine digits, the form fromString expects.
    return QString::number(date.year()) + c.toString(date, QStringLiteral("-MM-dd")) + QLatin1Char(' ')
           + c.toString(time, QStringLiteral("hh:mm:ss")) + QLatin1Char('.')
           + QString::number(nsec).rightJustified(9, QLatin1Char('0'));
}

TimePoint TimePoint::fromString(const QString &text)
{
    // Built once and returned for every rejected text.
    static const TimePoint invalidTimePoint;

    QRegExp pattern(QStringLiteral("^(-?\\d+)-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2})\\.(\\d{9})$"));
    if (!pattern.exactMatch(text))
        return invalidTimePoint;

    int fields[7];
    for (int i = 0; i < 7; ++i) {
        bool ok = false;
        fields[i] = pattern.cap(i + 1).toInt(&ok, 10);
        if (!ok)
            return invalidTimePoint;
    }

    // QDate has no year 0, so a year field of 0 is rejected here.
    const QDate date(fields[0], fields[1], fields[2]);
    if (!date.isValid())
        return invalidTimePoint;
    // Qt would take an impossible time of day as midnight; reject it instead.
    const QTime time(fields[3], fields[4], fields[5]);
    if (!time.isValid())
        return invalidTimePoint;

    // Counted from the Julian day, not through the toolkit's milliseconds since 1970: those
    // wrap for years beyond about 292 million, while the seconds hold every valid date.
    return TimePoint((date.toJulianDay() - julianDate1900()) * SECS_PER_DAY
                         + time.msecsSinceStartOfDay() / MILISECS_PER_SEC,
                     fields[6]);
}

} // namespace orvel

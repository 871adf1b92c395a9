/*
 * Formats durations, time zone offsets and shifted time values, and averages nanosecond samples
 * after trimming the outer quarters. The helpers at the top give unit sizes, an absolute value and
 * a subtraction that clamps on overflow instead of wrapping. getAverageOffsetDelta builds its
 * differences with that subtraction and averages them through getFilteredAverageValue.
 */
#include "utils.h"

#include <QStringList>
#include <QSysInfo>

#include <algorithm>
#include <cstddef>
#include <limits>

namespace orvel {

namespace {

constexpr qint64 NSECS_PER_USEC = 1000;
constexpr qint64 NSECS_PER_MSEC = 1000 * NSECS_PER_USEC;
constexpr qint64 NSECS_PER_SEC = 1000 * NSECS_PER_MSEC;
constexpr qint64 NSECS_PER_MIN = 60 * NSECS_PER_SEC;
constexpr qint64 NSECS_PER_HOUR = 60 * NSECS_PER_MIN;
constexpr qint64 USECS_PER_SEC = 1000000;

// What offsetISO8601ToSec returns for text it cannot read.
constexpr qint32 wrongAnswer = std::numeric_limits<qint32>::max();

constexpr qint64 LARGEST_COUNT = std::numeric_limits<qint64>::max();
constexpr qint64 SMALLEST_COUNT = std::numeric_limits<qint64>::min();

qint64 absolute(qint64 value)
{
    return value < 0 ? -value : value;
}

// A difference beyond the count's range takes the limit on its side.
std::chrono::nanoseconds saturatedDifference(std::chrono::nanoseconds left, std::chrono::nanoseconds right)
{
    qint64 difference = 0;
    // The builtin returns true on overflow; the largest count minus -1, for example, gives the
    // largest count.
    if (__builtin_sub_overflow(left.count(), right.count(), &difference))
        difference = left > right ? LARGEST_COUNT : SMALLEST_COUNT;
    return std::chrono::nanoseconds(difference);
}

} // namespace

QString durationToString(const std::chrono::nanoseconds &duration)
{
    // Every part keeps the sign of the whole; only the leading character shows it.
    qint64 rest = duration.count();
    // Integer division truncates toward zero, so every part keeps the sign: minus 1 h 2 min 3 s
    // gives -1, -2, -3 and zeros, printed "-01:02:03.000ms000us000ns".
    const qint64 hours = rest / NSECS_PER_HOUR;
    rest -= hours * NSECS_PER_HOUR;
    const qint64 minutes = rest / NSECS_PER_MIN;
    rest -= minutes * NSECS_PER_MIN;
    const qint64 seconds = rest / NSECS_PER_SEC;
    rest -= seconds * NSECS_PER_SEC;
    const qint64 msecs = rest / NSECS_PER_MSEC;
    rest -= msecs * NSECS_PER_MSEC;
    const qint64 usecs = rest / NSECS_PER_USEC;
    const qint64 nsecs = rest - usecs * NSECS_PER_USEC;

    // Hours past 99 just print with more digits.
    return QString::asprintf("%c%02lld:%02lld:%02lld.%03lldms%03lldus%03lldns", duration.count() < 0 ? '-' : '+',
                             absolute(hours), absolute(minutes), absolute(seconds), absolute(msecs), absolute(usecs),
                             absolute(nsecs));
}

QString envInfoString()
{
    return QStringList{QSysInfo::productType(), QSysInfo::productVersion(), QSysInfo::kernelType(),
                       QSysInfo::kernelVersion(), QSysInfo::currentCpuArchitecture()}
        .join(QLatin1Char(' '));
}

timeval calculateTime(const timeval &origin, const std::chrono::nanoseconds &offset)
{
    // Origin 10 s 500000 us with offset -1 s gives 9.5e9 ns, so 9 s 500000 us; origin zero with
    // offset -1.5 s gives -1 s and -500000 us.
    const qint64 total = (static_cast<qint64>(origin.tv_sec) * USECS_PER_SEC + origin.tv_usec) * NSECS_PER_USEC
                         + offset.count();
    timeval result;
    result.tv_sec = total / NSECS_PER_SEC;
    // Not normalised: a negative total gives a negative microseconds part.
    result.tv_usec = (total - static_cast<qint64>(result.tv_sec) * NSECS_PER_SEC) / NSECS_PER_USEC;
    return result;
}

QString offsetSecToISO8601(qint32 secs)
{
    // 64-bit, so that the smallest qint32 has an absolute value.
    const qint64 minutes = absolute(secs) / 60;
    const qint64 hours = minutes / 60;
    // That is 360000 seconds and more, in either direction.
    if (hours > 99)
        return QString();
    return QString::asprintf("%c%02lld:%02lld", secs >= 0 ? '+' : '-', hours, minutes % 60);
}

qint32 offsetISO8601ToSec(const QString &value)
{
    // Only the exact form "+hh:mm" or "-hh:mm", six characters long, is read.
    if (value.size() != 6 || value.at(3) != QLatin1Char(':'))
        return wrongAnswer;

    int sign = 0;
    if (value.at(0) == QLatin1Char('+'))
        sign = 1;
    else if (value.at(0) == QLatin1Char('-'))
        sign = -1;
    else
        return wrongAnswer;

    bool hoursOk = false;
    bool minutesOk = false;
    const int hours = value.midRef(1, 2).toInt(&hoursOk, 10);
    const int minutes = value.midRef(4, 2).toInt(&minutesOk, 10);
    if (!hoursOk || !minutesOk)
        return wrongAnswer;
    // "-01:30" gives -5400, the reverse of offsetSecToISO8601.
    return sign * (hours * 60 + minutes) * 60;
}

std::chrono::nanoseconds absChrono(const std::chrono::nanoseconds &value)
{
    // Saturated, so the smallest count comes back as the largest rather than itself.
    return value.count() < 0 ? saturatedDifference(std::chrono::nanoseconds(0), value) : value;
}

std::chrono::nanoseconds getFilteredAverageValue(const std::vector<std::chrono::nanoseconds> &input_list)
{
    if (input_list.empty())
        return std::chrono::nanoseconds(0);

    std::vector<std::chrono::nanoseconds> sorted = input_list;
    std::sort(sorted.begin(), sorted.end());

    // The outer quarters at both ends are left out.
    const auto list_quarter = static_cast<std::ptrdiff_t>(sorted.size() / 4);
    const auto first = sorted.cbegin() + list_quarter;
    const auto last = sorted.cend() - list_quarter;
    // Summed exactly in 128 bits: a double loses the low digits of large counts and a
    // 64-bit sum overflows, while the truncated mean of counts is a count again.
    __int128 sum = 0;
    for (auto it = first; it != last; ++it)
        sum += it->count();
    // Truncates toward zero: the values 3 and 6 average to 4.
    return std::chrono::nanoseconds(static_cast<qint64>(sum / (last - first)));
}

std::chrono::nanoseconds getAverageOffsetDelta(const std::vector<std::chrono::nanoseconds> &offset_list)
{
    std::vector<std::chrono::nanoseconds> deltas;
    // Offsets 10, 13, 19 give differences 3 and 6; fewer than two offsets leave the list empty and
    // the result 0.
    for (std::size_t i = 1; i < offset_list.size(); ++i)
        deltas.push_back(saturatedDifference(offset_list[i], offset_list[i - 1]));
    return getFilteredAverageValue(deltas);
}

} // namespace orvel

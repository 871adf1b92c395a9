/*
 * Qt Test suite for orvel::TimePoint, a signed count of seconds since 1900 with a separate
 * nanosecond part, and for NtpTimeStamp, its 8-byte form of a 32-bit seconds word and a 32-bit
 * binary fraction. Each data-driven check pairs a _data slot that fills rows with a slot that
 * fetches and checks them. The helpers in the anonymous namespace turn stamps to and from raw
 * bytes and parse fixed texts. The tests cover text formatting and parsing, NTP eras, Unix, chrono
 * and QDateTime conversions, arithmetic with durations, GPS week decoding and the reported clock
 * precision. Several checks also require exact debug messages through QTest::ignoreMessage, so
 * changing the logged wording breaks them.
 */
#include "TimePoint.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

using orvel::NtpTimeStamp;
using orvel::TimePoint;
using namespace std::chrono_literals;

// Registers TimePoint with the meta-type system so it can be a QTest data column type and be read
// back with QFETCH.
Q_DECLARE_METATYPE(TimePoint)

namespace {

// Seconds from the NTP prime epoch 1900-01-01 to the Unix epoch 1970-01-01: 70 years with 17 leap
// days is 25567 days, and 25567 × 86400 = 2208988800.
constexpr qint64 UNIX_EPOCH = 2208988800;
// Length of one NTP era in seconds, 2^32, the span a 32-bit seconds word counts before it wraps;
// era 1 begins at 2036-02-07 06:28:16.
constexpr qint64 ERA = Q_INT64_C(1) << 32;

// Copies the stamp's object representation byte for byte, so stampWords checks the in-memory
// layout, byte order included, and not just the accessors.
QByteArray bytesOf(const NtpTimeStamp &stamp)
{
    return QByteArray(reinterpret_cast<const char *>(&stamp), sizeof stamp);
}

// Inverse of bytesOf; memcpy reads sizeof(NtpTimeStamp) bytes, so the array must hold at least
// that many.
NtpTimeStamp stampOf(const QByteArray &bytes)
{
    NtpTimeStamp stamp;
    std::memcpy(&stamp, bytes.constData(), sizeof stamp);
    return stamp;
}

// Parses a literal that the tests know to be well formed; the Q_ASSERT catches a typo only in
// builds where assertions are enabled.
TimePoint at(const char *text)
{
    const TimePoint value = TimePoint::fromString(QString::fromLatin1(text));
    Q_ASSERT(value.isValid());
    return value;
}

} // namespace

namespace QTest {
// QCOMPARE uses this to print both operands on failure; the raw fields appear beside the text so
// that unnormalised values stay visible. QTest releases the returned buffer with delete[], hence
// qstrdup.
template<>
char *toString(const TimePoint &value)
{
    return qstrdup(QStringLiteral("(%1, %2) %3")
                       .arg(value.sec_since_1900)
                       .arg(value.nsec)
                       .arg(value.toString())
                       .toUtf8()
                       .constData());
}
} // namespace QTest

// QTest runs each private slot in declaration order, and a slot named X_data supplies the rows for
// slot X.
class tst_TimePoint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void invalidInstant();
    void equality();
    void textForm_data();
    void textForm();
    void textRoundTrip();
    void textBefore1900();
    void textOfOddFields();
    void parserRejects_data();
    void parserRejects();

    void stampWords_data();
    void stampWords();
    void stampFractionsFromElsewhere_data();
    void stampFractionsFromElsewhere();
    void everyStoredNanosecondReadsBack();
    void stampText();

    void eras();
    void eraFromPrevious_data();
    void eraFromPrevious();
    void eraWrapsAtItsLimits();

    void unixAndNanosecondCounts();
    void systemClock();
    void durations();

    void dateTime();
    void dateTimeAtTheLimits_data();
    void dateTimeAtTheLimits();
    void noDateTimeBeyondTheLimits_data();
    void noDateTimeBeyondTheLimits();
    void invalidDateTime();

    void gpsTime_data();
    void gpsTime();
    void gpsTimeRejects_data();
    void gpsTimeRejects();

    void precision();
};

// A default TimePoint is the invalid marker: seconds at the qint64 minimum and zero nanoseconds,
// giving empty text and a null QDateTime.
void tst_TimePoint::invalidInstant()
{
    const TimePoint invalid;
    QVERIFY(!invalid.isValid());
    QCOMPARE(invalid.sec_since_1900, std::numeric_limits<qint64>::min());
    QCOMPARE(invalid.nsec, Q_INT64_C(0));
    QVERIFY(invalid.toString().isEmpty());
    QVERIFY(invalid.toQDateTime().isNull());
    // Validity looks at the seconds only.
    QVERIFY(!TimePoint(std::numeric_limits<qint64>::min(), 5).isValid());
    // Zero seconds is 1900-01-01 00:00:00 and is valid, which is why the marker cannot be zero.
    QVERIFY(TimePoint(0, 0).isValid());
}

void tst_TimePoint::equality()
{
    const TimePoint value(100, 5);
    QVERIFY(value == value);
    QVERIFY(value == TimePoint(100, 5));
    QVERIFY(value != TimePoint(100, 6));
    QVERIFY(value != TimePoint(101, 5));
    // isSameSecond compares the seconds field only, so 100 s with 5 ns matches 100 s with
    // 999999999 ns.
    QVERIFY(value.isSameSecond(TimePoint(100, 999999999)));
    QVERIFY(!value.isSameSecond(TimePoint(101, 5)));
}

void tst_TimePoint::textForm_data()
{
    // Each row pairs raw fields with their exact text, and textForm checks both directions.
    QTest::addColumn<qint64>("sec");
    QTest::addColumn<qint64>("nsec");
    QTest::addColumn<QString>("text");

    QTest::newRow("NTP prime epoch") << Q_INT64_C(0) << Q_INT64_C(0) << "1900-01-01 00:00:00.000000000";
    QTest::newRow("Unix epoch") << UNIX_EPOCH << Q_INT64_C(0) << "1970-01-01 00:00:00.000000000";
    // 3913056000 − UNIX_EPOCH = 1704067200, the Unix time of 2024-01-01.
    QTest::newRow("2024") << Q_INT64_C(3913056000) << Q_INT64_C(0) << "2024-01-01 00:00:00.000000000";
    QTest::newRow("one nanosecond") << Q_INT64_C(3913056000) << Q_INT64_C(1) << "2024-01-01 00:00:00.000000001";
    QTest::newRow("last nanosecond of a day")
        << Q_INT64_C(3913056000) - 1 << Q_INT64_C(999999999) << "2023-12-31 23:59:59.999999999";
    // 3918153600 is 2024-02-29 midnight (59 days of 86400 s after 2024-01-01), and 45296 s is 12 h
    // 34 min 56 s.
    QTest::newRow("leap day") << Q_INT64_C(3918153600) + 45296 << Q_INT64_C(500000000)
                              << "2024-02-29 12:34:56.500000000";
    QTest::newRow("era 1 begins") << ERA << Q_INT64_C(0) << "2036-02-07 06:28:16.000000000";
    // Years are not held to four digits; 253402300800 is the Unix time of 10000-01-01.
    QTest::newRow("year 10000") << Q_INT64_C(253402300800) + UNIX_EPOCH << Q_INT64_C(0)
                                << "10000-01-01 00:00:00.000000000";
    // Beyond the toolkit's milliseconds since 1970, which wrap, but within its dates.
    QTest::newRow("year 300000000") << Q_INT64_C(9467025641769600) << Q_INT64_C(0)
                                    << "300000000-01-01 00:00:00.000000000";
    // The year range is that of a 32-bit signed int, so the parser must accept a year of any digit
    // count up to 2147483647.
    QTest::newRow("largest year") << Q_INT64_C(67767978442521599) << Q_INT64_C(999999999)
                                  << "2147483647-12-31 23:59:59.999999999";
    // Negative years print with a leading minus sign and parse back the same way.
    QTest::newRow("smallest year") << Q_INT64_C(-67768098327360000) << Q_INT64_C(0)
                                   << "-2147483648-01-01 00:00:00.000000000";
}

void tst_TimePoint::textForm()
{
    QFETCH(qint64, sec);
    QFETCH(qint64, nsec);
    QFETCH(QString, text);

    QCOMPARE(TimePoint(sec, nsec).toString(), text);
    QCOMPARE(TimePoint::fromString(text), TimePoint(sec, nsec));
}

void tst_TimePoint::textRoundTrip()
{
    // The step 7777777777/97 = 80183276 s is not a multiple of 86400, so successive values fall at
    // varied times of day. About 250 steps up to 2e10 s run through era 0 into era 4.
    const qint64 nsecs[] = {0, 1, 123456789, 999999999};
    for (qint64 sec = 0; sec < Q_INT64_C(20000000000); sec += Q_INT64_C(7777777777) / 97) {
        for (qint64 nsec : nsecs) {
            const TimePoint value(sec, nsec);
            QCOMPARE(TimePoint::fromString(value.toString()), value);
        }
    }
}

void tst_TimePoint::textBefore1900()
{
    // Negative seconds count back from 1900, so −1 is the last second of 1899.
    QCOMPARE(TimePoint(-1, 0).toString(), QStringLiteral("1899-12-31 23:59:59.000000000"));
    QCOMPARE(TimePoint(-86400, 0).toString(), QStringLiteral("1899-12-31 00:00:00.000000000"));
    // A negative year in the text gives negative seconds, and the formatter writes the same text
    // back.
    const TimePoint ides = at("-44-03-15 12:00:00.000000000");
    QVERIFY(ides.sec_since_1900 < 0);
    QCOMPARE(ides.toString(), QStringLiteral("-44-03-15 12:00:00.000000000"));
}

// Values that no conversion produces must still give a text without fault.
void tst_TimePoint::textOfOddFields()
{
    // The nanosecond field prints as a nine-wide zero-filled number without range checks: −1 gives
    // "0000000-1" and 1234567890 gives ten digits.
    QCOMPARE(TimePoint(0, -1).toString(), QStringLiteral("1900-01-01 00:00:00.0000000-1"));
    QCOMPARE(TimePoint(0, 1234567890).toString(), QStringLiteral("1900-01-01 00:00:00.1234567890"));
    // At the extreme seconds only a non-empty text is required, whatever date it names.
    QVERIFY(!TimePoint(std::numeric_limits<qint64>::max(), 0).toString().isEmpty());
    QVERIFY(!TimePoint(std::numeric_limits<qint64>::min() + 1, 0).toString().isEmpty());
}

void tst_TimePoint::parserRejects_data()
{
    QTest::addColumn<QString>("text");

    // Together these rows require exactly nine fraction digits, two-digit month, day, hour, minute
    // and second, a single space before the time, nothing before or after, a real calendar date,
    // no year 0 and no second 60.
    QTest::newRow("empty") << "";
    QTest::newRow("eight fraction digits") << "2024-01-01 00:00:00.00000000";
    QTest::newRow("ten fraction digits") << "2024-01-01 00:00:00.0000000000";
    QTest::newRow("no fraction") << "2024-01-01 00:00:00";
    QTest::newRow("leading blank") << " 2024-01-01 00:00:00.000000000";
    QTest::newRow("trailing blank") << "2024-01-01 00:00:00.000000000 ";
    QTest::newRow("trailing newline") << "2024-01-01 00:00:00.000000000\n";
    QTest::newRow("ISO separator") << "2024-01-01T00:00:00.000000000";
    QTest::newRow("one-digit month") << "2024-1-01 00:00:00.000000000";
    QTest::newRow("month 13") << "2024-13-01 00:00:00.000000000";
    QTest::newRow("month 0") << "2024-00-01 00:00:00.000000000";
    QTest::newRow("2023-02-29") << "2023-02-29 00:00:00.000000000";
    QTest::newRow("year 0") << "0-01-01 00:00:00.000000000";
    QTest::newRow("year -0") << "-0-01-01 00:00:00.000000000";
    // A year that does not fit an int is rejected, not wrapped.
    QTest::newRow("year too long for int") << "99999999999-01-01 00:00:00.000000000";
    QTest::newRow("hour 24") << "2024-01-01 24:00:00.000000000";
    QTest::newRow("minute 60") << "2024-01-01 00:60:00.000000000";
    QTest::newRow("second 60") << "2023-12-31 23:59:60.000000000";
}

void tst_TimePoint::parserRejects()
{
    QFETCH(QString, text);
    QVERIFY(!TimePoint::fromString(text).isValid());
}

void tst_TimePoint::stampWords_data()
{
    // Each row holds the seconds word, the nanoseconds, and the 8 expected bytes: four big-endian
    // bytes of seconds followed by four of the binary fraction.
    QTest::addColumn<uint>("secs");
    QTest::addColumn<uint>("nsecs");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("one second") << 1u << 0u << QByteArray::fromHex("0000000100000000");
    // Half a second is a fraction of 2^31 = 0x80000000.
    QTest::newRow("half a second") << 0u << 500000000u << QByteArray::fromHex("0000000080000000");
    // One nanosecond is 2^32/1e9 ≈ 4.29 fraction units, stored as 4; 999999999 ns is stored as
    // 0xfffffffc.
    QTest::newRow("one nanosecond") << 0u << 1u << QByteArray::fromHex("0000000000000004");
    QTest::newRow("last nanosecond") << 0u << 999999999u << QByteArray::fromHex("00000000fffffffc");
    // 0x01020304 lands as bytes 01 02 03 04, most significant first, whatever the host byte order.
    QTest::newRow("byte order") << 0x01020304u << 0u << QByteArray::fromHex("0102030400000000");
    QTest::newRow("largest seconds") << 0xFFFFFFFFu << 250000000u << QByteArray::fromHex("ffffffff40000000");
}

// The stamp's memory image is the wire format.
void tst_TimePoint::stampWords()
{
    QFETCH(uint, secs);
    QFETCH(uint, nsecs);
    QFETCH(QByteArray, bytes);

    // The stamp must be exactly two 32-bit words with no padding for its memory image to go out as
    // it is.
    QCOMPARE(sizeof(NtpTimeStamp), size_t(8));
    const NtpTimeStamp stamp(secs, nsecs);
    QCOMPARE(bytesOf(stamp), bytes);
    QCOMPARE(stamp.toSecsSince1900(), secs);
    QCOMPARE(stamp.toNsecsInSec(), nsecs);
    QCOMPARE(stampOf(bytes), stamp);
}

void tst_TimePoint::stampFractionsFromElsewhere_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<uint>("nsecs");

    // Fractions sent by another peer need not be values this code produces. Fraction 3 must read
    // as 0 ns, fractions 4 and 7 as 1 ns, and 0xffffffff must stay under a full second at
    // 999999999.
    QTest::newRow("fraction 3") << QByteArray::fromHex("0000000000000003") << 0u;
    QTest::newRow("fraction 4") << QByteArray::fromHex("0000000000000004") << 1u;
    QTest::newRow("fraction 7") << QByteArray::fromHex("0000000000000007") << 1u;
    QTest::newRow("largest fraction") << QByteArray::fromHex("00000000ffffffff") << 999999999u;
}

void tst_TimePoint::stampFractionsFromElsewhere()
{
    QFETCH(QByteArray, bytes);
    QFETCH(uint, nsecs);
    QCOMPARE(stampOf(bytes).toNsecsInSec(), nsecs);
}

void tst_TimePoint::everyStoredNanosecondReadsBack()
{
    // A step of 9973 samples about 100000 values, walked from both ends, so that 0 and 999999999
    // are both covered. QFAIL stops at the first value whose fraction does not read back, and
    // names it.
    for (quint32 nsecs = 0; nsecs < 1000000000u; nsecs += 9973) {
        const quint32 last = 999999999u - nsecs;
        if (NtpTimeStamp(0, nsecs).toNsecsInSec() != nsecs)
            QFAIL(qPrintable(QString::number(nsecs)));
        if (NtpTimeStamp(0, last).toNsecsInSec() != last)
            QFAIL(qPrintable(QString::number(last)));
    }
}

void tst_TimePoint::stampText()
{
    const NtpTimeStamp stamp(0, 500000000);
    // toString takes the era that places the 32-bit seconds, so the same stamp in era 1 reads
    // exactly 2^32 s later.
    QCOMPARE(stamp.toString(0), QStringLiteral("1900-01-01 00:00:00.500000000"));
    QCOMPARE(stamp.toString(1), QStringLiteral("2036-02-07 06:28:16.500000000"));
    QCOMPARE(NtpTimeStamp(3913056000u, 0).toString(0), QStringLiteral("2024-01-01 00:00:00.000000000"));
}

void tst_TimePoint::eras()
{
    // (ERA, 7) is era 1 with a seconds word of 0.
    TimePoint value(ERA, 7);
    QCOMPARE(value.epoch(), 1);
    // era starts at −5 to show that toNtpTimeStamp overwrites it.
    qint32 era = -5;
    const NtpTimeStamp stamp = value.toNtpTimeStamp(&era);
    QCOMPARE(era, 1);
    QCOMPARE(stamp.toSecsSince1900(), 0u);
    QCOMPARE(stamp.toNsecsInSec(), 7u);
    // A null era pointer is accepted, and the stamp is the same.
    QCOMPARE(value.toNtpTimeStamp(nullptr), stamp);
    // Without a reference instant the stamp is placed in era 0.
    QCOMPARE(TimePoint::fromNtpTimeStamp(stamp), TimePoint(0, 7));

    // 0x123456789 is era 1 plus 0x23456789 s. setEpoch replaces the era and keeps that offset, for
    // negative eras as well.
    value = TimePoint(Q_INT64_C(0x123456789), 0);
    value.setEpoch(-2);
    QCOMPARE(value.epoch(), -2);
    QCOMPARE(value.sec_since_1900, -2 * ERA + 0x23456789);
    value.setEpoch(3);
    QCOMPARE(value.sec_since_1900, 3 * ERA + 0x23456789);
    // epoch() rounds toward minus infinity, so −1 s lies in era −1.
    QCOMPARE(TimePoint(-1, 0).epoch(), -1);
}

void tst_TimePoint::eraFromPrevious_data()
{
    // Each row holds a previous instant, the seconds word of a received stamp, and the full
    // seconds expected. The era is chosen so that the result lies nearest the previous instant.
    QTest::addColumn<TimePoint>("prev");
    QTest::addColumn<uint>("stampSecs");
    QTest::addColumn<qint64>("sec");

    const TimePoint beforeRollover = at("2036-02-07 06:28:00.000000000");
    // beforeRollover is 16 s before era 1. A word of 100 is then 116 s ahead in era 1, much closer
    // than reading it almost 2^32 s back in era 0.
    QTest::newRow("into era 1") << beforeRollover << 100u << ERA + 100;
    QTest::newRow("stays in era 0") << beforeRollover << 4294967200u << Q_INT64_C(4294967200);
    QTest::newRow("back into era 0") << TimePoint(ERA + 10, 0) << 4294967200u << Q_INT64_C(4294967200);
    QTest::newRow("stays in era 1") << TimePoint(ERA + 10, 0) << 100u << ERA + 100;
    QTest::newRow("from era -1 into era 0") << TimePoint(-10, 0) << 5u << Q_INT64_C(5);
    // This row and the next three fix the boundary. 0x7FFFFFFF ahead of 0 stays ahead, but exactly
    // 2^31 ahead is taken from the era before, giving −2^31 s. Exactly 2^31 behind stays, while
    // 2^31 + 1 behind moves to era 1, ending 0x7FFFFFFF ahead.
    QTest::newRow("half an era ahead") << TimePoint(0, 0) << 0x7FFFFFFFu << Q_INT64_C(0x7FFFFFFF);
    QTest::newRow("past half an era ahead") << TimePoint(0, 0) << 0x80000000u << Q_INT64_C(0x80000000) - ERA;
    QTest::newRow("half an era behind") << TimePoint(0x80000000, 0) << 0u << Q_INT64_C(0);
    QTest::newRow("past half an era behind") << TimePoint(0x80000001, 0) << 0u << ERA;
}

void tst_TimePoint::eraFromPrevious()
{
    QFETCH(TimePoint, prev);
    QFETCH(uint, stampSecs);
    QFETCH(qint64, sec);

    // The 250 ns part must come through unchanged, so only the era choice decides the seconds.
    QCOMPARE(TimePoint::fromNtpTimeStamp(NtpTimeStamp(stampSecs, 250), prev), TimePoint(sec, 250));
}

// The eras at the ends of the range wrap rather than overflow; such instants are meaningless
// but must not fault.
void tst_TimePoint::eraWrapsAtItsLimits()
{
    // lowest starts era INT32_MIN. A word of 0xF0000000 is nearest one era earlier, and the era
    // number wraps to INT32_MAX.
    const TimePoint lowest(std::numeric_limits<qint32>::min() * ERA, 0);
    const TimePoint fromLowest = TimePoint::fromNtpTimeStamp(NtpTimeStamp(0xF0000000u, 0), lowest);
    QCOMPARE(fromLowest.epoch(), std::numeric_limits<qint32>::max());

    // At the top end, one era later wraps to INT32_MIN.
    const TimePoint highest(std::numeric_limits<qint32>::max() * ERA + 0xF0000000u, 0);
    const TimePoint fromHighest = TimePoint::fromNtpTimeStamp(NtpTimeStamp(5, 0), highest);
    QCOMPARE(fromHighest.epoch(), std::numeric_limits<qint32>::min());

    // The result for an invalid reference is not checked; the call only has to return.
    TimePoint::fromNtpTimeStamp(NtpTimeStamp(0xF0000000u, 0), TimePoint());
}

void tst_TimePoint::unixAndNanosecondCounts()
{
    // The Unix-second conversions shift by UNIX_EPOCH. Going back drops the nanoseconds:
    // (UNIX_EPOCH + 5, 999) gives 5.
    const TimePoint unixEpoch = TimePoint::fromSecondsSinceUnixEpoch(0);
    QCOMPARE(unixEpoch, TimePoint(UNIX_EPOCH, 0));
    QCOMPARE(unixEpoch.toString(), QStringLiteral("1970-01-01 00:00:00.000000000"));
    QCOMPARE(unixEpoch.toSecondsSinceUnixEpoch(), Q_INT64_C(0));
    QCOMPARE(TimePoint::fromSecondsSinceUnixEpoch(-1), TimePoint(UNIX_EPOCH - 1, 0));
    QCOMPARE(TimePoint(UNIX_EPOCH + 5, 999).toSecondsSinceUnixEpoch(), Q_INT64_C(5));

    // The split divides toward zero, so the nanosecond part takes the sign of the whole:
    // −1500000000 gives (−1, −500000000), not (−2, 500000000).
    QCOMPARE(TimePoint::fromNsecsSince1900(Q_INT64_C(1500000000)), TimePoint(1, 500000000));
    QCOMPARE(TimePoint::fromNsecsSince1900(-1), TimePoint(0, -1));
    QCOMPARE(TimePoint::fromNsecsSince1900(Q_INT64_C(-1500000000)), TimePoint(-1, -500000000));
    QCOMPARE(TimePoint(1, 500000000).toNsecsSince1900(), Q_INT64_C(1500000000));
    QCOMPARE(TimePoint(-1, -500000000).toNsecsSince1900(), Q_INT64_C(-1500000000));
}

void tst_TimePoint::systemClock()
{
    using std::chrono::system_clock;
    // The same sign rule applies to chrono input: 1 ns before 1970 is (UNIX_EPOCH, −1).
    QCOMPARE(TimePoint::fromChronoSystemClockTimePoint(system_clock::time_point(-1ns)), TimePoint(UNIX_EPOCH, -1));
    QCOMPARE(TimePoint::fromChronoSystemClockTimePoint(system_clock::time_point(1500ms)),
             TimePoint(UNIX_EPOCH + 1, 500000000));
    QCOMPARE(TimePoint(UNIX_EPOCH + 1, 5).toChronoSystemClockTimePoint().time_since_epoch(),
             system_clock::duration(1000000005ns));
    // 1900 lies UNIX_EPOCH seconds before the system clock's epoch, so its duration is negative.
    QCOMPARE(TimePoint(0, 0).toChronoSystemClockTimePoint().time_since_epoch(),
             system_clock::duration(-UNIX_EPOCH * 1000000000ns));

    // Between two readings of an independent clock, however long the
    // machine takes between them; a millisecond either side for rounding.
    const qint64 qtBefore = QDateTime::currentMSecsSinceEpoch();
    // The QDateTime route keeps only milliseconds, hence the one-millisecond tolerance.
    const qint64 now = TimePoint::currentTime().toQDateTime().toMSecsSinceEpoch();
    const qint64 qtAfter = QDateTime::currentMSecsSinceEpoch();
    QVERIFY2(qtBefore - 1 <= now && now <= qtAfter + 1,
             qPrintable(QStringLiteral("%1 not within %2 to %3").arg(now).arg(qtBefore).arg(qtAfter)));
}

void tst_TimePoint::durations()
{
    // start is 2024-01-01 00:00:00.25.
    const TimePoint start(3913056000, 250000000);
    QCOMPARE(start - start, 0ns);
    // Subtracting two TimePoints yields a signed nanosecond duration.
    QCOMPARE((start + 1500ms) - start, 1500000000ns);
    QCOMPARE(start - (start + 1500ms), -1500000000ns);
    QCOMPARE(start + 1500ms, TimePoint(3913056001, 750000000));
    QCOMPARE(start - 500ms, TimePoint(3913055999, 750000000));
    // Adding 1 ns to the last nanosecond carries into the next second.
    QCOMPARE(TimePoint(3913056000, 999999999) + 1ns, TimePoint(3913056001, 0));
    QCOMPARE(TimePoint(3913056001, 0) - 1ns, TimePoint(3913056000, 999999999));
    // The results are normalised.
    QCOMPARE(TimePoint(3913056000, 2500000000) + 0ns, TimePoint(3913056002, 500000000));

    TimePoint moved = start;
    (moved += 2s) -= 500ms;
    QCOMPARE(moved, TimePoint(3913056001, 750000000));
    QCOMPARE(moved -= 1500ms, start);
}

void tst_TimePoint::dateTime()
{
    const QDateTime utc(QDate(2024, 1, 1), QTime(0, 0, 0, 123), Qt::UTC);
    // 123 ms becomes 123000000 ns.
    QCOMPARE(TimePoint::fromQDateTime(utc), TimePoint(3913056000, 123000000));
    // Whatever its Qt::TimeSpec, a date-time names one instant.
    const QDateTime plus3 = utc.toOffsetFromUtc(3 * 3600);
    QCOMPARE(TimePoint::fromQDateTime(plus3), TimePoint(3913056000, 123000000));
    QCOMPARE(TimePoint::fromQDateTime(utc.toLocalTime()), TimePoint(3913056000, 123000000));

    const QDateTime before1900(QDate(1899, 12, 31), QTime(23, 59, 59, 500), Qt::UTC);
    // Half a second before 1900 keeps the sign rule: (0, −500000000), not (−1, 500000000).
    QCOMPARE(TimePoint::fromQDateTime(before1900), TimePoint(0, -500000000));

    const QDateTime back = TimePoint(3913056000, 999999999).toQDateTime();
    // The result is in UTC and truncated to milliseconds: 999999999 ns becomes 999 ms.
    QCOMPARE(back.timeSpec(), Qt::UTC);
    QCOMPARE(back, QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0, 999), Qt::UTC));
    QCOMPARE(TimePoint(0, 0).toQDateTime(), QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC));
}

// The toolkit's date-times end where their milliseconds since 1970 outgrow 64 bits.
void tst_TimePoint::dateTimeAtTheLimits_data()
{
    QTest::addColumn<qint64>("msecs");
    QTest::addColumn<TimePoint>("instant");

    // 9223372036854775807 ms since 1970 is 9223372036854775 s and 807 ms; adding UNIX_EPOCH gives
    // 9223374245843575 s since 1900. At the low end, −…775 s and −808 ms gives −9223369827865975
    // with −808000000 ns.
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << TimePoint(Q_INT64_C(9223374245843575), 807000000);
    QTest::newRow("smallest") << std::numeric_limits<qint64>::min()
                              << TimePoint(Q_INT64_C(-9223369827865975), -808000000);
}

void tst_TimePoint::dateTimeAtTheLimits()
{
    QFETCH(qint64, msecs);
    QFETCH(TimePoint, instant);

    const QDateTime dateTime = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    QCOMPARE(TimePoint::fromQDateTime(dateTime), instant);
    // At each limit the conversion must hold in both directions.
    QCOMPARE(instant.toQDateTime(), dateTime);
}

void tst_TimePoint::noDateTimeBeyondTheLimits_data()
{
    QTest::addColumn<TimePoint>("instant");

    // One step past either limit must give a null date-time rather than wrapped milliseconds.
    QTest::newRow("a second past the largest") << TimePoint(Q_INT64_C(9223374245843576), 807000000);
    QTest::newRow("a millisecond past the largest") << TimePoint(Q_INT64_C(9223374245843575), 808000000);
    QTest::newRow("a millisecond before the smallest") << TimePoint(Q_INT64_C(-9223369827865975), -809000000);
    // Year 300000000 is still within the text range but beyond the milliseconds.
    QTest::newRow("year 300000000") << at("300000000-01-01 00:00:00.000000000");
    QTest::newRow("largest seconds") << TimePoint(std::numeric_limits<qint64>::max(), 0);
    QTest::newRow("smallest valid seconds") << TimePoint(std::numeric_limits<qint64>::min() + 1, 0);
}

void tst_TimePoint::noDateTimeBeyondTheLimits()
{
    QFETCH(TimePoint, instant);
    QVERIFY(instant.toQDateTime().isNull());
}

void tst_TimePoint::invalidDateTime()
{
    // ignoreMessage also fails the test if fromQDateTime does not emit this exact debug text.
    QTest::ignoreMessage(QtDebugMsg, "value is invalid");
    QVERIFY(!TimePoint::fromQDateTime(QDateTime()).isValid());
}

void tst_TimePoint::gpsTime_data()
{
    // Each row holds a GPS week, milliseconds into that week, a reference instant and the instant
    // expected. Weeks count modulo 1024, and the 1024-week cycle nearest the reference is used.
    QTest::addColumn<int>("week");
    QTest::addColumn<double>("msecs");
    QTest::addColumn<TimePoint>("reference");
    QTest::addColumn<TimePoint>("expected");

    const TimePoint rollover2019 = at("2019-04-07 00:00:00.000000000");
    // 2019-04-07 begins a 1024-week cycle, so week 0 there is the reference itself.
    QTest::newRow("week 0 after the 2019 rollover") << 0 << 0.0 << rollover2019 << rollover2019;
    QTest::newRow("last millisecond before it")
        << 1023 << 604799999.0 << rollover2019 << at("2019-04-06 23:59:59.999000000");
    // 2300 mod 1024 = 252. 252 weeks after 2019-04-07 is 2024-02-04, and 3600000 ms adds one hour.
    QTest::newRow("week 2300 taken as 252")
        << 2300 << 3600000.0 << at("2024-01-01 00:00:00.000000000") << at("2024-02-04 01:00:00.000000000");
    // From 2009-05-15, the cycle start 1999-08-22 is nearer than 2019-04-07.
    QTest::newRow("week 0 nearest to 2009")
        << 0 << 0.0 << at("2009-05-15 00:00:00.000000000") << at("1999-08-22 00:00:00.000000000");
    // 1989-10-29 is 512 weeks after 1980-01-06 and 512 weeks before 1999-08-22, so it is an exact
    // tie, and the tie goes to the later cycle.
    QTest::newRow("tie takes the later cycle")
        << 0 << 0.0 << at("1989-10-29 00:00:00.000000000") << at("1999-08-22 00:00:00.000000000");
    QTest::newRow("just before the tie") << 0 << 0.0 << at("1989-10-28 23:59:59.000000000")
                                         << at("1980-01-06 00:00:00.000000000");
    // Only whole seconds of the reference count: 999999999 ns into the second before the tie still
    // picks the earlier cycle.
    QTest::newRow("reference nanoseconds ignored")
        << 0 << 0.0 << TimePoint(at("1989-10-28 23:59:59.000000000").sec_since_1900, 999999999)
        << at("1980-01-06 00:00:00.000000000");
    // Cycles may start before 1980-01-06; 1960-05-22 is 1024 weeks earlier.
    QTest::newRow("cycle before the GPS epoch")
        << 0 << 0.0 << at("1970-01-01 00:00:00.000000000") << at("1960-05-22 00:00:00.000000000");
    // 1.5 ms becomes 1500000 ns; 0.0000019 ms is 1.9 ns and is truncated to 1.
    QTest::newRow("fraction of a millisecond") << 0 << 1.5 << rollover2019 << at("2019-04-07 00:00:00.001500000");
    QTest::newRow("sub-nanosecond truncated") << 0 << 0.0000019 << rollover2019 << at("2019-04-07 00:00:00.000000001");
}

void tst_TimePoint::gpsTime()
{
    QFETCH(int, week);
    QFETCH(double, msecs);
    QFETCH(TimePoint, reference);
    QFETCH(TimePoint, expected);

    QCOMPARE(TimePoint::fromGpsTime(week, msecs, reference), expected);
}

void tst_TimePoint::gpsTimeRejects_data()
{
    QTest::addColumn<int>("week");
    QTest::addColumn<double>("msecs");
    QTest::addColumn<TimePoint>("reference");
    QTest::addColumn<QString>("message");

    const TimePoint reference = at("2024-01-01 00:00:00.000000000");
    // Each rejected row must log its exact debug text and return an invalid instant. Accepted
    // input has milliseconds finite, at least 0 and under 604800000 (one week), a week of at least
    // 0, and a valid reference below the qint64 maximum.
    QTest::newRow("negative time of week")
        << 0 << -1.0 << reference
        << "Negative number of milliseconds  from the begging of week  [ -1 ]  has been received";
    QTest::newRow("a whole week")
        << 0 << 604800000.0 << reference
        << "Number of milliseconds from the begging of week  [ 6.048e+08 ],  what is more then a week "
           "can contain  [ 6.048e+08 ]  has been received.";
    QTest::newRow("negative week") << -1 << 0.0 << reference << "Negative week number [ -1 ]  has been received.";
    QTest::newRow("not a number")
        << 0 << std::nan("") << reference
        << "Number of milliseconds from the begging of week  [ nan ]  is not a finite number.";
    QTest::newRow("infinity") << 0 << std::numeric_limits<double>::infinity() << reference
                              << "Number of milliseconds from the begging of week  [ inf ]  is not a finite number.";
    QTest::newRow("minus infinity")
        << 0 << -std::numeric_limits<double>::infinity() << reference
        << "Number of milliseconds from the begging of week  [ -inf ]  is not a finite number.";
    QTest::newRow("invalid reference") << 0 << 0.0 << TimePoint()
                                       << "System time [ -9223372036854775808 ]  is out of range.";
    QTest::newRow("reference at the largest seconds") << 0 << 0.0 << TimePoint(std::numeric_limits<qint64>::max(), 0)
                                                      << "System time [ 9223372036854775807 ]  is out of range.";
}

void tst_TimePoint::gpsTimeRejects()
{
    QFETCH(int, week);
    QFETCH(double, msecs);
    QFETCH(TimePoint, reference);
    QFETCH(QString, message);

    QTest::ignoreMessage(QtDebugMsg, qPrintable(message));
    QVERIFY(!TimePoint::fromGpsTime(week, msecs, reference).isValid());
}

void tst_TimePoint::precision()
{
    // The logged text has two spaces on each side of the number; \d+ matches whatever step the
    // machine reports.
    const QRegularExpression message(QStringLiteral("^System's precision is  \\d+  nanoseconds$"));
    QTest::ignoreMessage(QtDebugMsg, message);
    // The first call must report a positive step.
    const std::chrono::nanoseconds first = TimePoint::precision();
    QVERIFY(first > 0ns);
    // Each call reports the largest step seen so far.
    QTest::ignoreMessage(QtDebugMsg, message);
    QVERIFY(TimePoint::precision() >= first);
}

// QTEST_APPLESS_MAIN runs the slots without creating a QCoreApplication.
QTEST_APPLESS_MAIN(tst_TimePoint)
#include "tst_timepoint.moc"

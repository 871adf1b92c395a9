/*
 * Data-driven Qt tests for the orvel time helpers: duration text, offset text in both directions,
 * timeval arithmetic, absolute value, and the trimmed averages of nanosecond samples. Each *_data
 * slot fills a table of named rows. QtTest then runs the slot of the same name once per row. That
 * slot fetches the row's columns by name and compares one helper call with the expected value.
 * Sample lists are written as QList<qint64> and turned into nanoseconds by toSamples before the
 * call.
 */
#include "utils.h"

#include <QtTest>

#include <limits>

using std::chrono::nanoseconds;

namespace {

// The two ends of the qint64 range, used by rows that expect the helpers to saturate or stay exact
// there rather than wrap.
constexpr qint64 LARGEST = std::numeric_limits<qint64>::max();
constexpr qint64 SMALLEST = std::numeric_limits<qint64>::min();

// Takes each value as a nanosecond count and keeps the order; an empty list gives an empty vector,
// which the "none" rows rely on.
std::vector<nanoseconds> toSamples(const QList<qint64> &values)
{
    std::vector<nanoseconds> samples;
    for (qint64 value : values)
        samples.emplace_back(value);
    return samples;
}

} // namespace

class TestFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void durationToString_data();
    void durationToString();
    void offsetSecToISO8601_data();
    void offsetSecToISO8601();
    void offsetISO8601ToSec_data();
    void offsetISO8601ToSec();
    void calculateTime_data();
    void calculateTime();
    void absChrono_data();
    void absChrono();
    void filteredAverage_data();
    void filteredAverage();
    void averageOffsetDelta_data();
    void averageOffsetDelta();
};

void TestFormat::durationToString_data()
{
    QTest::addColumn<qint64>("nsecs");
    QTest::addColumn<QString>("expected");

    // 3723004005006 ns splits as 3723 s = 01:02:03, then 004 ms, 005 us and 006 ns; a sign is
    // written even for zero.
    QTest::newRow("all parts") << Q_INT64_C(3723004005006) << "+01:02:03.004ms005us006ns";
    QTest::newRow("negative below a microsecond") << Q_INT64_C(-1500) << "-00:00:00.000ms001us500ns";
    QTest::newRow("zero") << Q_INT64_C(0) << "+00:00:00.000ms000us000ns";
    QTest::newRow("negative hours and minutes") << Q_INT64_C(-3720000000000) << "-01:02:00.000ms000us000ns";
    // Hours are not limited to two digits: 360000 s is 100 h.
    QTest::newRow("three-digit hours") << Q_INT64_C(360000000000000) << "+100:00:00.000ms000us000ns";
    // The magnitude of the qint64 minimum has no positive qint64, so this row checks that the
    // formatter copes with it: 9223372036 s is 2562047 h 47 min 16 s, with .854775808 s left.
    QTest::newRow("smallest duration") << std::numeric_limits<qint64>::min() << "-2562047:47:16.854ms775us808ns";
}

void TestFormat::durationToString()
{
    QFETCH(qint64, nsecs);
    QFETCH(QString, expected);

    QCOMPARE(orvel::durationToString(nanoseconds(nsecs)), expected);
}

void TestFormat::offsetSecToISO8601_data()
{
    QTest::addColumn<qint32>("secs");
    QTest::addColumn<QString>("expected"); // null for no text

    QTest::newRow("east") << 19800 << "+05:30";
    QTest::newRow("west") << -12600 << "-03:30";
    QTest::newRow("zero") << 0 << "+00:00";
    QTest::newRow("seconds below a minute are dropped, sign stays") << -30 << "-00:00";
    QTest::newRow("largest") << (99 * 3600 + 59 * 60 + 59) << "+99:59";
    QTest::newRow("largest west") << -(99 * 3600 + 59 * 60 + 59) << "-99:59";
    // Offsets of 100 hours or more do not fit two hour digits and give a null string.
    QTest::newRow("100 hours") << 100 * 3600 << QString();
    QTest::newRow("smallest qint32") << std::numeric_limits<qint32>::min() << QString();
}

void TestFormat::offsetSecToISO8601()
{
    QFETCH(qint32, secs);
    QFETCH(QString, expected);

    const QString text = orvel::offsetSecToISO8601(secs);
    QCOMPARE(text, expected);
    // QCOMPARE treats a null and an empty QString as equal, so nullness is checked separately.
    QCOMPARE(text.isNull(), expected.isNull());
}

void TestFormat::offsetISO8601ToSec_data()
{
    // The qint32 maximum is what the rows expect for malformed text.
    const qint32 wrongAnswer = 2147483647;
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("expected");

    QTest::newRow("east") << "+05:30" << 19800;
    QTest::newRow("west") << "-03:30" << -12600;
    QTest::newRow("zero") << "+00:00" << 0;
    // Minutes are not checked against 59: 1 h plus 99 min is 159 min, which is 9540 s.
    QTest::newRow("any number of minutes") << "+01:99" << (60 + 99) * 60;
    QTest::newRow("empty") << "" << wrongAnswer;
    // The rows accept only the shape sign, two digits, colon, two digits; one character fewer or
    // more is rejected.
    QTest::newRow("too short") << "+5:30" << wrongAnswer;
    QTest::newRow("too long") << "+05:300" << wrongAnswer;
    QTest::newRow("no sign") << "005:30" << wrongAnswer;
    QTest::newRow("no colon") << "+05-30" << wrongAnswer;
    QTest::newRow("hours not a number") << "+ab:30" << wrongAnswer;
    QTest::newRow("minutes not a number") << "+05:3x" << wrongAnswer;
}

void TestFormat::offsetISO8601ToSec()
{
    QFETCH(QString, text);
    QFETCH(qint32, expected);

    QCOMPARE(orvel::offsetISO8601ToSec(text), expected);
}

void TestFormat::calculateTime_data()
{
    QTest::addColumn<qint64>("sec");
    QTest::addColumn<qint64>("usec");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("expectedSec");
    QTest::addColumn<qint64>("expectedUsec");

    QTest::newRow("back 1.5 s") << Q_INT64_C(10) << Q_INT64_C(0) << Q_INT64_C(-1500000000) << Q_INT64_C(8)
                                << Q_INT64_C(500000);
    // 0 s minus 1.5 s gives -1 s and -500000 us, both negative, rather than -2 s and +500000 us.
    QTest::newRow("negative total is not normalised")
        << Q_INT64_C(0) << Q_INT64_C(0) << Q_INT64_C(-1500000000) << Q_INT64_C(-1) << Q_INT64_C(-500000);
    // 1.999999 s plus 1000 ns reaches 1000000 us, which carries into the seconds.
    QTest::newRow("carry into seconds") << Q_INT64_C(1) << Q_INT64_C(999999) << Q_INT64_C(1000) << Q_INT64_C(2)
                                        << Q_INT64_C(0);
    // 999 ns is less than 1 us and is dropped, not rounded.
    QTest::newRow("below a microsecond is cut off")
        << Q_INT64_C(5) << Q_INT64_C(250) << Q_INT64_C(999) << Q_INT64_C(5) << Q_INT64_C(250);
    // 4102444800 is above 2^31 - 1, so this row needs a tv_sec wider than 32 bits.
    QTest::newRow("after 2038") << Q_INT64_C(4102444800) << Q_INT64_C(0) << Q_INT64_C(1000000000)
                                << Q_INT64_C(4102444801) << Q_INT64_C(0);
}

void TestFormat::calculateTime()
{
    QFETCH(qint64, sec);
    QFETCH(qint64, usec);
    QFETCH(qint64, offset);
    QFETCH(qint64, expectedSec);
    QFETCH(qint64, expectedUsec);

    timeval origin{};
    origin.tv_sec = sec;
    origin.tv_usec = usec;
    const timeval result = orvel::calculateTime(origin, nanoseconds(offset));
    // The casts put both sides in qint64, since the widths of tv_sec and tv_usec depend on the
    // platform.
    QCOMPARE(static_cast<qint64>(result.tv_sec), expectedSec);
    QCOMPARE(static_cast<qint64>(result.tv_usec), expectedUsec);
}

void TestFormat::absChrono_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("negative") << Q_INT64_C(-1500) << Q_INT64_C(1500);
    QTest::newRow("positive") << Q_INT64_C(1500) << Q_INT64_C(1500);
    QTest::newRow("zero") << Q_INT64_C(0) << Q_INT64_C(0);
    QTest::newRow("largest") << LARGEST << LARGEST;
    // The qint64 minimum has no positive counterpart, so the result is clamped to the maximum.
    QTest::newRow("smallest saturates") << SMALLEST << LARGEST;
}

void TestFormat::absChrono()
{
    QFETCH(qint64, value);
    QFETCH(qint64, expected);

    QCOMPARE(orvel::absChrono(nanoseconds(value)).count(), expected);
}

void TestFormat::filteredAverage_data()
{
    QTest::addColumn<QList<qint64>>("samples");
    QTest::addColumn<qint64>("expected");

    // Sorted 1,2,3,4 loses one value at each end; (2 + 3) / 2 = 2.5 truncates to 2. The rows agree
    // with cutting a quarter of the samples, rounded down, at each end.
    QTest::newRow("four: mean of the middle two, truncated") << QList<qint64>{1, 2, 3, 4} << Q_INT64_C(2);
    // With two samples the quarter rounds to zero, so (1 + 100) / 2 = 50.5 gives 50.
    QTest::newRow("two: nothing is cut") << QList<qint64>{1, 100} << Q_INT64_C(50);
    QTest::newRow("negative truncates toward zero") << QList<qint64>{-1, -2} << Q_INT64_C(-1);
    QTest::newRow("four negative") << QList<qint64>{-1, -2, -3, -4} << Q_INT64_C(-2);
    QTest::newRow("one") << QList<qint64>{7} << Q_INT64_C(7);
    // Sorted, these are 1 to 7 and then 100; cutting two at each end leaves 3,4,5,6, whose mean
    // 4.5 gives 4.
    QTest::newRow("eight unsorted, two cut at each end") << QList<qint64>{4, 1, 3, 2, 100, 5, 6, 7} << Q_INT64_C(4);
    // Five samples lose one at each end: 10, 11 and 12 remain, mean 11.
    QTest::newRow("outliers at both ends") << QList<qint64>{-1000000, 10, 11, 1000000, 12} << Q_INT64_C(11);
    // An empty input gives zero rather than a division by zero.
    QTest::newRow("none") << QList<qint64>{} << Q_INT64_C(0);
    QTest::newRow("one largest") << QList<qint64>{LARGEST} << LARGEST;
    QTest::newRow("one below the largest") << QList<qint64>{LARGEST - 1} << LARGEST - 1;
    QTest::newRow("one smallest") << QList<qint64>{SMALLEST} << SMALLEST;
    // Adding two maxima would overflow qint64; the row still expects the exact mean.
    QTest::newRow("largest twice") << QList<qint64>{LARGEST, LARGEST} << LARGEST;
    QTest::newRow("smallest twice") << QList<qint64>{SMALLEST, SMALLEST} << SMALLEST;
    QTest::newRow("mean half below the largest, truncated") << QList<qint64>{LARGEST, LARGEST - 1} << LARGEST - 1;
    // The mean is -0.5, which truncates toward zero to 0.
    QTest::newRow("largest and smallest") << QList<qint64>{SMALLEST, LARGEST} << Q_INT64_C(0);
}

void TestFormat::filteredAverage()
{
    QFETCH(QList<qint64>, samples);
    QFETCH(qint64, expected);

    QCOMPARE(orvel::getFilteredAverageValue(toSamples(samples)).count(), expected);
}

void TestFormat::averageOffsetDelta_data()
{
    QTest::addColumn<QList<qint64>>("offsets");
    QTest::addColumn<qint64>("expected");

    // The deltas are 10 and 20, mean 15; the order of the offsets sets the sign.
    QTest::newRow("growing") << QList<qint64>{10, 20, 40} << Q_INT64_C(15);
    QTest::newRow("shrinking") << QList<qint64>{40, 20, 10} << Q_INT64_C(-15);
    // The deltas are 10,10,10,970; cutting one at each end leaves 10,10, the same trimming the
    // filteredAverage rows show.
    QTest::newRow("one jump is cut") << QList<qint64>{0, 10, 20, 30, 1000} << Q_INT64_C(10);
    // Fewer than two offsets give no delta, and the result is zero.
    QTest::newRow("one offset") << QList<qint64>{5} << Q_INT64_C(0);
    QTest::newRow("none") << QList<qint64>{} << Q_INT64_C(0);
    // LARGEST - SMALLEST would overflow, so the delta is clamped to the qint64 maximum.
    QTest::newRow("smallest to largest saturates") << QList<qint64>{SMALLEST, LARGEST} << LARGEST;
    QTest::newRow("largest to smallest saturates") << QList<qint64>{LARGEST, SMALLEST} << SMALLEST;
    // The first step, 0 - SMALLEST, is one past the maximum and is clamped; the second step is
    // LARGEST, so the mean is LARGEST.
    QTest::newRow("one step saturates") << QList<qint64>{SMALLEST, 0, LARGEST} << LARGEST;
}

void TestFormat::averageOffsetDelta()
{
    QFETCH(QList<qint64>, offsets);
    QFETCH(qint64, expected);

    QCOMPARE(orvel::getAverageOffsetDelta(toSamples(offsets)).count(), expected);
}

// Runs the slots without creating an application object.
QTEST_APPLESS_MAIN(TestFormat)

#include "tst_format.moc"

/*
 * Tests the conversion between a per-second clock correction in nanoseconds and the tick and freq
 * fields of a Linux timex record, in both directions. The setCorrection rows start from a record
 * built by record(), apply a correction and check which fields and mode bits changed. The
 * getCorrection rows read a correction back from tick and freq. The roundTrip rows check that a
 * correction set from the nominal tick reads back unchanged. The expected numbers assume 100 ticks
 * per second, which initTestCase checks first.
 */
#include "utils.h"

#include <QtTest>

#include <limits>

using std::chrono::nanoseconds;

namespace {

// The kernel's largest frequency offset, 500 ppm in units of 2^-16 ppm.
const long MAXFREQ = 32768000;

// Builds a zeroed timex with only the fields these conversions use, so each row starts from known
// values.
timex record(long tick, long freq, long tolerance, unsigned modes = 0)
{
    timex tmx{};
    tmx.tick = tick;
    tmx.freq = freq;
    tmx.tolerance = tolerance;
    tmx.modes = modes;
    return tmx;
}

} // namespace

class TestKernelClock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void setCorrection_data();
    void setCorrection();
    void getCorrection_data();
    void getCorrection();
    void roundTrip_data();
    void roundTrip();
};

void TestKernelClock::initTestCase()
{
    // The expected values below are those of the usual Linux user tick rate.
    if (orvel::kernel::getUserHzKernelVariableValue() != 100)
        QSKIP("the kernel's user tick rate is not 100 Hz");
}

void TestKernelClock::setCorrection_data()
{
    QTest::addColumn<qint64>("correction");
    QTest::addColumn<long>("tick");
    QTest::addColumn<long>("freq");
    QTest::addColumn<long>("tolerance");
    QTest::addColumn<unsigned>("modes");
    QTest::addColumn<long>("expectedTick");
    QTest::addColumn<long>("expectedFreq");
    QTest::addColumn<unsigned>("expectedModes");

    // The rows expect a mode bit only for a field whose value changed, ORed into the bits already
    // present.
    const unsigned both = ADJ_TICK | ADJ_FREQUENCY;
    // At 100 Hz, 250000 ns per second is 2500 ns per tick. The tick gains the whole 2 us. The
    // remaining 0.5 us per tick is 50 us per second, which is 50 ppm, or 50 × 65536 = 3276800 in
    // freq.
    QTest::newRow("+250 us per second") << Q_INT64_C(250000) << 10000L << 0L << MAXFREQ << 0u << 10002L << 3276800L
                                        << both;
    QTest::newRow("-250 us per second") << Q_INT64_C(-250000) << 10000L << 0L << MAXFREQ << 0u << 9998L << -3276800L
                                        << both;
    QTest::newRow("nothing to change leaves modes alone")
        << Q_INT64_C(250000) << 10002L << 3276800L << MAXFREQ << 0u << 10002L << 3276800L << 0u;
    QTest::newRow("bits already set stay") << Q_INT64_C(250000) << 10002L << 3276800L << MAXFREQ << unsigned(ADJ_OFFSET)
                                           << 10002L << 3276800L << unsigned(ADJ_OFFSET);
    QTest::newRow("only the frequency changes")
        << Q_INT64_C(250000) << 10002L << 0L << MAXFREQ << 0u << 10002L << 3276800L << unsigned(ADJ_FREQUENCY);
    // 199999 ns per second is 1.99999 us per tick, so the tick gets 1. Then 99.999 ppm × 65536 =
    // 6553534.46, which truncates to 6553534.
    QTest::newRow("tick truncates toward zero, positive")
        << Q_INT64_C(199999) << 10000L << 0L << MAXFREQ << 0u << 10001L << 6553534L << both;
    QTest::newRow("tick truncates toward zero, negative")
        << Q_INT64_C(-199999) << 10000L << 0L << MAXFREQ << 0u << 9999L << -6553534L << both;
    // 0.1 s per second is 1000 us per tick; the rows show the tick may range from 9000 to 11000.
    QTest::newRow("tick of 11000 is accepted")
        << Q_INT64_C(100000000) << 10000L << 5L << MAXFREQ << 0u << 11000L << 0L << both;
    QTest::newRow("tick of 9000 is accepted")
        << Q_INT64_C(-100000000) << 10000L << 5L << MAXFREQ << 0u << 9000L << 0L << both;
    // The tick would be 11004: it stays, and the frequency takes the remaining 500 us.
    QTest::newRow("tick above bound, frequency at +tolerance")
        << Q_INT64_C(100400000) << 10999L << 0L << MAXFREQ << 0u << 10999L << MAXFREQ << unsigned(ADJ_FREQUENCY);
    QTest::newRow("tick below bound, frequency at -tolerance")
        << Q_INT64_C(-100400000) << 9001L << 0L << MAXFREQ << 0u << 9001L << -MAXFREQ << unsigned(ADJ_FREQUENCY);
    // freq already lies outside the tolerance of MAXFREQ - 1, and so would the needed value, so
    // freq and modes stay unchanged.
    QTest::newRow("frequency beyond tolerance stays")
        << Q_INT64_C(100400000) << 10999L << 7L << MAXFREQ - 1 << 0u << 10999L << 7L << 0u;
    // The needed 3276800 exceeds a tolerance of 1000, so only the tick moves and only ADJ_TICK is
    // set.
    QTest::newRow("tick changes although the frequency is beyond tolerance")
        << Q_INT64_C(250000) << 10000L << 7L << 1000L << 0u << 10002L << 7L << unsigned(ADJ_TICK);
    // A correction at either end of qint64 fits neither field, and nothing is written.
    QTest::newRow("largest correction changes nothing")
        << std::numeric_limits<qint64>::max() << 10000L << 7L << MAXFREQ << 0u << 10000L << 7L << 0u;
    QTest::newRow("smallest correction changes nothing")
        << std::numeric_limits<qint64>::min() << 10000L << 7L << MAXFREQ << 0u << 10000L << 7L << 0u;
}

void TestKernelClock::setCorrection()
{
    QFETCH(qint64, correction);
    QFETCH(long, tick);
    QFETCH(long, freq);
    QFETCH(long, tolerance);
    QFETCH(unsigned, modes);
    QFETCH(long, expectedTick);
    QFETCH(long, expectedFreq);
    QFETCH(unsigned, expectedModes);

    timex tmx = record(tick, freq, tolerance, modes);
    orvel::kernel::setCorrection(nanoseconds(correction), &tmx);
    QCOMPARE(tmx.tick, expectedTick);
    QCOMPARE(tmx.freq, expectedFreq);
    QCOMPARE(tmx.modes, expectedModes);
    // The tolerance is only an input bound and must come back unchanged.
    QCOMPARE(tmx.tolerance, tolerance);
}

void TestKernelClock::getCorrection_data()
{
    QTest::addColumn<long>("tick");
    QTest::addColumn<long>("freq");
    QTest::addColumn<qint64>("expected");

    // tick 10002 is +200 us per second, and freq 3276800 is 50 ppm, or +50 us: 250000 ns in total.
    QTest::newRow("+250 us") << 10002L << 3276800L << Q_INT64_C(250000);
    QTest::newRow("-250 us") << 9998L << -3276800L << Q_INT64_C(-250000);
    QTest::newRow("nominal") << 10000L << 0L << Q_INT64_C(0);
    // 32 / 65536 ppm is about 0.488 ns per second and rounds to 0; 33 gives about 0.504 ns and
    // rounds to 1.
    QTest::newRow("0.49 ns rounds down") << 10000L << 32L << Q_INT64_C(0);
    QTest::newRow("0.50 ns rounds up") << 10000L << 33L << Q_INT64_C(1);
    QTest::newRow("-0.50 ns rounds away from zero") << 10000L << -33L << Q_INT64_C(-1);
    // tick 10001 adds 100 us per second, and -MAXFREQ, which is -500 ppm, takes away 500 us: -400
    // us.
    QTest::newRow("tick and frequency opposed") << 10001L << -MAXFREQ << Q_INT64_C(-400000);
}

void TestKernelClock::getCorrection()
{
    QFETCH(long, tick);
    QFETCH(long, freq);
    QFETCH(qint64, expected);

    QCOMPARE(orvel::kernel::getCorrection(record(tick, freq, MAXFREQ)).count(), expected);
}

void TestKernelClock::roundTrip_data()
{
    QTest::addColumn<qint64>("correction");

    QTest::newRow("1 ns") << Q_INT64_C(1);
    QTest::newRow("-1 ns") << Q_INT64_C(-1);
    QTest::newRow("12345 ns") << Q_INT64_C(12345);
    QTest::newRow("-98765 ns") << Q_INT64_C(-98765);
    // 99 ms is 990 us per tick, inside the accepted tick range, so it is split between tick and
    // freq without clamping.
    QTest::newRow("99 ms") << Q_INT64_C(99000000);
}

void TestKernelClock::roundTrip()
{
    QFETCH(qint64, correction);

    timex tmx = record(10000, 0, MAXFREQ);
    orvel::kernel::setCorrection(nanoseconds(correction), &tmx);
    // For 12345 ns, freq truncates 809041.92 to 809041, which reads back as 12344.98 ns; the
    // rounding in getCorrection brings it back to 12345.
    QCOMPARE(orvel::kernel::getCorrection(tmx).count(), correction);
}

QTEST_APPLESS_MAIN(TestKernelClock)

#include "tst_kernel_clock.moc"

/*
 * Checks how orvel::StateData stores a device state record, compares two records, packs flags into
 * its error word, and converts to and from a QVariantMap keyed by names such as "uptime_sec" and
 * "timeISO8601_utc". Record data runs through setters, then toVM(), sometimes through JSON text,
 * then fromVM(), and the getters are checked against worked expectations. Every *_data slot feeds
 * rows to the slot of the same name, and QtTest runs each row separately. The process time zone,
 * set through the TZ variable, is state shared by all slots: cleanup() restores it after each one,
 * so slots that switch zones cannot affect later ones.
 */
#include "StateData.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QtTest>

#include <ctime>
#include <functional>
#include <limits>

using orvel::StateData;

namespace {

// The value localTimeOffset() reports after fromVM() when the offset key is absent or its value
// cannot be read. A default-constructed record reports 0 instead, as clearedRecord shows.
const qint32 OffsetNotGiven = std::numeric_limits<qint32>::max();
const qint32 Int32Max = std::numeric_limits<qint32>::max();
const qint32 Int32Min = std::numeric_limits<qint32>::min();
const qint64 Int64Max = std::numeric_limits<qint64>::max();
const qint64 Int64Min = std::numeric_limits<qint64>::min();
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// Map key for the local UTC offset text. fromVM() lists it in initValues() whenever the key is
// present, even when its value is unusable.
const QString OffsetKey = QStringLiteral("timeISO8601_offset");

// Builds a one-entry map, so that each fromVM() case feeds exactly one key and every other field
// keeps its default.
QVariantMap single(const QString &key, const QVariant &value)
{
    QVariantMap map;
    map.insert(key, value);
    return map;
}

// An invalid QVariant for a count leaves that key out of the object, which lets rows model a
// satellite entry with a missing used or visible count.
QVariantMap satelliteObject(const QVariant &name, const QVariant &used, const QVariant &visible)
{
    QVariantMap object;
    object.insert(QStringLiteral("name"), name);
    if (used.isValid())
        object.insert(QStringLiteral("used_cnt"), used);
    if (visible.isValid())
        object.insert(QStringLiteral("visible_cnt"), visible);
    return object;
}

// Every field gets a distinct, non-zero value, so a round trip or a one-field change shows up in
// comparisons. The milliseconds look exact in seconds: 86400500 ms becomes 86400.5 s, and -1250
// becomes -1.25 s.
StateData filledRecord()
{
    StateData state;
    state.setUptime(86400500);
    state.setSystemTime(1551443696789);
    state.setLastSyncUptime(86399000);
    state.setCorrectionSum(-1250);
    state.setLastOffsetSec(-0.0015);
    state.setPeakOffsetSec(0.25);
    state.setErrorFlags(0x1234);
    state.setGpsSatelliteCount(7);
    state.setGlonassSatelliteCount(5);
    state.setGpsVisibleSatelliteCount(11);
    state.setGlonassVisibleSatelliteCount(9);
    state.setStratum(1);
    state.setGpsLatitude(55.7558);
    state.setGpsLongitude(-37.6173);
    state.setCurrentSource(QStringLiteral("GNSS"));
    state.setVersion(QStringLiteral("2.4.1"));
    return state;
}

// tzset() makes the C library read TZ again. Setting the variable alone would leave the old
// local-time rules in effect for QDateTime conversions.
void useZone(const QByteArray &tz)
{
    qputenv("TZ", tz);
    tzset();
}

} // namespace

// QtTest runs the private slots in declaration order. It calls initTestCase once, cleanup after
// every test slot, and each *_data slot before its partner to supply rows.
class tst_StateData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void clearedRecord();
    void isValid_data();
    void isValid();

    void equalityIgnoresOffsetAndInitValues();
    void fuzzyFields_data();
    void fuzzyFields();
    void exactFieldsDiffer();
    void nanDiffersFromItsCopy();

    void offsetSetters_data();
    void offsetSetters();
    void syncAge_data();
    void syncAge();

    void stateBits_data();
    void stateBits();
    void portBits();
    void highBitsSurviveMapForm();

    void toVMOfClearedRecord();
    void toVMOfFilledRecord();
    void roundTrip();

    void offsetWriting_data();
    void offsetWriting();
    void offsetReading_data();
    void offsetReading();
    void offsetKeyPresence_data();
    void offsetKeyPresence();

    void dateTimeReading_data();
    void dateTimeReading();
    void integerRule_data();
    void integerRule();
    void secondsRule_data();
    void secondsRule();
    void offsetSeconds_data();
    void offsetSeconds();
    void textRule_data();
    void textRule();
    void satelliteCounts_data();
    void satelliteCounts();
    void position_data();
    void position();
    void fromEmptyMap();

private:
    // POSIX rule: standard time one hour east of UTC, and summer time from the last Sunday of
    // March to the last Sunday of October at 03:00. No zoneinfo database is needed.
    const QByteArray m_zone = "CET-1CEST,M3.5.0,M10.5.0/3";
};

// The reader's own zone keeps daylight saving time (central European rules,
// no zoneinfo files needed), so UTC texts are shown to be read independently of it.
void tst_StateData::initTestCase()
{
    useZone(m_zone);
    // Confirms the rule took effect: noon on 1 July falls in summer time, so the local offset is
    // two hours, 7200 s.
    QCOMPARE(QDateTime(QDate(2019, 7, 1), QTime(12, 0)).offsetFromUtc(), 7200);
}

void tst_StateData::cleanup()
{
    // offsetWriting and toVMOfClearedRecord switch the zone, so it is restored here before the
    // next slot or row runs.
    useZone(m_zone);
}

void tst_StateData::clearedRecord()
{
    const StateData fresh;
    StateData cleared = filledRecord();
    // A round trip fills initValues() through the offset key, so the later clear() is also shown
    // to empty that list.
    cleared = StateData::fromVM(cleared.toVM());
    QVERIFY(!cleared.initValues().isEmpty());
    // clear() must reset every field, including localTimeOffset to 0 and the init list, so the
    // cleared record matches a fresh one field for field.
    cleared.clear();

    // The same checks run on both records, so any field that clear() misses would differ from the
    // constructor default.
    for (const StateData &state : {fresh, cleared}) {
        QCOMPARE(state.uptime(), 0);
        QCOMPARE(state.systemTime(), 0);
        QCOMPARE(state.lastSyncUptime(), 0);
        QCOMPARE(state.correctionSum(), 0);
        QCOMPARE(state.lastOffsetMs(), 0);
        QCOMPARE(state.lastOffsetSec(), 0.0);
        QCOMPARE(state.peakOffsetMs(), 0);
        QCOMPARE(state.peakOffsetSec(), 0.0);
        QCOMPARE(state.errorFlags(), 0);
        QCOMPARE(state.gpsSatelliteCount(), 0);
        QCOMPARE(state.glonassSatelliteCount(), 0);
        QCOMPARE(state.gpsVisibleSatelliteCount(), 0);
        QCOMPARE(state.glonassVisibleSatelliteCount(), 0);
        QCOMPARE(state.stratum(), 0);
        QCOMPARE(state.gpsLatitude(), 0.0);
        QCOMPARE(state.gpsLongitude(), 0.0);
        QVERIFY(state.currentSource().isNull());
        QVERIFY(state.version().isNull());
        QVERIFY(state.initValues().isEmpty());
        QCOMPARE(state.localTimeOffset(), 0);
        QVERIFY(!state.isValid());
    }
    // Equality must hold even though the cleared record came through fromVM().
    QVERIFY(fresh == cleared);
}

void tst_StateData::isValid_data()
{
    QTest::addColumn<qint64>("uptime");
    QTest::addColumn<qint64>("lastSync");
    QTest::addColumn<qint64>("systemTime");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("valid");

    // Validity needs positive uptime, non-zero system time, a non-empty version and a last sync
    // not later than uptime. This row meets each rule at its edge: sync equals uptime.
    QTest::newRow("smallest valid") << qint64(5) << qint64(5) << qint64(1) << "v" << true;
    // Sync one millisecond after uptime is enough to fail.
    QTest::newRow("sync after uptime") << qint64(5) << qint64(6) << qint64(1) << "v" << false;
    QTest::newRow("no system time") << qint64(5) << qint64(5) << qint64(0) << "v" << false;
    QTest::newRow("no version") << qint64(5) << qint64(5) << qint64(1) << "" << false;
    QTest::newRow("no uptime") << qint64(0) << qint64(0) << qint64(1) << "v" << false;
    // A negative last sync still counts as valid; only sync > uptime is rejected.
    QTest::newRow("negative sync") << qint64(5) << qint64(-1) << qint64(1) << "v" << true;
}

void tst_StateData::isValid()
{
    QFETCH(qint64, uptime);
    QFETCH(qint64, lastSync);
    QFETCH(qint64, systemTime);
    QFETCH(QString, version);
    QFETCH(bool, valid);

    StateData state;
    state.setUptime(uptime);
    state.setLastSyncUptime(lastSync);
    state.setSystemTime(systemTime);
    state.setVersion(version);
    QCOMPARE(state.isValid(), valid);
}

void tst_StateData::equalityIgnoresOffsetAndInitValues()
{
    const StateData fresh;
    // The text "+03:00" reads as 3 × 3600 = 10800 s.
    const StateData read = StateData::fromVM(single(OffsetKey, QStringLiteral("+03:00")));
    QCOMPARE(read.localTimeOffset(), 10800);
    QCOMPARE(read.initValues(), QStringList{OffsetKey});
    // Neither localTimeOffset nor initValues takes part in == or !=, so a parsed record still
    // equals a fresh one.
    QVERIFY(read == fresh);
    QVERIFY(!(read != fresh));

    StateData other = fresh;
    // A null version and an empty one compare equal.
    other.setVersion(QString(""));
    QVERIFY2(other == fresh, "a null text equals an empty one");
    other.setVersion(QStringLiteral("V"));
    StateData lower = fresh;
    lower.setVersion(QStringLiteral("v"));
    // Text comparison is case-sensitive: "V" and "v" differ.
    QVERIFY(other != lower);
}

void tst_StateData::fuzzyFields_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<bool>("equal");

    // 1.0 and 1.0 + 1e-13 differ by much less than 1e-12, so the fuzzy compare treats them as
    // equal.
    QTest::newRow("within 1e-12") << 1.0 << 1.0 + 1e-13 << true;
    QTest::newRow("beyond 1e-12") << 1.0 << 1.0000001 << false;
    // Zero against a tiny value is unequal. The tolerance is relative and gives no absolute slack
    // near zero.
    QTest::newRow("zero and tiny") << 0.0 << 1e-300 << false;
    // Signed zeros compare equal.
    QTest::newRow("zero and minus zero") << 0.0 << -0.0 << true;
    // NaN never equals NaN, and two infinities are unequal as well. Fuzzy equality is not plain
    // ==.
    QTest::newRow("NaN and NaN") << NaN << NaN << false;
    QTest::newRow("infinities") << Inf << Inf << false;
}

// The four doubles are compared fuzzily; the ms twins of the offsets are equal here.
void tst_StateData::fuzzyFields()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(bool, equal);

    using Setter = void (StateData::*)(double);
    // Member-function pointers let one loop apply the same pair of values to each of the four
    // double fields in turn.
    const Setter setters[] = {&StateData::setLastOffsetSec, &StateData::setPeakOffsetSec, &StateData::setGpsLatitude,
                              &StateData::setGpsLongitude};
    for (Setter setter : setters) {
        StateData left;
        StateData right;
        (left.*setter)(a);
        (right.*setter)(b);
        // Both operators are checked, so != must be the exact negation of ==.
        QCOMPARE(left == right, equal);
        QCOMPARE(left != right, !equal);
    }
}

void tst_StateData::exactFieldsDiffer()
{
    const StateData base = filledRecord();
    // Each lambda changes one exactly compared field by the smallest step. Examples: flipping bit
    // 8 of the error word, lowercasing "GNSS", or adding a trailing blank to show that text is not
    // trimmed.
    const QList<std::function<void(StateData &)>> changes = {
        [](StateData &s) { s.setUptime(s.uptime() + 1); },
        [](StateData &s) { s.setSystemTime(s.systemTime() + 1); },
        [](StateData &s) { s.setLastSyncUptime(s.lastSyncUptime() + 1); },
        [](StateData &s) { s.setCorrectionSum(s.correctionSum() + 1); },
        [](StateData &s) { s.setLastOffsetMs(s.lastOffsetMs() + 1); },
        [](StateData &s) { s.setPeakOffsetMs(s.peakOffsetMs() + 1); },
        [](StateData &s) { s.setErrorFlags(s.errorFlags() ^ 0x100); },
        [](StateData &s) { s.setGpsSatelliteCount(s.gpsSatelliteCount() + 1); },
        [](StateData &s) { s.setGlonassSatelliteCount(s.glonassSatelliteCount() + 1); },
        [](StateData &s) { s.setGpsVisibleSatelliteCount(s.gpsVisibleSatelliteCount() + 1); },
        [](StateData &s) { s.setGlonassVisibleSatelliteCount(s.glonassVisibleSatelliteCount() + 1); },
        [](StateData &s) { s.setStratum(s.stratum() + 1); },
        [](StateData &s) { s.setCurrentSource(s.currentSource().toLower()); },
        [](StateData &s) { s.setVersion(s.version() + QLatin1Char(' ')); },
    };
    // Each change starts from a fresh copy, so only one field differs in each comparison.
    for (int i = 0; i < changes.size(); ++i) {
        StateData changed = base;
        QVERIFY(changed == base);
        changes.at(i)(changed);
        // The index in the message names which change failed to make the records differ.
        QVERIFY2(changed != base, qPrintable(QStringLiteral("change %1").arg(i)));
    }
}

void tst_StateData::nanDiffersFromItsCopy()
{
    StateData state = filledRecord();
    state.setGpsLatitude(NaN);
    const StateData copy = state;
    // A record equals itself even with a NaN latitude.
    QVERIFY(state == state);
    // A copy with the same NaN compares unequal, because NaN fails the fuzzy compare.
    QVERIFY(copy != state);
}

void tst_StateData::offsetSetters_data()
{
    QTest::addColumn<bool>("fromMs");
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<double>("sec");
    QTest::addColumn<qint64>("expectedMs");
    QTest::addColumn<double>("expectedSec");

    QTest::newRow("ms -1500") << true << qint64(-1500) << 0.0 << qint64(-1500) << -1.5;
    // The seconds setter derives milliseconds by truncating toward zero: -0.0015 s is -1.5 ms,
    // which becomes -1, while the seconds value is kept exactly.
    QTest::newRow("sec -0.0015") << false << qint64(0) << -0.0015 << qint64(-1) << -0.0015;
    // 1.001 × 1000 comes out just under 1001 in double arithmetic, so truncation gives 1000.
    QTest::newRow("sec 1.001 truncates") << false << qint64(0) << 1.001 << qint64(1000) << 1.001;
    // 1e17 s is 1e20 ms, above the qint64 range, so the milliseconds saturate to the maximum
    // instead of wrapping. Negative overflow and infinity behave the same way.
    QTest::newRow("sec beyond qint64") << false << qint64(0) << 1e17 << Int64Max << 1e17;
    QTest::newRow("sec below qint64") << false << qint64(0) << -1e300 << Int64Min << -1e300;
    QTest::newRow("sec infinity") << false << qint64(0) << Inf << Int64Max << Inf;
}

void tst_StateData::offsetSetters()
{
    QFETCH(bool, fromMs);
    QFETCH(qint64, ms);
    QFETCH(double, sec);
    QFETCH(qint64, expectedMs);
    QFETCH(double, expectedSec);

    StateData state;
    if (fromMs) {
        state.setLastOffsetMs(ms);
        state.setPeakOffsetMs(ms);
    } else {
        state.setLastOffsetSec(sec);
        state.setPeakOffsetSec(sec);
    }
    QCOMPARE(state.lastOffsetMs(), expectedMs);
    QCOMPARE(state.lastOffsetSec(), expectedSec);
    QCOMPARE(state.peakOffsetMs(), expectedMs);
    QCOMPARE(state.peakOffsetSec(), expectedSec);
}

void tst_StateData::syncAge_data()
{
    QTest::addColumn<qint64>("uptime");
    QTest::addColumn<qint64>("lastSync");
    QTest::addColumn<qint64>("age");

    QTest::newRow("ordinary") << qint64(90000) << qint64(85000) << qint64(5000);
    QTest::newRow("sync later") << qint64(1000) << qint64(1500) << qint64(-500);
    // syncAge() is uptime − lastSync with saturation: Int64Max − (−1) would overflow, so the
    // result is clamped to Int64Max.
    QTest::newRow("saturates up") << Int64Max << qint64(-1) << Int64Max;
    QTest::newRow("saturates down") << Int64Min << qint64(1) << Int64Min;
    // −1 − Int64Min is exactly Int64Max, so this edge case fits without clamping.
    QTest::newRow("extremes") << qint64(-1) << Int64Min << Int64Max;
}

void tst_StateData::syncAge()
{
    QFETCH(qint64, uptime);
    QFETCH(qint64, lastSync);
    QFETCH(qint64, age);

    StateData state;
    state.setUptime(uptime);
    state.setLastSyncUptime(lastSync);
    QCOMPARE(state.syncAge(), age);
}

void tst_StateData::stateBits_data()
{
    QTest::addColumn<qint32>("word");
    QTest::addColumn<QList<int>>("gpsStates");
    QTest::addColumn<QList<int>>("keeperStates");
    QTest::addColumn<int>("gpsState");
    QTest::addColumn<int>("keeperState");
    QTest::addColumn<qint32>("expectedWord");

    // Setters OR into the word instead of replacing. GPS states 3 then 4 give 7 in bits 5–7
    // (0xE0), and keeper states 1 then 2 give 3 in bits 0–1, so the word is 0xE3.
    QTest::newRow("states only add bits") << 0 << QList<int>{3, 4} << QList<int>{1, 2} << 7 << 3 << qint32(0xE3);
    // Only the low three bits of a GPS state are kept: 9 & 7 = 1, stored as 1 << 5 = 0x20.
    QTest::newRow("gps state keeps low three bits") << 0 << QList<int>{9} << QList<int>{} << 1 << 0 << qint32(0x20);
    QTest::newRow("keeper state keeps low two bits") << 0 << QList<int>{} << QList<int>{5} << 0 << 1 << qint32(1);
    // −1 masked gives all ones in each field: 7 for GPS and 3 for the keeper, so the word is again
    // 0xE3.
    QTest::newRow("negative states") << 0 << QList<int>{-1} << QList<int>{-1} << 7 << 3 << qint32(0xE3);
    // Bits outside the two fields survive. 0x80000100 ORed with 6 << 5 (0xC0) and 2 gives
    // 0x800001C2.
    QTest::newRow("other bits untouched")
        << qint32(0x80000100) << QList<int>{int(StateData::GnssStateDisabled)}
        << QList<int>{int(StateData::TimeKeeperErrorInternal)} << 6 << 2 << qint32(0x800001C2);
    // The getters just read the fields from the word: 0xBC has 101 in bits 5–7 (5) and 00 in bits
    // 0–1 (0).
    QTest::newRow("word read as is") << qint32(0xBC) << QList<int>{} << QList<int>{} << 5 << 0 << qint32(0xBC);
}

void tst_StateData::stateBits()
{
    QFETCH(qint32, word);
    QFETCH(QList<int>, gpsStates);
    QFETCH(QList<int>, keeperStates);
    QFETCH(int, gpsState);
    QFETCH(int, keeperState);
    QFETCH(qint32, expectedWord);

    StateData state;
    state.setErrorFlags(word);
    for (int s : gpsStates)
        state.setGpsState(s);
    for (int s : keeperStates)
        state.setTimeKeeperState(s);
    QCOMPARE(state.gpsState(), gpsState);
    QCOMPARE(state.timeCorrectorState(), keeperState);
    QCOMPARE(state.errorFlags(), expectedWord);

    state.setErrorFlags(0);
    QCOMPARE(state.gpsState(), int(StateData::GnssStateOk));
    QCOMPARE(state.timeCorrectorState(), int(StateData::TimeKeeperOk));
}

void tst_StateData::portBits()
{
    StateData state;
    // A set bit marks a port as unbound, so a zero word reports all three ports bound.
    QVERIFY(state.isNtpPrimaryPortBound());
    QVERIFY(state.isNtpAdditionalPortBound());
    QVERIFY(state.isKestalPortBound());

    state.setNtpPrimaryPortBound(false);
    // The primary, additional and third port bits are 4, 8 and 16. Each setter sets or clears only
    // its own bit.
    QCOMPARE(state.errorFlags(), 4);
    QVERIFY(!state.isNtpPrimaryPortBound());
    state.setNtpAdditionalPortBound(false);
    state.setKestalPortBound(false);
    QCOMPARE(state.errorFlags(), 4 | 8 | 16);
    QVERIFY(!state.isNtpAdditionalPortBound());
    QVERIFY(!state.isKestalPortBound());

    state.setNtpPrimaryPortBound(true);
    QCOMPARE(state.errorFlags(), 8 | 16);
    QVERIFY(state.isNtpPrimaryPortBound());
    state.setNtpAdditionalPortBound(true);
    state.setKestalPortBound(true);
    QCOMPARE(state.errorFlags(), 0);

    // With every bit set, the two state fields read their maximum values, 7 and 3.
    state.setErrorFlags(qint32(0xFFFFFFFF));
    QCOMPARE(state.gpsState(), 7);
    QCOMPARE(state.timeCorrectorState(), 3);
    state.setKestalPortBound(true);
    // Binding that port clears only bit 4: 0xFFFFFFFF becomes 0xFFFFFFEF.
    QCOMPARE(state.errorFlags(), qint32(0xFFFFFFEF));
}

void tst_StateData::highBitsSurviveMapForm()
{
    StateData state;
    state.setErrorFlags(qint32(0xABCD1234));
    const QVariantMap map = state.toVM();
    // The word goes into the map as a signed qint32, so a high bit gives a negative number instead
    // of a large unsigned one.
    QCOMPARE(map.value(QStringLiteral("errors")), QVariant(qint32(0xABCD1234)));
    // Through JSON the word arrives as a double.
    QVariantMap asJson = map;
    // JSON numbers come back as doubles. The signed value is −1412623820.0, which lies inside the
    // int32 range.
    asJson.insert(QStringLiteral("errors"), double(qint32(0xABCD1234)));
    // That in-range double converts back to the same bit pattern. The unsigned view 4294967295.0
    // would be clamped instead; see the integerRule row "errors beyond".
    QCOMPARE(StateData::fromVM(asJson).errorFlags(), qint32(0xABCD1234));
}

void tst_StateData::toVMOfClearedRecord()
{
    // UTC makes the written offset text "+00:00" predictable for a record with no system time.
    useZone("UTC0");
    const QVariantMap map = StateData().toVM();

    QStringList keys = {
        "correction_sum_sec", "current_source",       "errors",          "gnss",    "gnss_satellites",
        "last_offset_sec",    "last_sync_uptime_sec", "peak_offset_sec", "stratum", "timeISO8601_offset",
        "timeISO8601_utc",    "uptime_sec",           "version"};
    // QVariantMap keeps its keys sorted, so this list fixes both the exact key set and its order.
    QCOMPARE(map.keys(), keys);
    // System time 0 ms is written as the epoch in UTC, with milliseconds and no zone designator.
    QCOMPARE(map.value("timeISO8601_utc"), QVariant("1970-01-01T00:00:00.000"));
    QCOMPARE(map.value("timeISO8601_offset"), QVariant("+00:00"));
    for (const char *key :
         {"uptime_sec", "last_sync_uptime_sec", "correction_sum_sec", "last_offset_sec", "peak_offset_sec"}) {
        QCOMPARE(map.value(key).userType(), int(QMetaType::Double));
        QCOMPARE(map.value(key).toDouble(), 0.0);
    }
    QCOMPARE(map.value("errors"), QVariant(0));
    QCOMPARE(map.value("stratum"), QVariant(0));
    QCOMPARE(map.value("version").toString(), QString());
    QCOMPARE(map.value("current_source").toString(), QString());

    const QVariantList satellites = map.value("gnss_satellites").toList();
    QCOMPARE(satellites.size(), 2);
    QVariantMap gps{{"name", "gps"}, {"used_cnt", 0}, {"visible_cnt", 0}};
    QVariantMap glonass{{"name", "glonass"}, {"used_cnt", 0}, {"visible_cnt", 0}};
    QCOMPARE(satellites.at(0).toMap(), gps);
    QCOMPARE(satellites.at(1).toMap(), glonass);
    QVariantMap position{{"latitude", 0.0}, {"longitude", 0.0}};
    QCOMPARE(map.value("gnss").toMap(), position);
}

void tst_StateData::toVMOfFilledRecord()
{
    const QVariantMap map = filledRecord().toVM();

    QCOMPARE(map.value("stratum"), QVariant(1));
    QCOMPARE(map.value("version"), QVariant("2.4.1"));
    // Milliseconds become seconds by dividing by 1000: 86400500 becomes 86400.5.
    QCOMPARE(map.value("uptime_sec"), QVariant(86400.5));
    QCOMPARE(map.value("last_sync_uptime_sec"), QVariant(86399.0));
    QCOMPARE(map.value("timeISO8601_utc"), QVariant("2019-03-01T12:34:56.789"));
    // Negative sums keep their sign: −1250 ms becomes −1.25.
    QCOMPARE(map.value("correction_sum_sec"), QVariant(-1.25));
    QCOMPARE(map.value("last_offset_sec"), QVariant(-0.0015));
    QCOMPARE(map.value("peak_offset_sec"), QVariant(0.25));
    QCOMPARE(map.value("current_source"), QVariant("GNSS"));
    QCOMPARE(map.value("errors"), QVariant(0x1234));
    const QVariantList satellites = map.value("gnss_satellites").toList();
    QCOMPARE(satellites.size(), 2);
    QCOMPARE(satellites.at(0).toMap().value("used_cnt"), QVariant(7));
    QCOMPARE(satellites.at(0).toMap().value("visible_cnt"), QVariant(11));
    QCOMPARE(satellites.at(1).toMap().value("used_cnt"), QVariant(5));
    QCOMPARE(satellites.at(1).toMap().value("visible_cnt"), QVariant(9));
    QCOMPARE(map.value("gnss").toMap().value("latitude"), QVariant(55.7558));
    QCOMPARE(map.value("gnss").toMap().value("longitude"), QVariant(-37.6173));

    // Times before the epoch are allowed.
    StateData before1970;
    before1970.setSystemTime(-1);
    // −1 ms is the last millisecond of 1969 in UTC.
    QCOMPARE(before1970.toVM().value("timeISO8601_utc"), QVariant("1969-12-31T23:59:59.999"));
}

// The map form as the control panel receives it: through JSON text.
void tst_StateData::roundTrip()
{
    StateData state = filledRecord();
    // Going through JSON text turns every number into a double, which is the form a remote reader
    // receives.
    const QByteArray json = QJsonDocument::fromVariant(state.toVM()).toJson();
    const StateData read = StateData::fromVM(QJsonDocument::fromJson(json).toVariant().toMap());
    // The doubles from JSON still rebuild an equal record. Since toVM() always writes the offset
    // key, the parsed record lists it in initValues().
    QVERIFY(read == state);
    QCOMPARE(read.initValues(), QStringList{OffsetKey});

    state.setUptime(1001);
    // 1001 ms becomes 1.001 s, and reading that back truncates to 1000 ms, so a round trip can
    // lose a millisecond.
    QCOMPARE(StateData::fromVM(state.toVM()).uptime(), 1000);
}

void tst_StateData::offsetWriting_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("readBack");

    // POSIX zone rules: the sign is the reverse of the UTC offset.
    QTest::newRow("UTC") << QByteArray("UTC0") << "+00:00" << 0;
    // "<+03>-3" means three hours east, so the text is "+03:00" and reads back as 10800 s.
    QTest::newRow("+03:00") << QByteArray("<+03>-3") << "+03:00" << 10800;
    QTest::newRow("+05:45") << QByteArray("<+0545>-5:45") << "+05:45" << 20700;
    QTest::newRow("+14:00") << QByteArray("<+14>-14") << "+14:00" << 50400;
    QTest::newRow("-03:30") << QByteArray("<-0330>3:30") << "-03:30" << -12600;
    QTest::newRow("-00:30") << QByteArray("<-0030>0:30") << "-00:30" << -1800;
    // A 30-second offset is written in whole minutes, so it truncates to "+00:00" and reads back
    // as 0.
    QTest::newRow("-30 s") << QByteArray("<-00>0:00:30") << "+00:00" << 0;
}

void tst_StateData::offsetWriting()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, text);
    QFETCH(int, readBack);

    useZone(zone);
    // The UTC text must not depend on the zone. Only the offset key changes from row to row.
    const QVariantMap map = filledRecord().toVM();
    QCOMPARE(map.value(OffsetKey), QVariant(text));
    QCOMPARE(map.value("timeISO8601_utc"), QVariant("2019-03-01T12:34:56.789"));
    // The written offset text must parse back to the row's seconds.
    QCOMPARE(StateData::fromVM(map).localTimeOffset(), readBack);
}

void tst_StateData::offsetReading_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("offset");

    // The text is hours, then optional minutes and seconds, with an optional sign: "+03" is 3 ×
    // 3600 = 10800.
    QTest::newRow("+03") << QVariant("+03") << 10800;
    QTest::newRow("+03:00") << QVariant("+03:00") << 10800;
    QTest::newRow("+03:00:00") << QVariant("+03:00:00") << 10800;
    // Without a sign the offset is positive.
    QTest::newRow("03:00") << QVariant("03:00") << 10800;
    QTest::newRow("-03:30") << QVariant("-03:30") << -12600;
    QTest::newRow("-00:30") << QVariant("-00:30") << -1800;
    QTest::newRow("-00:00:30") << QVariant("-00:00:30") << -30;
    QTest::newRow("+05:45") << QVariant("+05:45") << 20700;
    // Parts may be one digit: "3:5" is 3 × 3600 + 5 × 60 = 11100.
    QTest::newRow("3:5") << QVariant("3:5") << 11100;
    // A number is taken as hours: 3.0 gives 10800.
    QTest::newRow("number") << QVariant(3.0) << 10800;
    QTest::newRow("empty") << QVariant("") << OffsetNotGiven;
    // More than three parts, a part that is not a number, or an empty trailing part makes the
    // value unreadable, so OffsetNotGiven is reported.
    QTest::newRow("four parts") << QVariant("+03:00:00:00") << OffsetNotGiven;
    QTest::newRow("not a number") << QVariant("+03:xx") << OffsetNotGiven;
    QTest::newRow("trailing colon") << QVariant("+03:") << OffsetNotGiven;
    // 596523 × 3600 + 14 × 60 + 6 = 2147483646, one below Int32Max, which is the not-given marker.
    QTest::newRow("largest") << QVariant("596523:14:06") << Int32Max - 1;
    // The negative sum −2147483648 just fits in qint32.
    QTest::newRow("smallest") << QVariant("-596523:14:08") << Int32Min;
    // 596524 h is 2147486400 s, above qint32, so the offset counts as unreadable instead of
    // wrapping.
    QTest::newRow("beyond qint32") << QVariant("596524") << OffsetNotGiven;
    QTest::newRow("below qint32") << QVariant("-596523:14:09") << OffsetNotGiven;
    QTest::newRow("hours beyond int") << QVariant("99999999999") << OffsetNotGiven;
    QTest::newRow("huge parts") << QVariant("2147483647:2147483647:2147483647") << OffsetNotGiven;
    QTest::newRow("list") << QVariant(QVariantList{1}) << OffsetNotGiven;
}

void tst_StateData::offsetReading()
{
    QFETCH(QVariant, value);
    QFETCH(int, offset);

    const StateData state = StateData::fromVM(single(OffsetKey, value));
    QCOMPARE(state.localTimeOffset(), offset);
    QCOMPARE(state.initValues(), QStringList{OffsetKey});
}

void tst_StateData::offsetKeyPresence_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<QStringList>("initValues");

    // Without the key, initValues stays empty and the offset reads as not given.
    QTest::newRow("absent") << QVariantMap{{"version", "1"}} << QStringList{};
    QTest::newRow("empty text") << single(OffsetKey, "") << QStringList{OffsetKey};
    QTest::newRow("invalid variant") << single(OffsetKey, QVariant()) << QStringList{OffsetKey};
    // Key lookup is case-sensitive, so a differently cased key is ignored completely.
    QTest::newRow("other case") << single("timeiso8601_offset", "+03:00") << QStringList{};
}

void tst_StateData::offsetKeyPresence()
{
    QFETCH(QVariantMap, map);
    QFETCH(QStringList, initValues);

    const StateData state = StateData::fromVM(map);
    QCOMPARE(state.initValues(), initValues);
    // In every row the offset ends up not given, whether or not the key was present.
    QCOMPARE(state.localTimeOffset(), OffsetNotGiven);
}

void tst_StateData::dateTimeReading_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<qint64>("ms");

    // The text is read as UTC in the exact form yyyy-MM-ddTHH:mm:ss.zzz and becomes epoch
    // milliseconds.
    QTest::newRow("ordinary") << QVariant("2019-03-01T12:34:56.789") << qint64(1551443696789);
    // 02:30 does not exist on the reader's local clock that night.
    QTest::newRow("local gap") << QVariant("2019-03-31T02:30:00.000") << qint64(1553999400000);
    // 02:30 occurs twice on the local clock that night. Reading as UTC gives one answer
    // regardless.
    QTest::newRow("local repeat") << QVariant("2019-10-27T02:30:00.000") << qint64(1572143400000);
    QTest::newRow("epoch") << QVariant("1970-01-01T00:00:00.000") << qint64(0);
    QTest::newRow("before epoch") << QVariant("1969-12-31T23:59:59.999") << qint64(-1);
    // Any text that differs from the exact form, such as a trailing Z, a missing fraction, a blank
    // instead of T, or an impossible date or hour, leaves system time at 0.
    QTest::newRow("zone designator") << QVariant("2019-03-01T12:34:56.789Z") << qint64(0);
    QTest::newRow("no milliseconds") << QVariant("2019-03-01T12:34:56") << qint64(0);
    QTest::newRow("blank for T") << QVariant("2019-03-01 12:34:56.789") << qint64(0);
    QTest::newRow("no such day") << QVariant("2019-02-30T12:34:56.789") << qint64(0);
    QTest::newRow("hour 24") << QVariant("2019-03-01T24:00:00.000") << qint64(0);
    QTest::newRow("empty") << QVariant("") << qint64(0);
    // Only strings are parsed. A number of seconds is not accepted.
    QTest::newRow("number") << QVariant(1551443696.789) << qint64(0);
    QTest::newRow("map") << QVariant(QVariantMap{{"a", 1}}) << qint64(0);
}

void tst_StateData::dateTimeReading()
{
    QFETCH(QVariant, value);
    QFETCH(qint64, ms);

    QCOMPARE(StateData::fromVM(single("timeISO8601_utc", value)).systemTime(), ms);
}

void tst_StateData::integerRule_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("expected");

    QTest::newRow("int") << "stratum" << QVariant(7) << 7;
    // Fractional numbers round half up: 2.5 becomes 3.
    QTest::newRow("half up") << "stratum" << QVariant(2.5) << 3;
    // Halves round toward positive infinity, not away from zero: −2.5 becomes −2, and −1.5 becomes
    // −1.
    QTest::newRow("negative half up") << "stratum" << QVariant(-2.5) << -2;
    QTest::newRow("-1.5") << "stratum" << QVariant(-1.5) << -1;
    QTest::newRow("decimal text") << "stratum" << QVariant("42") << 42;
    // Text must be a whole decimal number. "2.5" as text gives 0, while the number 2.5 gives 3.
    QTest::newRow("fraction text") << "stratum" << QVariant("2.5") << 0;
    QTest::newRow("not a number") << "stratum" << QVariant("two") << 0;
    // A bool converts to 0 or 1. Null, lists, maps and an absent key all give 0.
    QTest::newRow("bool") << "stratum" << QVariant(true) << 1;
    QTest::newRow("null") << "stratum" << QVariant::fromValue(nullptr) << 0;
    QTest::newRow("list") << "stratum" << QVariant(QVariantList{5}) << 0;
    QTest::newRow("map") << "stratum" << QVariant(QVariantMap{{"a", 5}}) << 0;
    QTest::newRow("missing") << "stratum" << QVariant() << 0;
    // Values outside qint32 clamp to the nearest limit. Infinities clamp the same way, and NaN
    // gives 0.
    QTest::newRow("1e17") << "stratum" << QVariant(1e17) << Int32Max;
    QTest::newRow("-1e17") << "stratum" << QVariant(-1e17) << Int32Min;
    // 2147483647.5 rounds up to 2147483648 and then clamps to Int32Max.
    QTest::newRow("just above") << "stratum" << QVariant(2147483647.5) << Int32Max;
    QTest::newRow("NaN") << "stratum" << QVariant(NaN) << 0;
    QTest::newRow("infinity") << "stratum" << QVariant(Inf) << Int32Max;
    QTest::newRow("-infinity") << "stratum" << QVariant(-Inf) << Int32Min;
    // Integer text too long for qint32 clamps as well, instead of failing to 0.
    QTest::newRow("long text") << "stratum" << QVariant("99999999999") << Int32Max;
    QTest::newRow("qint64") << "stratum" << QVariant(qint64(-1099511627776)) << Int32Min;
    QTest::newRow("quint64") << "stratum" << QVariant(~quint64(0)) << Int32Max;
    QTest::newRow("errors") << "errors" << QVariant(-2.5) << -2;
    // 4294967295.0 is above Int32Max, so it clamps to Int32Max and does not wrap to −1.
    QTest::newRow("errors beyond") << "errors" << QVariant(4294967295.0) << Int32Max;
    // Satellite counts follow the same rule: 11.5 rounds to 12.
    QTest::newRow("used") << "gps/used_cnt" << QVariant(11.5) << 12;
    QTest::newRow("visible") << "glonass/visible_cnt" << QVariant(1e300) << Int32Max;
}

void tst_StateData::integerRule()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(int, expected);

    QVariantMap map;
    // A field written as "name/key" targets a count inside a one-element gnss_satellites list. A
    // plain field is a top-level key.
    const QStringList path = field.split('/');
    if (path.size() == 1) {
        if (value.isValid())
            map.insert(field, value);
    } else {
        // The object gets only the tested count. The other count is absent and should read as 0.
        QVariantMap object{{"name", path.at(0)}};
        object.insert(path.at(1), value);
        map.insert("gnss_satellites", QVariantList{object});
    }
    const StateData state = StateData::fromVM(map);

    if (field == "stratum")
        QCOMPARE(state.stratum(), expected);
    else if (field == "errors")
        QCOMPARE(state.errorFlags(), expected);
    else if (field == "gps/used_cnt")
        QCOMPARE(state.gpsSatelliteCount(), expected);
    else
        QCOMPARE(state.glonassVisibleSatelliteCount(), expected);
}

void tst_StateData::secondsRule_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<qint64>("ms");

    // Seconds are multiplied by 1000 and truncated toward zero. 1.001 × 1000 falls just short of
    // 1001, so it gives 1000.
    QTest::newRow("1.001 falls short") << "uptime_sec" << QVariant(1.001) << qint64(1000);
    QTest::newRow("1.5") << "uptime_sec" << QVariant(1.5) << qint64(1500);
    // −1.5 ms truncates toward zero to −1.
    QTest::newRow("toward zero") << "correction_sum_sec" << QVariant(-0.0015) << qint64(-1);
    QTest::newRow("text") << "uptime_sec" << QVariant("2.5") << qint64(2500);
    // true reads as 1 s, which is 1000 ms.
    QTest::newRow("bool") << "last_sync_uptime_sec" << QVariant(true) << qint64(1000);
    QTest::newRow("not a number") << "uptime_sec" << QVariant("soon") << qint64(0);
    QTest::newRow("list") << "uptime_sec" << QVariant(QVariantList{1}) << qint64(0);
    QTest::newRow("missing") << "uptime_sec" << QVariant() << qint64(0);
    // 1e20 ms is out of range, so it saturates to Int64Max. −1e17 s saturates to Int64Min.
    QTest::newRow("1e17") << "uptime_sec" << QVariant(1e17) << Int64Max;
    QTest::newRow("-1e17") << "correction_sum_sec" << QVariant(-1e17) << Int64Min;
    // 9.2233720368547e15 s × 1000 is 9223372036854700032 ms as a double, which still fits below
    // Int64Max.
    QTest::newRow("largest fitting") << "uptime_sec" << QVariant(9.2233720368547e15) << qint64(9223372036854700032);
    QTest::newRow("NaN") << "last_sync_uptime_sec" << QVariant(NaN) << qint64(0);
    // The text "nan" is not taken as a number, so the field stays 0, the same as a NaN double.
    QTest::newRow("NaN text") << "uptime_sec" << QVariant("nan") << qint64(0);
    QTest::newRow("infinity") << "uptime_sec" << QVariant(Inf) << Int64Max;
    QTest::newRow("-infinity") << "correction_sum_sec" << QVariant(-Inf) << Int64Min;
}

void tst_StateData::secondsRule()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(qint64, ms);

    QVariantMap map;
    if (value.isValid())
        map.insert(key, value);
    const StateData state = StateData::fromVM(map);
    if (key == "uptime_sec")
        QCOMPARE(state.uptime(), ms);
    else if (key == "last_sync_uptime_sec")
        QCOMPARE(state.lastSyncUptime(), ms);
    else
        QCOMPARE(state.correctionSum(), ms);
}

void tst_StateData::offsetSeconds_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<double>("sec");
    QTest::addColumn<qint64>("ms");

    QTest::newRow("-0.0015") << QVariant(-0.0015) << -0.0015 << qint64(-1);
    QTest::newRow("1.001") << QVariant(1.001) << 1.001 << qint64(1000);
    QTest::newRow("text") << QVariant("0.25") << 0.25 << qint64(250);
    QTest::newRow("not a number") << QVariant("late") << 0.0 << qint64(0);
    QTest::newRow("missing") << QVariant() << 0.0 << qint64(0);
    QTest::newRow("1e300") << QVariant(1e300) << 1e300 << Int64Max;
    QTest::newRow("-infinity") << QVariant(-Inf) << -Inf << Int64Min;
}

void tst_StateData::offsetSeconds()
{
    QFETCH(QVariant, value);
    QFETCH(double, sec);
    QFETCH(qint64, ms);

    // Each pass sets only one key, so the row also shows that the other offset stays at 0.
    for (const char *key : {"last_offset_sec", "peak_offset_sec"}) {
        QVariantMap map;
        if (value.isValid())
            map.insert(key, value);
        const StateData state = StateData::fromVM(map);
        const bool last = QByteArray(key) == "last_offset_sec";
        QCOMPARE(last ? state.lastOffsetSec() : state.peakOffsetSec(), sec);
        QCOMPARE(last ? state.lastOffsetMs() : state.peakOffsetMs(), ms);
        // Reading one offset key must not fill the twin field.
        QCOMPARE(last ? state.peakOffsetMs() : state.lastOffsetMs(), 0);
    }

    // A NaN in seconds is stored as given, while its milliseconds are 0.
    const StateData nan = StateData::fromVM(single("last_offset_sec", NaN));
    QVERIFY(qIsNaN(nan.lastOffsetSec()));
    QCOMPARE(nan.lastOffsetMs(), 0);
}

void tst_StateData::textRule_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");

    // Strings are kept verbatim, including repeated blanks.
    QTest::newRow("string") << QVariant("GNSS  (1PPS)") << "GNSS  (1PPS)";
    // Scalars convert to their text form: 1.5 gives "1.5" and true gives "true".
    QTest::newRow("number") << QVariant(1.5) << "1.5";
    QTest::newRow("bool") << QVariant(true) << "true";
    // A list does not convert, so the text is empty, the same as an absent key.
    QTest::newRow("list") << QVariant(QVariantList{"a"}) << "";
    QTest::newRow("missing") << QVariant() << "";
}

void tst_StateData::textRule()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);

    QVariantMap map;
    if (value.isValid()) {
        map.insert("version", value);
        map.insert("current_source", value);
    }
    const StateData state = StateData::fromVM(map);
    QCOMPARE(state.version(), text);
    QCOMPARE(state.currentSource(), text);
}

void tst_StateData::satelliteCounts_data()
{
    QTest::addColumn<QVariant>("satellites");
    QTest::addColumn<QList<int>>("counts"); // gps used, gps visible, glonass used, glonass visible

    // Counts are taken from objects whose name is exactly "gps" or "glonass". Their order in the
    // list does not matter.
    QTest::newRow("both") << QVariant(
        QVariantList{satelliteObject("gps", 7.0, 11.0), satelliteObject("glonass", 5.0, 9.0)})
                          << QList<int>{7, 11, 5, 9};
    QTest::newRow("glonass first") << QVariant(
        QVariantList{satelliteObject("glonass", 5, 9), satelliteObject("gps", 7, 11)})
                                   << QList<int>{7, 11, 5, 9};
    QTest::newRow("name in capitals") << QVariant(QVariantList{satelliteObject("GPS", 7, 11)})
                                      << QList<int>{0, 0, 0, 0};
    // A later object with the same name replaces both counts. The second one lacks visible_cnt, so
    // the visible count falls to 0.
    QTest::newRow("second gps wins") << QVariant(
        QVariantList{satelliteObject("gps", 7, 11), satelliteObject("gps", 3, QVariant())})
                                     << QList<int>{3, 0, 0, 0};
    // A missing count reads as 0 while the other count is kept.
    QTest::newRow("no used count") << QVariant(QVariantList{satelliteObject("gps", QVariant(), 4)})
                                   << QList<int>{0, 4, 0, 0};
    QTest::newRow("sbas skipped") << QVariant(
        QVariantList{satelliteObject("gps", 7, 11), satelliteObject("sbas", 2, 2)})
                                  << QList<int>{7, 11, 0, 0};
    QTest::newRow("no name") << QVariant(QVariantList{QVariantMap{{"used_cnt", 3}}}) << QList<int>{0, 0, 0, 0};
    // Elements that are not objects are skipped. Later valid objects are still read.
    QTest::newRow("element not an object")
        << QVariant(QVariantList{QVariant("gps"), 5, satelliteObject("glonass", 1, 2)}) << QList<int>{0, 0, 1, 2};
    // The value must be a list. A lone object or a string is ignored, and all counts stay 0.
    QTest::newRow("object, not an array") << QVariant(satelliteObject("gps", 7, 11)) << QList<int>{0, 0, 0, 0};
    QTest::newRow("string") << QVariant("gps") << QList<int>{0, 0, 0, 0};
}

void tst_StateData::satelliteCounts()
{
    QFETCH(QVariant, satellites);
    QFETCH(QList<int>, counts);

    const StateData state = StateData::fromVM(single("gnss_satellites", satellites));
    QCOMPARE(state.gpsSatelliteCount(), counts.at(0));
    QCOMPARE(state.gpsVisibleSatelliteCount(), counts.at(1));
    QCOMPARE(state.glonassSatelliteCount(), counts.at(2));
    QCOMPARE(state.glonassVisibleSatelliteCount(), counts.at(3));
}

void tst_StateData::position_data()
{
    QTest::addColumn<QVariant>("gnss");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");

    QTest::newRow("numbers") << QVariant(QVariantMap{{"latitude", 55.75}, {"longitude", -37.5}}) << 55.75 << -37.5;
    // Coordinates follow the number rule: "12.5" parses, and "x" gives 0.
    QTest::newRow("texts") << QVariant(QVariantMap{{"latitude", "12.5"}, {"longitude", "x"}}) << 12.5 << 0.0;
    QTest::newRow("one missing") << QVariant(QVariantMap{{"longitude", 3.0}}) << 0.0 << 3.0;
    // The value must be an object with latitude and longitude keys. A list gives 0 for both.
    QTest::newRow("not an object") << QVariant(QVariantList{55.75, 37.5}) << 0.0 << 0.0;
}

void tst_StateData::position()
{
    QFETCH(QVariant, gnss);
    QFETCH(double, latitude);
    QFETCH(double, longitude);

    const StateData state = StateData::fromVM(single("gnss", gnss));
    QCOMPARE(state.gpsLatitude(), latitude);
    QCOMPARE(state.gpsLongitude(), longitude);
}

void tst_StateData::fromEmptyMap()
{
    // Unknown keys are ignored, so the result equals a default record.
    const StateData state = StateData::fromVM(QVariantMap{{"unknown_key", 12}});
    QVERIFY(state == StateData());
    QVERIFY(state.version().isEmpty());
    // Unlike a default-constructed record, whose offset is 0, fromVM() reports the offset as not
    // given when its key is absent.
    QCOMPARE(state.localTimeOffset(), OffsetNotGiven);
    QVERIFY(state.initValues().isEmpty());
}

// A QCoreApplication is enough because nothing needs a GUI. The moc include is required because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_StateData)
#include "tst_statedata.moc"

/*
 * Builds inputs for hardening tests of a service that reads status, configuration and satellite
 * data. The first three builders fill the orvel types with plausible values, and the markup
 * builders start from those values. The wrong-typed builders put values from a fixed table under
 * the real key names. The remaining builders write raw JSON bytes that are deeply nested, repeat
 * members, are very large or are cut short. Every builder derives its output only from its integer
 * argument, so the same index always yields the same payload, and table lookups wrap by modulo.
 */
#include "HostilePayloads.h"

#include "ConfigData.h"
#include "Satellite.h"
#include "StateData.h"

#include <QJsonDocument>
#include <QStringList>

#include <limits>

namespace payload {

namespace {

// The keys packed, as they read best: clang-format would give some lists a line a key.
// clang-format off
const QStringList STATUS_KEYS = {
    QStringLiteral("stratum"), QStringLiteral("version"), QStringLiteral("uptime_sec"),
    QStringLiteral("last_sync_uptime_sec"), QStringLiteral("timeISO8601_utc"),
    QStringLiteral("timeISO8601_offset"), QStringLiteral("correction_sum_sec"),
    QStringLiteral("last_offset_sec"), QStringLiteral("peak_offset_sec"), QStringLiteral("current_source"),
    QStringLiteral("errors"), QStringLiteral("gnss_satellites"), QStringLiteral("gnss")};

// Uses the real configuration key constants so that the wrong-typed values land under the same
// names the service looks up, 15 keys in all.
const QStringList CONFIG_KEYS = {
    orvel::config::OFFSET_LIMIT_MS, orvel::config::CORRECTION_STEP_MS, orvel::config::NTP_SERVERS,
    orvel::config::GNSS_SERIAL_PORT_NAME, orvel::config::GNSS_SERIAL_PORT_BAUD_RATE,
    orvel::config::GNSS_SERIAL_PORT_PROTO, orvel::config::GNSS_SERIAL_PORT_STOPBITS,
    orvel::config::GNSS_SERIAL_PORT_PARITY, orvel::config::GNSS_SERIAL_PORT_FLOWCONTROL,
    orvel::config::GNSS_SERIAL_PORT_PPS_PINOUT, orvel::config::GNSS_SENDER_SERIAL_PORT_NAME,
    orvel::config::GNSS_SENDER_SERIAL_PORT_BAUD_RATE, orvel::config::DEBUG_LOGGING,
    orvel::config::ADJTIMEX_TUNING, orvel::config::DISABLE_GPS};

const QStringList SATELLITE_KEYS = {
    QStringLiteral("system"), QStringLiteral("number"), QStringLiteral("carrier_frequency_slot_number"),
    QStringLiteral("height"), QStringLiteral("azimuth"), QStringLiteral("SNR")};
// clang-format on

// One value of each JSON type, and numbers at and beyond every width we read into.
QVariant oddValue(int index)
{
    // The 22 entries include 2147483648 and -2147483649, one past each end of a 32-bit int,
    // 4294967296, one past the 32-bit unsigned maximum, ±9.3e18, just beyond the 64-bit integer
    // range, and 5e-324, the smallest positive double.
    static const QVariantList values = {QStringLiteral("12"),
                                        QStringLiteral("nan"),
                                        QStringLiteral("-inf"),
                                        QString(),
                                        QStringLiteral("1e400"),
                                        true,
                                        false,
                                        QVariant::fromValue(nullptr),
                                        1e300,
                                        -1e300,
                                        9.3e18,
                                        -9.3e18,
                                        2147483648.0,
                                        -2147483649.0,
                                        4294967296.0,
                                        0.5,
                                        -0.5,
                                        5e-324,
                                        QVariantList{1, QStringLiteral("a"), QVariantList{}},
                                        QVariantMap{{QStringLiteral("x"), 1}},
                                        QVariantList{},
                                        QVariantMap{}};
    // The index must not be negative; index 25 gives 25 % 22 = 3, the null QString.
    return values.at(index % values.size());
}

// The entries cover rich-text tags, QString::arg placeholders, character entities, bidirectional
// and zero-width characters with a lone surrogate, a 4096-character run and oversized image
// dimensions.
const QStringList MARKUP = {
    QStringLiteral("<img src=\"/dev/zero\">"),
    QStringLiteral("<b>bold</b><script>alert(1)</script><table><tr><td>x"),
    QStringLiteral("%1 %2 %3 %L1 %%"),
    QStringLiteral("&lt;&amp;&#0;&#x110000;"),
    QStringLiteral("\u202Eevil\u200B\uFEFF") + QChar(0xD800),
    QStringLiteral("<a href=\"file:///etc/passwd\">link</a>\n\t\r"),
    QString(4096, QLatin1Char('W')),
    QStringLiteral("<qt><img src=\"/proc/self/mem\" width=99999 height=99999></qt>"),
};

QString markup(int index)
{
    return MARKUP.at(index % MARKUP.size());
}

} // namespace

// Fields move with step so that repeated calls differ: step 7 gives standalone stratum is false (7
// % 3 = 1), last offset 7 % 5 - 2 = 0 and error flags (7 % 7) << 5 = 0, while step 8 gives flags 1
// << 5 = 32.
QVariantMap goodStatus(int step)
{
    orvel::StateData state;
    state.setStratum(step % 3 == 0 ? orvel::StateData::StandaloneStratum : orvel::StateData::GpsStratum);
    state.setVersion(QStringLiteral("2.4.%1").arg(step));
    state.setUptime(3600000 + step * 1000);
    // Kept 1000 below the uptime on the line above, so the last sync always comes before the
    // current uptime.
    state.setLastSyncUptime(3599000 + step * 1000);
    state.setSystemTime(Q_INT64_C(1719791999000) + step * 1000);
    state.setCorrectionSum(12 + step);
    state.setLastOffsetMs(step % 5 - 2);
    state.setPeakOffsetMs(40 + step);
    state.setCurrentSource(QStringLiteral("gps"));
    state.setErrorFlags((step % 7) << 5);
    state.setGpsSatelliteCount(step % 12);
    state.setGpsVisibleSatelliteCount(step % 12 + 3);
    state.setGlonassSatelliteCount(step % 8);
    state.setGlonassVisibleSatelliteCount(step % 8 + 2);
    state.setGpsLatitude(55.75 + step / 1000.0);
    state.setGpsLongitude(37.625);
    return state.toVM();
}

// Sets only 10 of the 15 keys in CONFIG_KEYS; stop bits, parity, flow control and the sender port
// keys are left out. The offset limit cycles through 120000 to 124000.
QVariantMap goodConfig(int step)
{
    using namespace orvel::config;
    return {
        {OFFSET_LIMIT_MS, 120000 + 1000 * (step % 5)},
        {CORRECTION_STEP_MS, 25},
        {NTP_SERVERS, QStringList{QStringLiteral("ntp1.example:123"), QStringLiteral("10.0.0.%1:123").arg(step % 250)}},
        {GNSS_SERIAL_PORT_NAME, QStringLiteral("/dev/ttyS%1").arg(step % 4)},
        {GNSS_SERIAL_PORT_BAUD_RATE, 9600},
        {GNSS_SERIAL_PORT_PROTO, QStringLiteral("nmea")},
        {GNSS_SERIAL_PORT_PPS_PINOUT, 1},
        {DEBUG_LOGGING, step % 2 == 0},
        {ADJTIMEX_TUNING, true},
        {DISABLE_GPS, false},
    };
}

QVariantList goodSatellites(int step)
{
    QVariantList sats;
    for (int i = 0; i < 12; ++i) {
        // The arguments stay inside their field types. System cycles 0–2, number runs 1–12, the
        // signed third value runs −7 to 4, height stays within 0–90, azimuth within 0–359 and SNR
        // within 0–44. For example, i = 3 and step = 5 give height 26 and azimuth 95.
        sats << orvel::visible_satellite(quint8(i % 3), quint8(i + 1), qint8(i - 7), quint8((i * 7 + step) % 91),
                                         quint16((i * 30 + step) % 360), quint8(i * 4))
                    .toVariantMap();
    }
    return sats;
}

// Key i takes table entry variant + i, so each key gets a different wrong type and the whole
// pattern shifts by one entry per variant.
QVariantMap wrongTypedStatus(int variant)
{
    QVariantMap status;
    for (int i = 0; i < STATUS_KEYS.size(); ++i)
        status.insert(STATUS_KEYS.at(i), oddValue(variant + i));
    // Elements of the satellite counts with wrong types inside.
    if (variant % 2 == 0) {
        // Mixes maps with wrong-typed names and counts, including counts far outside any integer
        // range, with elements that are not maps at all.
        status.insert(
            QStringLiteral("gnss_satellites"),
            QVariantList{QVariantMap{{QStringLiteral("name"), 1}, {QStringLiteral("used_cnt"), QStringLiteral("7")}},
                         QVariantMap{{QStringLiteral("name"), QStringLiteral("gps")},
                                     {QStringLiteral("used_cnt"), oddValue(variant)},
                                     {QStringLiteral("visible_cnt"), oddValue(variant + 3)}},
                         QVariantMap{{QStringLiteral("name"), QStringLiteral("glonass")},
                                     {QStringLiteral("used_cnt"), 1e300},
                                     {QStringLiteral("visible_cnt"), -1e300}},
                         QStringLiteral("x"), QVariant::fromValue(nullptr), QVariantList{}});
        status.insert(QStringLiteral("gnss"), QVariantMap{{QStringLiteral("latitude"), oddValue(variant + 5)},
                                                          {QStringLiteral("longitude"), oddValue(variant + 9)}});
    }
    return status;
}

QVariantMap wrongTypedConfig(int variant)
{
    QVariantMap config;
    for (int i = 0; i < CONFIG_KEYS.size(); ++i)
        config.insert(CONFIG_KEYS.at(i), oddValue(variant + i));
    // Even variants turn the server list into an array holding no strings at all.
    if (variant % 2 == 0)
        config.insert(orvel::config::NTP_SERVERS, QVariantList{1, QVariant::fromValue(nullptr), true,
                                                               QVariantMap{{QStringLiteral("a"), 1}}, QVariantList{}});
    return config;
}

QVariantList wrongTypedSatellites(int variant)
{
    QVariantList sats;
    // Offsetting by n makes each of the 8 satellites start one table entry later than the previous
    // one.
    for (int n = 0; n < 8; ++n) {
        QVariantMap sat;
        for (int i = 0; i < SATELLITE_KEYS.size(); ++i)
            sat.insert(SATELLITE_KEYS.at(i), oddValue(variant + n + i));
        sats << sat;
    }
    // Appends five elements that are not objects, giving 13 entries in total.
    sats << QVariant::fromValue(nullptr) << 1 << QStringLiteral("gps") << QVariantList{} << QVariantMap{};
    return sats;
}

QVariantMap markupStatus(int variant)
{
    // Numeric fields stay valid, so only the text handling of the fields replaced below is
    // exercised.
    QVariantMap status = goodStatus(variant);
    status.insert(QStringLiteral("version"), markup(variant));
    status.insert(QStringLiteral("current_source"), markup(variant + 1));
    status.insert(QStringLiteral("timeISO8601_offset"), markup(variant + 2));
    status.insert(QStringLiteral("timeISO8601_utc"), markup(variant + 3));
    status.insert(
        QStringLiteral("gnss_satellites"),
        QVariantList{QVariantMap{{QStringLiteral("name"), markup(variant + 4)}, {QStringLiteral("used_cnt"), 3}}});
    return status;
}

QVariantMap markupConfig(int variant)
{
    using namespace orvel::config;
    QVariantMap config = goodConfig(variant);
    config.insert(NTP_SERVERS,
                  QStringList{markup(variant), markup(variant + 1) + QStringLiteral(":123"), QStringLiteral("%1:%2")});
    config.insert(GNSS_SERIAL_PORT_NAME, markup(variant + 2));
    config.insert(GNSS_SERIAL_PORT_PROTO, markup(variant + 3));
    // Adds a key the service does not know, whose name is itself markup.
    config.insert(markup(variant + 4), markup(variant + 5)); // a key of its own
    return config;
}

QVariantList markupSatellites(int variant)
{
    QVariantList sats = goodSatellites(variant);
    for (int i = 0; i < sats.size(); ++i) {
        // QVariantList::at returns a copy, so the map is edited and then written back through
        // sats[i].
        QVariantMap sat = sats.at(i).toMap();
        sat.insert(QStringLiteral("system"), markup(variant + i));
        sats[i] = sat;
    }
    return sats;
}

// For depth 2 the result is {"stratum":1,"gnss":{"latitude":{"latitude":1}}}, with depth closing
// braces plus one for the outer object.
QByteArray nestedObject(int depth)
{
    QByteArray text = "{\"stratum\":1,\"gnss\":";
    for (int i = 0; i < depth; ++i)
        text += "{\"latitude\":";
    text += "1";
    text += QByteArray(depth, '}');
    return text + "}";
}

QByteArray nestedArray(int depth)
{
    // For depth 3 the result is [[[]]]; depth 0 gives an empty array.
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// Each round repeats the gnss and gnss_satellites members inside one object, so count 0 yields
// {"stratum":1} with no duplicates.
QByteArray repeatedMembers(int count)
{
    QByteArray text = "{\"stratum\":1";
    for (int i = 0; i < count; ++i)
        text += ",\"gnss\":{\"latitude\":[1,2,3]},\"gnss_satellites\":[{\"name\":\"gps\"}]";
    return text + "}";
}

QByteArray hugeText(int bytes)
{
    // The output is about one and a half times bytes long: version holds bytes characters and
    // current_source holds half that many.
    return "{\"stratum\":1,\"version\":\"" + QByteArray(bytes, 'v') + "\",\"current_source\":\""
           + QByteArray(bytes / 2, '<') + "\"}";
}

QByteArray hugeArray(int elements)
{
    // Commas go only before elements after the first, so zero elements yields [] and the array
    // stays valid JSON at every size.
    QByteArray text = "[";
    for (int i = 0; i < elements; ++i) {
        if (i > 0)
            text += ',';
        text += "{\"system\":\"gps\",\"number\":" + QByteArray::number(i % 256)
                + ",\"height\":" + QByteArray::number(i % 91) + ",\"azimuth\":" + QByteArray::number(i % 360)
                + ",\"SNR\":" + QByteArray::number(i % 50) + "}";
    }
    return text + "]";
}

QByteArray truncated(const QByteArray &json)
{
    // Keeps the first half, rounded down; an 11-byte document keeps 5 bytes, which normally leaves
    // brackets unclosed.
    return json.left(json.size() / 2);
}

} // namespace payload

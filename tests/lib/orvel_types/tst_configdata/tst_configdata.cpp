/*
 * Checks that ConfigData reads and writes the service's configuration object. Each test either
 * builds a value with sample() or parses JSON text through fromJson(), then checks the getters,
 * the map produced, validity, equality, clearing and the description lines. The key rows fix every
 * orvel::config constant to an exact member name. The round-trip test ties toVariantMap and
 * fromVariantMap together through real JSON text.
 */
#include "ConfigData.h"
#include "NetAddress.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using fixture::address;
using orvel::ConfigData;
using orvel::NetAddressData;
using orvel::NetAddressDataList;

namespace {

// The map as the controller gets it: parsed from the service's JSON text.
QVariantMap fromJson(const QByteArray &json)
{
    // A parse error or a top level that is not an object gives an empty object, so the test then
    // sees an empty map rather than a failure.
    return QJsonDocument::fromJson(json).object().toVariantMap();
}

// Only four fields are set here, so toVariantMap of this value is expected to hold exactly their
// four keys and no others.
ConfigData sample()
{
    ConfigData data;
    data.setOffsetLimit(120000);
    data.setCorrectionStep(25);
    data.setServerList({address(QStringLiteral("10.0.0.1"), 123), address(QStringLiteral("ntp1"), 4123)});
    data.setGpsSerialPort(QStringLiteral("/dev/ttyS0"));
    return data;
}

} // namespace

class tst_ConfigData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keys_data();
    void keys();
    void keysAreDistinct();
    void fromVariantMap_data();
    void fromVariantMap();
    void toVariantMap();
    void roundTripThroughJson();
    void validity_data();
    void validity();
    void equality_data();
    void equality();
    void clear();
    void description();
};

// Each row is named after its constant, so a failing row names the constant whose text has drifted
// from what the service uses.
void tst_ConfigData::keys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");

    using namespace orvel::config;
    QTest::newRow("OFFSET_LIMIT_MS") << OFFSET_LIMIT_MS << "offset limit";
    QTest::newRow("CORRECTION_STEP_MS") << CORRECTION_STEP_MS << "correction step ms";
    QTest::newRow("NTP_SERVERS") << NTP_SERVERS << "servers";
    QTest::newRow("GNSS_SERIAL_PORT_NAME") << GNSS_SERIAL_PORT_NAME << "gps serial port";
    QTest::newRow("GNSS_SERIAL_PORT_BAUD_RATE") << GNSS_SERIAL_PORT_BAUD_RATE << "gps serial port baud rate";
    QTest::newRow("GNSS_SERIAL_PORT_PROTO") << GNSS_SERIAL_PORT_PROTO << "gps serial port protocol";
    QTest::newRow("GNSS_SERIAL_PORT_STOPBITS") << GNSS_SERIAL_PORT_STOPBITS << "gps serial port stop bits";
    QTest::newRow("GNSS_SERIAL_PORT_PARITY") << GNSS_SERIAL_PORT_PARITY << "gps serial port odd";
    QTest::newRow("GNSS_SERIAL_PORT_FLOWCONTROL") << GNSS_SERIAL_PORT_FLOWCONTROL << "gps serial port flow control";
    QTest::newRow("GNSS_SERIAL_PORT_PPS_PINOUT") << GNSS_SERIAL_PORT_PPS_PINOUT << "gps serial port pps pinout";
    QTest::newRow("GNSS_SENDER_SERIAL_PORT_NAME") << GNSS_SENDER_SERIAL_PORT_NAME << "gps sender serial port";
    QTest::newRow("GNSS_SENDER_SERIAL_PORT_BAUD_RATE")
        << GNSS_SENDER_SERIAL_PORT_BAUD_RATE << "gps sender serial port baud rate";
    QTest::newRow("DEBUG_LOGGING") << DEBUG_LOGGING << "debug logging";
    QTest::newRow("ADJTIMEX_TUNING") << ADJTIMEX_TUNING << "adjtimex tuning";
    QTest::newRow("DISABLE_GPS") << DISABLE_GPS << "disable gps";
}

// The service names the members of its configuration object with these exact texts.
void tst_ConfigData::keys()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    // Plain string equality, so a difference in case or spacing fails the row.
    QCOMPARE(key, text);
}

void tst_ConfigData::keysAreDistinct()
{
    using namespace orvel::config;
    const QStringList keys{OFFSET_LIMIT_MS,
                           CORRECTION_STEP_MS,
                           NTP_SERVERS,
                           GNSS_SERIAL_PORT_NAME,
                           GNSS_SERIAL_PORT_BAUD_RATE,
                           GNSS_SERIAL_PORT_PROTO,
                           GNSS_SERIAL_PORT_STOPBITS,
                           GNSS_SERIAL_PORT_PARITY,
                           GNSS_SERIAL_PORT_FLOWCONTROL,
                           GNSS_SERIAL_PORT_PPS_PINOUT,
                           GNSS_SENDER_SERIAL_PORT_NAME,
                           GNSS_SENDER_SERIAL_PORT_BAUD_RATE,
                           DEBUG_LOGGING,
                           ADJTIMEX_TUNING,
                           DISABLE_GPS};
    // A QSet drops duplicates, so its size equals the list size only when all 15 key texts differ.
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
}

void tst_ConfigData::fromVariantMap_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<uint>("offsetLimit");
    QTest::addColumn<uint>("correctionStep");
    QTest::addColumn<QStringList>("servers");
    QTest::addColumn<QString>("gpsSerialPort");

    // The sender port and debug logging members have no column here; this row only checks that
    // their presence leaves the four checked fields parsed correctly.
    QTest::newRow("full object") << QByteArray(R"({"offset limit": 120000, "correction step ms": 25,
                          "servers": ["10.0.0.1:123", "ntp1:4123"], "gps serial port": "/dev/ttyS0",
                          "gps sender serial port": "/dev/ttyS1", "debug logging": true})")
                                 << 120000u << 25u << QStringList({"10.0.0.1:123", "ntp1:4123"}) << "/dev/ttyS0";
    // A missing member leaves the field at zero or empty, as for a default ConfigData.
    QTest::newRow("empty object") << QByteArray("{}") << 0u << 0u << QStringList() << "";
    // A server text without a colon takes port 123, so "ntp1" comes back as "ntp1:123".
    QTest::newRow("server without a port takes 123")
        << QByteArray(R"({"servers": ["ntp1"]})") << 0u << 0u << QStringList({"ntp1:123"}) << "";
    // Only the "gps serial port" member fills gpsSerialPort; the sender's member must not leak
    // into it.
    QTest::newRow("sender port is not the receiver port")
        << QByteArray(R"({"gps sender serial port": "/dev/ttyS1"})") << 0u << 0u << QStringList() << "";
    // 1500.4 becomes 1500 and 24.5 becomes 25, so values are rounded to the nearest integer with
    // halves going up, not truncated.
    QTest::newRow("fractional milliseconds round")
        << QByteArray(R"({"offset limit": 1500.4, "correction step ms": 24.5})") << 1500u << 25u << QStringList() << "";
}

void tst_ConfigData::fromVariantMap()
{
    QFETCH(QByteArray, json);
    QFETCH(uint, offsetLimit);
    QFETCH(uint, correctionStep);
    QFETCH(QStringList, servers);
    QFETCH(QString, gpsSerialPort);

    const ConfigData data = ConfigData::fromVariantMap(fromJson(json));
    QCOMPARE(data.offsetLimit(), offsetLimit);
    QCOMPARE(data.correctionStep(), correctionStep);
    QStringList texts;
    // Servers are compared as "host:port" texts, so both their order and their ports matter.
    for (const NetAddressData &server : data.serverList())
        texts << server.toString();
    QCOMPARE(texts, servers);
    QCOMPARE(data.gpsSerialPort(), gpsSerialPort);
}

void tst_ConfigData::toVariantMap()
{
    const QVariantMap map = sample().toVariantMap();
    // QVariantMap keeps keys sorted, so the expected list is alphabetical, not in field order.
    QCOMPARE(map.keys(), QStringList({"correction step ms", "gps serial port", "offset limit", "servers"}));
    QCOMPARE(map.value(orvel::config::OFFSET_LIMIT_MS).toUInt(), 120000u);
    QCOMPARE(map.value(orvel::config::CORRECTION_STEP_MS).toUInt(), 25u);
    QCOMPARE(map.value(orvel::config::NTP_SERVERS).toStringList(), QStringList({"10.0.0.1:123", "ntp1:4123"}));
    QCOMPARE(map.value(orvel::config::GNSS_SERIAL_PORT_NAME).toString(), QStringLiteral("/dev/ttyS0"));
}

void tst_ConfigData::roundTripThroughJson()
{
    const ConfigData data = sample();
    // Goes through real JSON text so that the number formatting and the parsing are both
    // exercised, as they are with the service.
    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(data.toVariantMap())).toJson();
    const QVariantMap map = fromJson(json);
    // Integers go out without a fractional part, as the service expects.
    QVERIFY2(json.contains("\"offset limit\": 120000,") || json.contains("\"offset limit\": 120000\n"),
             json.constData());
    // Parsing what toVariantMap wrote must give back an equal value, with servers in the same
    // order.
    QCOMPARE(ConfigData::fromVariantMap(map), data);
    // The default value must survive the round trip too, so the map written for it must parse back
    // to all zero and empty fields.
    QCOMPARE(ConfigData::fromVariantMap(ConfigData().toVariantMap()), ConfigData());
}

void tst_ConfigData::validity_data()
{
    QTest::addColumn<NetAddressDataList>("servers");
    QTest::addColumn<QString>("gpsSerialPort");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("standalone");

    const NetAddressData good = address(QStringLiteral("ntp1"), 123);
    const NetAddressData noPort = address(QStringLiteral("ntp1"), 0);
    const NetAddressData badHost = address(QStringLiteral("ntp_1"), 123);

    // Standalone holds only with no servers and no receiver port; an empty server list still
    // counts as valid.
    QTest::newRow("nothing") << NetAddressDataList() << "" << true << true;
    QTest::newRow("receiver only") << NetAddressDataList() << "/dev/ttyS0" << true << false;
    QTest::newRow("server only") << NetAddressDataList({good}) << "" << true << false;
    QTest::newRow("both") << NetAddressDataList({good}) << "/dev/ttyS0" << true << false;
    // One invalid entry among good ones makes the whole configuration invalid.
    QTest::newRow("server without a port") << NetAddressDataList({good, noPort}) << "" << false << false;
    // The underscore makes the host invalid even though a receiver port is set.
    QTest::newRow("bad host name") << NetAddressDataList({badHost}) << "/dev/ttyS0" << false << false;
}

void tst_ConfigData::validity()
{
    QFETCH(NetAddressDataList, servers);
    QFETCH(QString, gpsSerialPort);
    QFETCH(bool, valid);
    QFETCH(bool, standalone);

    ConfigData data;
    data.setServerList(servers);
    data.setGpsSerialPort(gpsSerialPort);
    QCOMPARE(data.isValid(), valid);
    QCOMPARE(data.isStandalone(), standalone);
}

void tst_ConfigData::equality_data()
{
    QTest::addColumn<ConfigData>("other");

    // Each row changes exactly one field of sample(), so a row that compares equal names the field
    // that operator== ignores.
    ConfigData data = sample();
    data.setOffsetLimit(1);
    QTest::newRow("offset limit") << data;
    data = sample();
    data.setCorrectionStep(50);
    QTest::newRow("correction step") << data;
    data = sample();
    data.setServerList({address(QStringLiteral("10.0.0.1"), 123)});
    QTest::newRow("server list") << data;
    data = sample();
    // Only the host's case differs, so equality must compare host names case-sensitively.
    data.setServerList({address(QStringLiteral("10.0.0.1"), 123), address(QStringLiteral("NTP1"), 4123)});
    QTest::newRow("host case") << data;
    data = sample();
    data.setGpsSerialPort(QStringLiteral("/dev/ttyS1"));
    QTest::newRow("receiver port") << data;
}

void tst_ConfigData::equality()
{
    QFETCH(ConfigData, other);
    const ConfigData data = sample();
    // Both operators are checked both ways, since == and != are separate functions that could
    // disagree.
    QVERIFY(data == sample());
    QVERIFY(!(data != sample()));
    QVERIFY(data != other);
    QVERIFY(!(data == other));
}

void tst_ConfigData::clear()
{
    ConfigData data = sample();
    data.clear();
    // After clear() the value must equal a default-constructed one in every field, including
    // standalone.
    QCOMPARE(data, ConfigData());
    QCOMPARE(data.offsetLimit(), 0u);
    QCOMPARE(data.correctionStep(), 0u);
    QVERIFY(data.serverList().isEmpty());
    QVERIFY(data.gpsSerialPort().isEmpty());
    QVERIFY(data.isStandalone());
}

void tst_ConfigData::description()
{
    // Expects one line per field of sample(), in the order offset limit, correction step, servers
    // and receiver port.
    const QStringList lines = sample().description();
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines.at(0).contains(QLatin1String("120000")), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).contains(QLatin1String("25")), qPrintable(lines.at(1)));
    QVERIFY2(lines.at(2).contains(QLatin1String("10.0.0.1:123")) && lines.at(2).contains(QLatin1String("ntp1:4123")),
             qPrintable(lines.at(2)));
    QVERIFY2(lines.at(3).contains(QLatin1String("/dev/ttyS0")), qPrintable(lines.at(3)));
}

// QTEST_APPLESS_MAIN creates no QCoreApplication, which these value-only tests do not need.
QTEST_APPLESS_MAIN(tst_ConfigData)
#include "tst_configdata.moc"

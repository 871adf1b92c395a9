/*
 * Checks NetAddressData, a host and port pair, in several areas. It parses "host:port" text with a
 * default port and validates the host name and the port range. It also covers the text form,
 * equality and ordering. Values are built with fixture::address from a host and an int port, so
 * out-of-range ports can be stored and checked. The ordering rows and the sort test show that <
 * and > compare the "host:port" texts, not numbers.
 */
#include "NetAddress.h"
#include "NetAddressData.h"

#include <QtTest>

#include <algorithm>
#include <limits>
#include <type_traits>

using fixture::address;
using orvel::NetAddressData;

class tst_NetAddressData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultAndClear();
    void defaultPort();
    void fromString_data();
    void fromString();
    void isValid_data();
    void isValid();
    void toString_data();
    void toString();
    void equality();
    void order_data();
    void order();
    void sortsByText();
};

void tst_NetAddressData::defaultAndClear()
{
    NetAddressData value;
    QVERIFY(value.host().isNull());
    // A default value has a null host and port 0, which is invalid.
    QCOMPARE(value.port(), 0);
    QVERIFY(!value.isValid());

    value = address(QStringLiteral("ntp1"), 123);
    QVERIFY(value.isValid());
    value.clear();
    QVERIFY(value.host().isNull());
    QCOMPARE(value.port(), 0);
    // clear() must return the value to exactly the default state.
    QCOMPARE(value, NetAddressData());
}

// Bound to references, which need a definition of the constant to link: this test is built
// without optimisation, so nothing folds them away.
void tst_NetAddressData::defaultPort()
{
    // Pins the declared type, so a change to int or to a non-const member fails at compile time.
    static_assert(std::is_same<decltype(NetAddressData::NTP_DEFAULT_PORT), const quint16>::value,
                  "the default port is a quint16");
    QCOMPARE(NetAddressData::NTP_DEFAULT_PORT, quint16(123));
    // std::max binds its arguments to references, so this line needs a real definition of the
    // constant to link.
    QCOMPARE(std::max<quint16>(NetAddressData::NTP_DEFAULT_PORT, 1), quint16(123));
}

void tst_NetAddressData::fromString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("defaultPort");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("hostIsNull");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("valid");

    QTest::newRow("host and port") << "10.0.0.1:123" << 123 << "10.0.0.1" << false << 123 << true;
    QTest::newRow("host only takes the default") << "ntp1" << 123 << "ntp1" << false << 123 << true;
    QTest::newRow("default other than 123") << "ntp1" << 4123 << "ntp1" << false << 4123 << true;
    QTest::newRow("explicit port beats the default") << "ntp1:200" << 123 << "ntp1" << false << 200 << true;
    // An empty text after the colon gives port 0, not the default, so the address is invalid.
    QTest::newRow("empty port part") << "ntp1:" << 123 << "ntp1" << false << 0 << false;
    // The host is empty but not null, and the port is still parsed, so each part is handled on its
    // own.
    QTest::newRow("empty host part") << ":123" << 123 << "" << false << 123 << false;
    // With more than one colon nothing is taken: the host stays null and the port 0, and the
    // default is not applied.
    QTest::newRow("three parts") << "ntp1:123:5" << 123 << "" << true << 0 << false;
    QTest::newRow("two colons only") << "::" << 123 << "" << true << 0 << false;
    // When a colon is present, blanks are trimmed around both the host and the port.
    QTest::newRow("blanks around both parts") << "  ntp1  :  123  " << 123 << "ntp1" << false << 123 << true;
    // Without a colon the text is taken as it stands, so the blanks stay and the host name fails
    // validation.
    QTest::newRow("blanks kept without a colon") << " ntp1 " << 123 << " ntp1 " << false << 123 << false;
    // An out-of-range port gives 0 rather than being clamped or wrapped; 99999 wrapped would be
    // 34463, and 65536 would be 0 either way.
    QTest::newRow("port 99999") << "ntp1:99999" << 123 << "ntp1" << false << 0 << false;
    QTest::newRow("port 0") << "ntp1:0" << 123 << "ntp1" << false << 0 << false;
    QTest::newRow("port 65535") << "ntp1:65535" << 123 << "ntp1" << false << 65535 << true;
    QTest::newRow("port 65536") << "ntp1:65536" << 123 << "ntp1" << false << 0 << false;
    QTest::newRow("negative port") << "ntp1:-1" << 123 << "ntp1" << false << 0 << false;
    QTest::newRow("port not a number") << "ntp1:ntp" << 123 << "ntp1" << false << 0 << false;
    // Only decimal ports are read; the hex form gives 0.
    QTest::newRow("hex port") << "ntp1:0x7b" << 123 << "ntp1" << false << 0 << false;
    // An empty text still takes the default port (53 here) and yields an empty, not null, host,
    // which is invalid.
    QTest::newRow("empty text") << "" << 53 << "" << false << 53 << false;
}

void tst_NetAddressData::fromString()
{
    QFETCH(QString, text);
    QFETCH(int, defaultPort);
    QFETCH(QString, host);
    QFETCH(bool, hostIsNull);
    QFETCH(int, port);
    QFETCH(bool, valid);

    const NetAddressData parsed = NetAddressData::fromString(text, defaultPort);
    QCOMPARE(parsed.host(), host);
    QCOMPARE(parsed.host().isNull(), hostIsNull);
    QCOMPARE(parsed.port(), port);
    QCOMPARE(parsed.isValid(), valid);
}

void tst_NetAddressData::isValid_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("valid");

    QTest::newRow("IPv4") << "10.0.0.1" << 123 << true;
    QTest::newRow("IPv4 limits") << "255.255.255.0" << 123 << true;
    QTest::newRow("out-of-range quad is a host name") << "999.1.1.1" << 123 << true;
    QTest::newRow("five numbers are a host name") << "1.2.3.4.5" << 123 << true;
    QTest::newRow("host name") << "ntp1" << 123 << true;
    QTest::newRow("dotted host name") << "pool.ntp.org" << 123 << true;
    QTest::newRow("inner hyphen and capitals") << "Time-Server.example" << 123 << true;
    QTest::newRow("single character") << "a" << 123 << true;
    QTest::newRow("null host") << QString() << 123 << false;
    QTest::newRow("empty host") << "" << 123 << false;
    // The rows below imply these label rules: every label is non-empty, has no hyphen at either
    // end, and holds only ASCII letters, digits and inner hyphens.
    QTest::newRow("empty label") << "a..b" << 123 << false;
    QTest::newRow("leading hyphen") << "-ntp" << 123 << false;
    QTest::newRow("trailing hyphen") << "ntp-" << 123 << false;
    QTest::newRow("hyphen ending a label") << "ntp-.org" << 123 << false;
    QTest::newRow("trailing dot") << "ntp.org." << 123 << false;
    QTest::newRow("leading dot") << ".ntp" << 123 << false;
    QTest::newRow("underscore") << "ntp_1" << 123 << false;
    QTest::newRow("blank inside") << "ntp 1" << 123 << false;
    QTest::newRow("leading blank") << " ntp1" << 123 << false;
    QTest::newRow("trailing newline") << "ntp1\n" << 123 << false;
    QTest::newRow("IPv4 with trailing newline") << "10.0.0.1\n" << 123 << false;
    QTest::newRow("non-ASCII letter") << QString::fromUtf8("n\xc3\xa4t") << 123 << false;
    // The port is checked as an int against 1 to 65535, so the int extremes are rejected and not
    // truncated into range.
    QTest::newRow("port 0") << "ntp1" << 0 << false;
    QTest::newRow("port 1") << "ntp1" << 1 << true;
    QTest::newRow("port 65535") << "ntp1" << 65535 << true;
    QTest::newRow("port 65536") << "ntp1" << 65536 << false;
    QTest::newRow("port -1") << "ntp1" << -1 << false;
    QTest::newRow("smallest int port") << "ntp1" << std::numeric_limits<int>::min() << false;
    QTest::newRow("largest int port") << "ntp1" << std::numeric_limits<int>::max() << false;
}

void tst_NetAddressData::isValid()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, valid);

    QCOMPARE(address(host, port).isValid(), valid);
}

void tst_NetAddressData::toString_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("text");

    QTest::newRow("address") << "10.0.0.1" << 123 << "10.0.0.1:123";
    // A null host prints as nothing, giving ":0".
    QTest::newRow("default-constructed") << QString() << 0 << ":0";
    // toString prints the stored port as is, even a negative one.
    QTest::newRow("negative port") << "ntp1" << -5 << "ntp1:-5";
    // A "%1" or "%2" in the host must come out unchanged, which would break if the host were
    // inserted before placeholders are substituted.
    QTest::newRow("placeholder in the host") << "ntp%1" << 123 << "ntp%1:123";
    QTest::newRow("placeholder %2 in the host") << "ntp%2" << 7 << "ntp%2:7";
}

void tst_NetAddressData::toString()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, text);

    const NetAddressData value = address(host, port);
    QCOMPARE(value.toString(), text);
    // For valid values the text must parse back to an equal value; the default 1 is never used
    // because the text always carries a port.
    if (value.isValid())
        QCOMPARE(NetAddressData::fromString(text, 1), value);
}

void tst_NetAddressData::equality()
{
    const NetAddressData value = address(QStringLiteral("ntp1"), 123);
    QVERIFY(value == value);
    QVERIFY(!(value != value));
    QCOMPARE(address(QStringLiteral("ntp1"), 123), value);
    // Host comparison is case-sensitive, so "NTP1" differs from "ntp1".
    QVERIFY(address(QStringLiteral("NTP1"), 123) != value);
    QVERIFY(address(QStringLiteral("ntp1"), 124) != value);
    QVERIFY(!(address(QStringLiteral("ntp1"), 124) == value));
}

void tst_NetAddressData::order_data()
{
    QTest::addColumn<QString>("leftHost");
    QTest::addColumn<int>("leftPort");
    QTest::addColumn<QString>("rightHost");
    QTest::addColumn<int>("rightPort");
    QTest::addColumn<bool>("less");
    QTest::addColumn<bool>("greater");

    QTest::newRow("text order, not numeric") << "10.0.0.10" << 123 << "10.0.0.2" << 123 << true << false;
    // "ntp1:1000" sorts before "ntp1:123" because '0' precedes '2', so ports are not compared as
    // numbers.
    QTest::newRow("port compared as text") << "ntp1" << 1000 << "ntp1" << 123 << true << false;
    // Capitals have lower code points than lowercase letters, so "NTP" sorts first.
    QTest::newRow("capitals first") << "NTP" << 123 << "ntp" << 123 << true << false;
    QTest::newRow("reversed") << "10.0.0.2" << 123 << "10.0.0.10" << 123 << false << true;
    QTest::newRow("equal") << "ntp1" << 123 << "ntp1" << 123 << false << false;
}

void tst_NetAddressData::order()
{
    QFETCH(QString, leftHost);
    QFETCH(int, leftPort);
    QFETCH(QString, rightHost);
    QFETCH(int, rightPort);
    QFETCH(bool, less);
    QFETCH(bool, greater);

    const NetAddressData left = address(leftHost, leftPort);
    const NetAddressData right = address(rightHost, rightPort);
    QCOMPARE(left < right, less);
    QCOMPARE(left > right, greater);
    // Swapping the operands must flip the result, which keeps < and > consistent with each other.
    QCOMPARE(right > left, less);
    QCOMPARE(right < left, greater);
    // A value is neither less nor greater than itself, as std::sort requires.
    QVERIFY(!(left < left));
    QVERIFY(!(left > left));
}

void tst_NetAddressData::sortsByText()
{
    orvel::NetAddressDataList list{
        address(QStringLiteral("10.0.0.2"), 123),
        address(QStringLiteral("10.0.0.10"), 123),
        address(QStringLiteral("10.0.0.1"), 123),
    };
    std::sort(list.begin(), list.end());
    QStringList texts;
    for (const NetAddressData &entry : list)
        texts << entry.toString();
    // The colon sorts after the digits.
    QCOMPARE(texts, QStringList({"10.0.0.10:123", "10.0.0.1:123", "10.0.0.2:123"}));
}

// Runs without creating a QCoreApplication.
QTEST_APPLESS_MAIN(tst_NetAddressData)
#include "tst_netaddressdata.moc"

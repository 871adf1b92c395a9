/*
 * Checks visible_satellite in several areas: system names, conversion to and from QVariantMap and
 * through JSON, validity and the empty-marker values, equality, text form and QDataStream bytes.
 * The satellite() helper narrows plain ints to each field's width, so rows can state raw values
 * briefly. The fromVariantMap rows pin how each member is converted: missing, non-numeric,
 * fractional, out-of-range and non-finite input. The stream tests fix a record of seven bytes and
 * check both byte orders.
 */
#include "Satellite.h"

#include <QDataStream>
#include <QJsonDocument>
#include <QtTest>

#include <limits>

using orvel::visible_satellite;
using orvel::visible_satellite_list;

// Needed so that visible_satellite can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(orvel::visible_satellite)

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// Arguments go in the order system, number, slot, height, azimuth, SNR; each cast narrows the int
// to its field's width, so for example -1 given as height would be stored as 255.
visible_satellite satellite(int system, int number, int slot, int height, int azimuth, int snr)
{
    return visible_satellite(quint8(system), quint8(number), qint8(slot), quint8(height), quint16(azimuth),
                             quint8(snr));
}

// A map with a single member, so each row tests one member while the others take their defaults.
QVariantMap single(const QString &key, const QVariant &value)
{
    QVariantMap map;
    map.insert(key, value);
    return map;
}

} // namespace

class tst_Satellite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void systemNames_data();
    void systemNames();

    void fromVariantMap_data();
    void fromVariantMap();
    void toVariantMap();
    void unknownSystemRoundTrip();
    void jsonRoundTrip();

    void isValid_data();
    void isValid();
    void emptyMarkers();
    void equality();

    void toString_data();
    void toString();

    void streamBytes_data();
    void streamBytes();
    void streamRoundTrip_data();
    void streamRoundTrip();
    void shortRead();
};

void tst_Satellite::systemNames_data()
{
    QTest::addColumn<int>("system");
    QTest::addColumn<QString>("name");

    QTest::newRow("gps") << 0 << "gps";
    QTest::newRow("glonass") << 1 << "glonass";
    QTest::newRow("sbas") << 2 << "sbas";
    QTest::newRow("undef") << 3 << "undef";
    // A value outside 0 to 3 gives a null QString, and the test checks nullness as well as the
    // text.
    QTest::newRow("4") << 4 << QString();
    QTest::newRow("-1") << -1 << QString();
}

void tst_Satellite::systemNames()
{
    QFETCH(int, system);
    QFETCH(QString, name);

    const QString actual = orvel::satSystemName(static_cast<orvel::SatelliteSystem>(system));
    QCOMPARE(actual, name);
    QCOMPARE(actual.isNull(), name.isNull());
}

void tst_Satellite::fromVariantMap_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<visible_satellite>("expected");

    // The numbers are doubles, as they arrive after JSON parsing.
    const QVariantMap full{{"system", "glonass"}, {"number", 12.0},   {"carrier_frequency_slot_number", -7.0},
                           {"height", 45.0},      {"azimuth", 270.0}, {"SNR", 38.0}};
    QTest::newRow("complete") << full << satellite(1, 12, -7, 45, 270, 38);
    QVariantMap extra = full;
    // Lookup is by exact key, so "snr" in lower case and "elevation" are ignored.
    extra.insert("snr", 99);
    extra.insert("elevation", 10);
    QTest::newRow("extra keys ignored") << extra << satellite(1, 12, -7, 45, 270, 38);
    // With no members at all, the system falls back to undef (3) and the number to 255, while the
    // other fields are 0.
    QTest::newRow("empty") << QVariantMap() << satellite(3, 255, 0, 0, 0, 0);

    QTest::newRow("gps") << single("system", "gps") << satellite(0, 255, 0, 0, 0, 0);
    QTest::newRow("sbas") << single("system", "sbas") << satellite(2, 255, 0, 0, 0, 0);
    // System names match case-sensitively, so "GPS" and "Glonass" fall back to undef, and so does
    // a number given as the system.
    QTest::newRow("GPS") << single("system", "GPS") << satellite(3, 255, 0, 0, 0, 0);
    QTest::newRow("Glonass") << single("system", "Glonass") << satellite(3, 255, 0, 0, 0, 0);
    QTest::newRow("undef") << single("system", "undef") << satellite(3, 255, 0, 0, 0, 0);
    QTest::newRow("empty name") << single("system", "") << satellite(3, 255, 0, 0, 0, 0);
    QTest::newRow("system number") << single("system", 1) << satellite(3, 255, 0, 0, 0, 0);

    // A member that is present but cannot be converted gives 0, unlike a missing number, which
    // gives 255.
    QTest::newRow("number not numeric") << single("number", "twelve") << satellite(3, 0, 0, 0, 0, 0);
    QTest::newRow("number null") << single("number", QVariant::fromValue(nullptr)) << satellite(3, 0, 0, 0, 0, 0);
    // Numeric text is converted like a number.
    QTest::newRow("number text") << single("number", "17") << satellite(3, 17, 0, 0, 0, 0);
    // 300 becomes 44, which is 300 − 256, so out-of-range values wrap into the field rather than
    // clamp.
    QTest::newRow("number 300") << single("number", 300.0) << satellite(3, 44, 0, 0, 0, 0);
    // 4.5 becomes 5: fractions round to the nearest integer with halves going up.
    QTest::newRow("number half up") << single("number", 4.5) << satellite(3, 5, 0, 0, 0, 0);
    // 200 in the signed 8-bit slot becomes 200 − 256 = −56.
    QTest::newRow("slot 200") << single("carrier_frequency_slot_number", 200.0) << satellite(3, 255, -56, 0, 0, 0);
    QTest::newRow("slot -7") << single("carrier_frequency_slot_number", -7.0) << satellite(3, 255, -7, 0, 0, 0);
    // −1 becomes 255 in the unsigned 8-bit height.
    QTest::newRow("height -1") << single("height", -1.0) << satellite(3, 255, 0, 255, 0, 0);
    // 70000 becomes 70000 − 65536 = 4464 in the 16-bit azimuth.
    QTest::newRow("azimuth 70000") << single("azimuth", 70000.0) << satellite(3, 255, 0, 0, 4464, 0);
    // A boolean true converts to 1.
    QTest::newRow("azimuth bool") << single("azimuth", true) << satellite(3, 255, 0, 0, 1, 0);
    // A list is not numeric, so SNR becomes 0.
    QTest::newRow("SNR list") << single("SNR", QVariantList{40}) << satellite(3, 255, 0, 0, 0, 0);
    QTest::newRow("snr in other case") << single("snr", 40) << satellite(3, 255, 0, 0, 0, 0);
    // 2^40 + 7 keeps only its low eight bits, giving 7.
    QTest::newRow("height 2^40+7") << single("height", 1099511627783.0) << satellite(3, 255, 0, 7, 0, 0);
    // NaN, infinity and −1e300 all give 0 instead of a wrapped value.
    QTest::newRow("number NaN") << single("number", NaN) << satellite(3, 0, 0, 0, 0, 0);
    QTest::newRow("azimuth infinity") << single("azimuth", Inf) << satellite(3, 255, 0, 0, 0, 0);
    QTest::newRow("height -1e300") << single("height", -1e300) << satellite(3, 255, 0, 0, 0, 0);
}

void tst_Satellite::fromVariantMap()
{
    QFETCH(QVariantMap, map);
    QFETCH(visible_satellite, expected);

    const visible_satellite actual = visible_satellite::fromVariantMap(map);
    // The text form covers all six fields and makes a readable failure message.
    QCOMPARE(actual.toString(), expected.toString());
}

void tst_Satellite::toVariantMap()
{
    // Values are written as ints; the keys sort with "SNR" first because capitals precede
    // lowercase letters.
    const QVariantMap map = satellite(1, 200, -7, 90, 65535, 255).toVariantMap();

    QCOMPARE(map.keys(),
             (QStringList{"SNR", "azimuth", "carrier_frequency_slot_number", "height", "number", "system"}));
    QCOMPARE(map.value("system"), QVariant(QStringLiteral("glonass")));
    QCOMPARE(map.value("number"), QVariant(200));
    QCOMPARE(map.value("carrier_frequency_slot_number"), QVariant(-7));
    QCOMPARE(map.value("height"), QVariant(90));
    QCOMPARE(map.value("azimuth"), QVariant(65535));
    QCOMPARE(map.value("SNR"), QVariant(255));
}

void tst_Satellite::unknownSystemRoundTrip()
{
    const visible_satellite original = satellite(7, 5, 127, 10, 20, 30);
    const QVariantMap map = original.toVariantMap();
    // An unknown system is written as an empty string, not as a number or a null variant.
    QCOMPARE(map.value("system").userType(), int(QMetaType::QString));
    QVERIFY(map.value("system").toString().isEmpty());

    visible_satellite read = visible_satellite::fromVariantMap(map);
    QCOMPARE(int(read.satellite_system), int(orvel::satellite_undef));
    // Reading the empty name gives undef, so the system is put back and == then compares only the
    // other five fields.
    read.satellite_system = original.satellite_system;
    QVERIFY(read == original);
}

// The satellites endpoint carries the map form through JSON, where every number is a double.
void tst_Satellite::jsonRoundTrip()
{
    // The entries include the marker and maximum values, so the extremes must survive being
    // carried as JSON numbers.
    const visible_satellite_list list = {satellite(0, 1, 0, 0, 0, 0), satellite(1, 24, -7, 90, 359, 50),
                                         satellite(2, 255, 127, 255, 65535, 255)};
    QVariantList elements;
    for (const visible_satellite &s : list)
        elements.append(s.toVariantMap());
    const QByteArray json = QJsonDocument::fromVariant(elements).toJson(QJsonDocument::Compact);

    const QVariantList parsed = QJsonDocument::fromJson(json).toVariant().toList();
    QCOMPARE(parsed.size(), list.size());
    for (int i = 0; i < list.size(); ++i)
        QVERIFY(visible_satellite::fromVariantMap(parsed.at(i).toMap()) == list.at(i));
}

void tst_Satellite::isValid_data()
{
    QTest::addColumn<visible_satellite>("satellite");
    QTest::addColumn<bool>("valid");

    // Together the rows imply these limits for validity: height 0 to 90, azimuth 0 to 359 and
    // system 0 to 3. The marker values 127 for the slot and 255 for SNR do not make a satellite
    // invalid.
    QTest::newRow("zenith, 359") << satellite(0, 1, 0, 90, 359, 40) << true;
    QTest::newRow("horizon, north") << satellite(2, 1, 0, 0, 0, 40) << true;
    QTest::newRow("undef, no SNR, no slot") << satellite(3, 0, 127, 10, 10, 255) << true;
    QTest::newRow("elevation 91") << satellite(0, 1, 0, 91, 10, 40) << false;
    QTest::newRow("elevation 255") << satellite(0, 1, 0, 255, 10, 40) << false;
    QTest::newRow("azimuth 360") << satellite(0, 1, 0, 10, 360, 40) << false;
    QTest::newRow("azimuth 65535") << satellite(0, 1, 0, 10, 65535, 40) << false;
    QTest::newRow("system 4") << satellite(4, 1, 0, 10, 10, 40) << false;
}

void tst_Satellite::isValid()
{
    QFETCH(visible_satellite, satellite);
    QFETCH(bool, valid);

    QCOMPARE(satellite.isValid(), valid);
}

void tst_Satellite::emptyMarkers()
{
    // The marker values are slot 127, height 255, azimuth 65535 and SNR 255.
    const visible_satellite empty = satellite(0, 1, 127, 255, 65535, 255);
    QVERIFY(empty.isEmptyCarrierFrequencySlotNumber());
    QVERIFY(empty.isEmptyHeightMaskDegrees());
    QVERIFY(empty.isEmptyAzimutDegrees());
    QVERIFY(empty.isEmptySignalNoiseRatio());

    // Values just off the markers, including −128 for the slot, must not count as empty.
    const visible_satellite filled = satellite(0, 1, -128, 254, 65534, 254);
    QVERIFY(!filled.isEmptyCarrierFrequencySlotNumber());
    QVERIFY(!filled.isEmptyHeightMaskDegrees());
    QVERIFY(!filled.isEmptyAzimutDegrees());
    QVERIFY(!filled.isEmptySignalNoiseRatio());
}

void tst_Satellite::equality()
{
    const visible_satellite base = satellite(1, 12, -7, 45, 270, 38);
    QVERIFY(base == base);
    QVERIFY(base == satellite(1, 12, -7, 45, 270, 38));

    // Each entry differs from base in exactly one field, so == must compare every field.
    const visible_satellite others[] = {satellite(0, 12, -7, 45, 270, 38), satellite(1, 13, -7, 45, 270, 38),
                                        satellite(1, 12, -6, 45, 270, 38), satellite(1, 12, -7, 46, 270, 38),
                                        satellite(1, 12, -7, 45, 271, 38), satellite(1, 12, -7, 45, 270, 39)};
    for (const visible_satellite &other : others) {
        QVERIFY2(other != base, qPrintable(other.toString()));
        QVERIFY(!(other == base));
    }
}

void tst_Satellite::toString_data()
{
    QTest::addColumn<visible_satellite>("satellite");
    QTest::addColumn<QString>("text");

    // Known systems print in upper case, others as "unknown (n)", and markers print as their raw
    // numbers.
    QTest::newRow("gps") << satellite(0, 5, 0, 45, 270, 38)
                         << "satellite_system: GPS; on_board_number: 5; "
                            "carrier_frequency_slot_number: 0; height_mask_degrees: 45; "
                            "azimuth_degrees: 270; signal_noise_ratio: 38";
    QTest::newRow("glonass, negative slot") << satellite(1, 12, -7, 0, 0, 0)
                                            << "satellite_system: GLONASS; on_board_number: 12; "
                                               "carrier_frequency_slot_number: -7; height_mask_degrees: 0; "
                                               "azimuth_degrees: 0; signal_noise_ratio: 0";
    QTest::newRow("sbas, markers") << satellite(2, 255, 127, 255, 65535, 255)
                                   << "satellite_system: SBAS; on_board_number: 255; "
                                      "carrier_frequency_slot_number: 127; height_mask_degrees: 255; "
                                      "azimuth_degrees: 65535; signal_noise_ratio: 255";
    QTest::newRow("undef") << satellite(3, 1, 1, 1, 1, 1)
                           << "satellite_system: unknown (3); on_board_number: 1; "
                              "carrier_frequency_slot_number: 1; height_mask_degrees: 1; "
                              "azimuth_degrees: 1; signal_noise_ratio: 1";
    QTest::newRow("system 9") << satellite(9, 1, -128, 1, 1, 1)
                              << "satellite_system: unknown (9); on_board_number: 1; "
                                 "carrier_frequency_slot_number: -128; height_mask_degrees: 1; "
                                 "azimuth_degrees: 1; signal_noise_ratio: 1";
}

void tst_Satellite::toString()
{
    QFETCH(visible_satellite, satellite);
    QFETCH(QString, text);

    QCOMPARE(satellite.toString(), text);
}

void tst_Satellite::streamBytes_data()
{
    QTest::addColumn<int>("byteOrder");
    QTest::addColumn<QByteArray>("bytes");

    // The same satellite is expected as exact bytes under each byte order.
    QTest::newRow("big-endian") << int(QDataStream::BigEndian) << QByteArray::fromHex("0118f92d010e26");
    QTest::newRow("little-endian") << int(QDataStream::LittleEndian) << QByteArray::fromHex("0118f92d0e0126");
}

void tst_Satellite::streamBytes()
{
    QFETCH(int, byteOrder);
    QFETCH(QByteArray, bytes);

    const visible_satellite written = satellite(1, 24, -7, 45, 270, 38);
    QByteArray buffer;
    {
        QDataStream out(&buffer, QIODevice::WriteOnly);
        out.setByteOrder(QDataStream::ByteOrder(byteOrder));
        out << written;
    }
    QCOMPARE(buffer, bytes);

    // Reads the expected bytes back with the same order; atEnd confirms the record used every
    // byte.
    QDataStream in(bytes);
    in.setByteOrder(QDataStream::ByteOrder(byteOrder));
    visible_satellite read;
    in >> read;
    QCOMPARE(in.status(), QDataStream::Ok);
    QVERIFY(in.atEnd());
    QVERIFY(read == written);
}

void tst_Satellite::streamRoundTrip_data()
{
    QTest::addColumn<visible_satellite>("satellite");

    QTest::newRow("zeros") << satellite(0, 0, 0, 0, 0, 0);
    QTest::newRow("markers") << satellite(3, 255, 127, 255, 65535, 255);
    // Values with the top bit set make sure no field is sign-extended or truncated on the way
    // through.
    QTest::newRow("high bits") << satellite(200, 128, -128, 128, 32768, 128);
}

void tst_Satellite::streamRoundTrip()
{
    QFETCH(visible_satellite, satellite);

    QByteArray buffer;
    // Uses QDataStream's default big-endian order.
    QDataStream out(&buffer, QIODevice::WriteOnly);
    out << satellite << satellite;
    // Two records take 14 bytes, so each record is a fixed 7 bytes whatever the values.
    QCOMPARE(buffer.size(), 14);

    QDataStream in(buffer);
    visible_satellite first;
    visible_satellite second;
    in >> first >> second;
    QCOMPARE(in.status(), QDataStream::Ok);
    QVERIFY(first == satellite);
    QVERIFY(second == satellite);
}

void tst_Satellite::shortRead()
{
    // Three bytes are less than one 7-byte record, so the read must fail with ReadPastEnd.
    QDataStream in(QByteArray::fromHex("011805"));
    visible_satellite read;
    in >> read;
    QCOMPARE(in.status(), QDataStream::ReadPastEnd);
}

// QTEST_GUILESS_MAIN creates a QCoreApplication but no GUI.
QTEST_GUILESS_MAIN(tst_Satellite)
#include "tst_satellite.moc"

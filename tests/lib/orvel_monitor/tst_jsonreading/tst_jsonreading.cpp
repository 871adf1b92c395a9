/*
 * Checks orvel's JSON readers against QJsonDocument::fromJson. For texts where no object repeats a
 * member name, readJsonDocument must give exactly the parser's document, and a null one wherever
 * the parser gives null. Any object that repeats a name must make the result null, at any depth
 * and even when a syntax error follows. readJsonObject must give a QVariantMap only for an object
 * with members, and an empty map otherwise.
 */
#include "JsonReading.h"

#include <QtTest>

using orvel::readJsonDocument;
using orvel::readJsonObject;

class tst_JsonReading : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsWhatTheParserReads_data();
    void readsWhatTheParserReads();
    void refusesRepeatedMemberNames_data();
    void refusesRepeatedMemberNames();
    void nestingAsDeepAsTheParserAllows();
    void objectsWithMembersOnly_data();
    void objectsWithMembersOnly();
};

void tst_JsonReading::readsWhatTheParserReads_data()
{
    QTest::addColumn<QByteArray>("text");

    // Names recur across array elements and at different levels here, and none of these counts as
    // a repeat, because each object holds a given name once.
    QTest::newRow("status") << QByteArray(
        R"({"stratum":1,"version":"2.4.1","gnss_satellites":[{"name":"gps","used_cnt":7},)"
        R"({"name":"glonass","used_cnt":5}],"gnss":{"latitude":55.7,"longitude":37.6}})");
    QTest::newRow("same name in sibling objects") << QByteArray(R"([{"a":1},{"a":1}])");
    QTest::newRow("same name at two levels") << QByteArray(R"({"a":{"a":1},"b":{"a":2}})");
    QTest::newRow("values equal to names") << QByteArray(R"({"a":"a","b":"a","c":["a","a"]})");
    // The escaped quotes and the colon belong to the first name, so the name "a" occurs only once
    // as a member of this object.
    QTest::newRow("quote and colon inside a name") << QByteArray(R"({"a\":\"a":1,"a":2})");
    // The escaped backslash is the last character of the first name, and the next quote closes it,
    // so the two names differ.
    QTest::newRow("backslash ending a name") << QByteArray(R"({"a\\":1,"a":2})");
    QTest::newRow("braces inside strings") << QByteArray(R"({"{":"}","[":"]","a":[1,{"b":"}"}]})");
    QTest::newRow("names differing in case") << QByteArray(R"({"gps":1,"GPS":2})");
    // After decoding, the escape is a different character from the plain letter, so the two names
    // are distinct and nothing repeats.
    QTest::newRow("escape and character differ") << QByteArray(R"({"\u00e9":1,"e":2})");
    QTest::newRow("empty object and array") << QByteArray("{}");
    QTest::newRow("not JSON") << QByteArray("<html>");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("unterminated") << QByteArray(R"({"a":[1,2)");
    // The string never closes: the text ends on a backslash inside a name.
    QTest::newRow("unterminated string at the end") << QByteArray(R"({"a\)");
}

// Without a repeated name the document is exactly the parser's.
void tst_JsonReading::readsWhatTheParserReads()
{
    QFETCH(QByteArray, text);
    const QJsonDocument expected = QJsonDocument::fromJson(text);
    const QJsonDocument read = readJsonDocument(text);
    // Nullness is compared first so that a document wrongly accepted or refused shows as a plain
    // true/false mismatch.
    QCOMPARE(read.isNull(), expected.isNull());
    QCOMPARE(read, expected);
}

void tst_JsonReading::refusesRepeatedMemberNames_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("numbers") << QByteArray(R"({"a":1,"a":2})");
    QTest::newRow("arrays") << QByteArray(R"({"a":[1],"a":[2]})");
    QTest::newRow("objects") << QByteArray(R"({"a":{"b":1},"a":{}})");
    QTest::newRow("apart") << QByteArray(R"({"a":[],"b":1,"c":{"a":2},"a":3})");
    QTest::newRow("in a nested object") << QByteArray(R"({"x":{"gnss":{},"gnss":{}}})");
    QTest::newRow("in an array element") << QByteArray(R"([1,{"system":"gps","system":[]}])");
    // Names count as repeated when they are equal after their escapes are decoded, not only when
    // their raw bytes match.
    QTest::newRow("escaped letter") << QByteArray(R"({"a":[],"\u0061":[]})");
    QTest::newRow("escaped accent") << QByteArray("{\"\xc3\xa9\":[],\"\\u00E9\":[]}");
    QTest::newRow("escaped surrogate pair") << QByteArray("{\"\xf0\x9f\x98\x80\":[],\"\\ud83d\\ude00\":[]}");
    QTest::newRow("escaped solidus") << QByteArray(R"({"a/b":[],"a\/b":[]})");
    QTest::newRow("escaped controls") << QByteArray("{\"\\t\\n\":[],\"\\u0009\\u000a\":[]}");
    QTest::newRow("empty names") << QByteArray(R"({"":[],"":[]})");
    // The parser takes these two for one name.
    QTest::newRow("names differing after a NUL") << QByteArray("{\"a\0b\":[],\"a\0c\":[]}", 19);
    // The parser builds the first element before it meets the error.
    QTest::newRow("before a syntax error") << QByteArray(R"([{"a":[],"a":[]},oops)");
}

// Qt 5.15's parser keeps one of the values and loses the memory of the others
// when they are arrays or objects: such a text is taken as no JSON at all.
void tst_JsonReading::refusesRepeatedMemberNames()
{
    QFETCH(QByteArray, text);
    // Every row must come back null, however the repeated values are shaped.
    QVERIFY(readJsonDocument(text).isNull());
}

void tst_JsonReading::nestingAsDeepAsTheParserAllows()
{
    // Wraps inner in depth objects, each holding a single member "a"; depth 2 with inner "1" gives
    // {"a":{"a":1}}.
    const auto nested = [](int depth, const QByteArray &inner) {
        QByteArray text;
        for (int i = 0; i < depth; ++i)
            text += "{\"a\":";
        return text + inner + QByteArray(depth, '}');
    };
    // 1024 levels read; deeper the parser refuses the text by itself.
    const QByteArray deepest = nested(1023, "[1]");
    QVERIFY(!readJsonDocument(deepest).isNull());
    QCOMPARE(readJsonDocument(deepest), QJsonDocument::fromJson(deepest));
    // The repeated name sits in the innermost object at the deepest accepted level and must still
    // be caught.
    QVERIFY(readJsonDocument(nested(1023, R"({"b":1,"b":2})")).isNull());
    // At 1100 levels the text is past the parser's limit, so the result is null.
    QVERIFY(readJsonDocument(nested(1100, "1")).isNull());
    // A megabyte of unclosed brackets must also come back null.
    QVERIFY(readJsonDocument(QByteArray(1 << 20, '[')).isNull());
}

void tst_JsonReading::objectsWithMembersOnly_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QVariantMap>("expected");

    QTest::newRow("object") << QByteArray(R"({"stratum":1,"gnss":{"latitude":55.5}})")
                            << QVariantMap{{"stratum", 1.0}, {"gnss", QVariantMap{{"latitude", 55.5}}}};
    QTest::newRow("empty object") << QByteArray("{}") << QVariantMap();
    // A top-level array is refused even when its only element is an object with members.
    QTest::newRow("array of an object") << QByteArray(R"([{"stratum":1}])") << QVariantMap();
    QTest::newRow("bare value") << QByteArray("1") << QVariantMap();
    QTest::newRow("not JSON") << QByteArray("stratum=1") << QVariantMap();
    // A repeated name nulls the document, so readJsonObject gives an empty map here as well.
    QTest::newRow("repeated member name") << QByteArray(R"({"stratum":1,"stratum":2})") << QVariantMap();
}

// A status or configuration answer counts only as a JSON object with members.
void tst_JsonReading::objectsWithMembersOnly()
{
    QFETCH(QByteArray, text);
    QFETCH(QVariantMap, expected);
    QCOMPARE(readJsonObject(text), expected);
}

// No QApplication is created, since these tests use no widgets or event loop.
QTEST_APPLESS_MAIN(tst_JsonReading)

#include "tst_jsonreading.moc"

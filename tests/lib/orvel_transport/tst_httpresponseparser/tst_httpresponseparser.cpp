// The response parser's grammar and its limits at their edges. Every answer
// is parsed twice, whole and one byte at a time, and both must agree: the
// network cuts an answer anywhere.
#include "HttpResponseParser.h"

#include <QtTest>

using orvel::HttpResponseParser;
using Error = HttpResponseParser::Error;

Q_DECLARE_METATYPE(HttpResponseParser::Error)

namespace {

// What the parser made of an answer, closed by the peer at its end when
// `closed` says so. A head that fails as a whole gives no status.
struct Parsed
{
    Error error = Error::None;
    bool complete = false;
    int status = 0;
    QByteArray body;
    HttpResponseParser::Headers headers;
};

Parsed parse(const QByteArray &answer, int pieceSize, bool closed)
{
    HttpResponseParser parser;
    Parsed parsed;
    for (int at = 0; at < answer.size() && !parser.hasFailed(); at += pieceSize)
        parser.parse(answer.constData() + at, qMin(pieceSize, answer.size() - at), parsed.body);
    if (closed)
        parser.parseEnd();
    parsed.error = parser.error();
    parsed.complete = parser.isComplete();
    parsed.status = parser.isHeadComplete() ? parser.statusCode() : 0;
    parsed.headers = parser.headers();
    return parsed;
}

QByteArray head(const QByteArray &fields)
{
    return "HTTP/1.1 200 OK\r\n" + fields + "\r\n";
}

QByteArray fields(int count)
{
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += "X-" + QByteArray::number(i) + ": " + QByteArray::number(i) + "\r\n";
    return lines;
}

} // namespace

class tst_HttpResponseParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answers_data();
    void answers();
    void fieldsKeptInOrder();
};

void tst_HttpResponseParser::answers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<Error>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    const QByteArray json("{\"stratum\": 1}");
    const QByteArray length = "Content-Length: " + QByteArray::number(json.size()) + "\r\n";
    const int line = HttpResponseParser::MAX_LINE_BYTES;

    QTest::newRow("length") << head(length) + json << false << Error::None << 200 << json;
    QTest::newRow("length, bytes after it") << head(length) + json + "JUNK" << false << Error::None << 200 << json;
    QTest::newRow("empty") << head("Content-Length: 0\r\n") << false << Error::None << 200 << QByteArray();
    QTest::newRow("until the close") << head("") + json << true << Error::None << 200 << json;
    QTest::newRow("HTTP/1.0, bare line feeds")
        << QByteArray("HTTP/1.0 200 OK\nContent-Length: 2\n\n{}") << false << Error::None << 200 << QByteArray("{}");
    QTest::newRow("chunked") << head("Transfer-Encoding: chunked\r\n")
                                    + "4;ext=1\r\n{\"a\"\r\n3\r\n: 1\r\n1\r\n}\r\n0\r\n\r\n"
                             << false << Error::None << 200 << QByteArray("{\"a\": 1}");
    QTest::newRow("chunked, trailers") << head("Transfer-Encoding: chunked\r\n") + "2\r\n{}\r\n0\r\nX-T: 1\r\n\r\n"
                                       << false << Error::None << 200 << QByteArray("{}");
    QTest::newRow("chunked beats a length")
        << head("Content-Length: 99\r\nTransfer-Encoding: chunked\r\n") + "2\r\n{}\r\n0\r\n\r\n"
        << false << Error::None << 200 << QByteArray("{}");
    QTest::newRow("compressed, passed on as sent")
        << head("Content-Encoding: gzip\r\nContent-Length: 3\r\n") + QByteArray("\x1f\x8b\x08") << false << Error::None
        << 200 << QByteArray("\x1f\x8b\x08");
    QTest::newRow("interim answer skipped")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\n") + head(length) + json << false << Error::None << 200 << json;
    QTest::newRow("204 has no body") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << Error::None << 204
                                     << QByteArray();
    QTest::newRow("404 with a body") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\n{}") << false
                                     << Error::None << 404 << QByteArray("{}");
    QTest::newRow("folded field") << head("X-A: 1\r\n 2\r\nContent-Length: 0\r\n") << false << Error::None << 200
                                  << QByteArray();

    QTest::newRow("status line at the limit") << "HTTP/1.1 200 " + QByteArray(line - 13, 'r') + "\r\n\r\n"
                                              << true << Error::None << 200 << QByteArray();
    QTest::newRow("status line over it") << "HTTP/1.1 200 " + QByteArray(line - 12, 'r') + "\r\n\r\n"
                                         << true << Error::LineTooLong << 0 << QByteArray();
    QTest::newRow("header line at the limit")
        << head("X-L: " + QByteArray(line - 5, 'v') + "\r\n") << true << Error::None << 200 << QByteArray();
    QTest::newRow("header line over it") << head("X-L: " + QByteArray(line - 4, 'v') + "\r\n") << true
                                         << Error::LineTooLong << 0 << QByteArray();
    QTest::newRow("endless header line") << "HTTP/1.1 200 OK\r\nX-L: " + QByteArray(3 * line, 'v') << false
                                         << Error::LineTooLong << 0 << QByteArray();
    QTest::newRow("100 fields") << head(fields(100)) << true << Error::None << 200 << QByteArray();
    QTest::newRow("101 fields") << head(fields(101)) << true << Error::TooManyFields << 0 << QByteArray();
    QTest::newRow("head over 64 KiB") << head(fields(9).replace(": ", ": " + QByteArray(line - 40, 'v'))) << true
                                      << Error::HeadTooLarge << 0 << QByteArray();
    QTest::newRow("chunk-size line at the limit")
        << head("Transfer-Encoding: chunked\r\n") + "0;" + QByteArray(1022, 'e') + "\r\n\r\n"
        << false << Error::None << 200 << QByteArray();
    QTest::newRow("chunk-size line over it")
        << head("Transfer-Encoding: chunked\r\n") + "0;" + QByteArray(1023, 'e') + "\r\n\r\n"
        << false << Error::ChunkSizeLineTooLong << 200 << QByteArray();

    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n\r\n") << false << Error::BadStatusLine << 0
                              << QByteArray();
    QTest::newRow("two-digit status") << QByteArray("HTTP/1.1 20 OK\r\n\r\n") << false << Error::BadStatusLine << 0
                                      << QByteArray();
    QTest::newRow("field without a colon")
        << head("Content-Length 2\r\n") << false << Error::BadHeaderField << 0 << QByteArray();
    QTest::newRow("blank before the colon")
        << head("Content-Length : 2\r\n") << false << Error::BadHeaderField << 0 << QByteArray();
    QTest::newRow("negative length") << head("Content-Length: -5\r\n") << false << Error::BadContentLength << 0
                                     << QByteArray();
    QTest::newRow("lengths that differ") << head("Content-Length: 2\r\nContent-Length: 40\r\n") + "{}" << false
                                         << Error::BadContentLength << 0 << QByteArray();
    QTest::newRow("length beyond 64 bits")
        << head("Content-Length: 99999999999999999999\r\n") << false << Error::BadContentLength << 0 << QByteArray();
    QTest::newRow("bad chunk size") << head("Transfer-Encoding: chunked\r\n") + "ZZ\r\n{}\r\n0\r\n\r\n"
                                    << false << Error::BadChunk << 200 << QByteArray();
    QTest::newRow("chunk size beyond 60 bits") << head("Transfer-Encoding: chunked\r\n") + "FFFFFFFFFFFFFFFF\r\nabc"
                                               << false << Error::BadChunk << 200 << QByteArray();
    QTest::newRow("chunk longer than said") << head("Transfer-Encoding: chunked\r\n") + "1\r\nab\r\n"
                                            << false << Error::BadChunk << 200 << QByteArray("a");
    QTest::newRow("protocol switch") << QByteArray("HTTP/1.1 101 Switching Protocols\r\n\r\n") << false
                                     << Error::UnsupportedUpgrade << 0 << QByteArray();
    QTest::newRow("cut in the head") << QByteArray("HTTP/1.1 200 OK\r\nContent-Le") << true << Error::ClosedEarly << 0
                                     << QByteArray();
    QTest::newRow("cut in the body") << head("Content-Length: 1000\r\n") + "{\"stratum\"" << true << Error::ClosedEarly
                                     << 200 << QByteArray("{\"stratum\"");
    QTest::newRow("cut in a chunk") << head("Transfer-Encoding: chunked\r\n") + "5\r\nab" << true << Error::ClosedEarly
                                    << 200 << QByteArray("ab");
}

void tst_HttpResponseParser::answers()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, closed);
    QFETCH(Error, error);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    const Parsed whole = parse(answer, answer.size(), closed);
    QCOMPARE(whole.error, error);
    QCOMPARE(whole.complete, error == Error::None);
    QCOMPARE(whole.status, status);
    QCOMPARE(whole.body, body);

    const Parsed byteByByte = parse(answer, 1, closed);
    QCOMPARE(byteByByte.error, whole.error);
    QCOMPARE(byteByByte.complete, whole.complete);
    QCOMPARE(byteByByte.status, whole.status);
    QCOMPARE(byteByByte.body, whole.body);
    QCOMPARE(byteByByte.headers, whole.headers);
}

// Repeated and folded fields, as received, without the blanks around them.
void tst_HttpResponseParser::fieldsKeptInOrder()
{
    const Parsed parsed = parse(head("Set-Cookie: a=1\r\nX-A:  x \r\nset-cookie: b=2\r\nX-B:\r\n  folded \r\n"
                                     "X-C: c\r\n \r\nContent-Length: 0\r\n"),
                                7, false);
    QVERIFY(parsed.complete);
    const HttpResponseParser::Headers expected = {{"Set-Cookie", "a=1"}, {"X-A", "x"}, {"set-cookie", "b=2"},
                                                  {"X-B", "folded"},     {"X-C", "c"}, {"Content-Length", "0"}};
    QCOMPARE(parsed.headers, expected);
}

QTEST_GUILESS_MAIN(tst_HttpResponseParser)
#include "tst_httpresponseparser.moc"

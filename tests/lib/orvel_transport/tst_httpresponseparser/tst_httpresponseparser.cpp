// The response parser's grammar and its limits at their edges, each limit
// exactly and one byte over. Every answer is parsed twice, whole and one byte
// at a time, and both must agree: the network cuts an answer anywhere. What
// the toolkit's engine reads from a sloppy head is read alike (checked
// against the toolkit itself in tst_servicenetworkmanager).
#include "HttpResponseParser.h"

#include <QtTest>

using orvel::HttpResponseParser;
using Error = HttpResponseParser::Error;

// Registers Error with the meta-type system so it can serve as a QTest data column and be read
// back with QFETCH in answers().
Q_DECLARE_METATYPE(HttpResponseParser::Error)

namespace {

// What the parser made of an answer, closed by the peer at its end when
// `closed` says so. A head that fails as a whole gives no status.
struct Parsed
{
    // Stays None while nothing failed; answers() expects `complete` to hold exactly when this is
    // None.
    Error error = Error::None;
    bool complete = false;
    // Left at 0 unless the head was complete, so any error inside the head reads as status 0,
    // while an error in the body or trailers keeps the real code.
    int status = 0;
    QByteArray reasonPhrase;
    // The parser appends what it decodes here, across all pieces, so a failed answer still shows
    // what came before the failure.
    QByteArray body;
    HttpResponseParser::Headers headers;
};

// Feeds `answer` in pieces of `pieceSize` bytes, the last one clamped by qMin (10 bytes in pieces
// of 7 go in as 7, then 3). Feeding stops at the first failure, so nothing is parsed past an
// error. parseEnd() is called only when `closed` is true; that tells the parser the peer closed
// the connection. An empty answer feeds nothing.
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
    // statusCode() is only read after isHeadComplete(), so a head that failed partway never
    // reports a half-parsed code.
    parsed.status = parser.isHeadComplete() ? parser.statusCode() : 0;
    parsed.reasonPhrase = parser.reasonPhrase();
    parsed.headers = parser.headers();
    return parsed;
}

QByteArray head(const QByteArray &fields)
{
    // With empty `fields` this is just the status line and the empty line. The answer then has no
    // framing, and its body runs until the close.
    return "HTTP/1.1 200 OK\r\n" + fields + "\r\n";
}

QByteArray fields(int count)
{
    // Each line is "X-i: i" plus CRLF; fields(2) gives "X-0: 0\r\nX-1: 1\r\n". Names differ, so
    // every line counts as a separate field.
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += "X-" + QByteArray::number(i) + ": " + QByteArray::number(i) + "\r\n";
    return lines;
}

// Header lines of `bytes` bytes in all (at least 16), none near the line limit.
QByteArray padding(int bytes)
{
    // The smallest line that still holds a name such as "X-P12: " and its CRLF.
    const int minLine = 16;
    QByteArray lines;
    for (int i = 0; bytes > 0; ++i) {
        // Each line, CRLF included, takes at most 8000 bytes of what is left.
        int size = qMin(bytes, 8000);
        // Keeps the last line from being too short to hold its name. For 8010 bytes, taking 8000
        // would leave 10 (< 16), so this line shrinks to 7984 and the next takes 26.
        if (bytes - size > 0 && bytes - size < minLine)
            size -= minLine;
        const QByteArray name = "X-P" + QByteArray::number(i) + ": ";
        // The name and CRLF come out of `size`, so each line is exactly `size` bytes long and the
        // total is exactly `bytes`.
        lines += name + QByteArray(size - name.size() - 2, 'p') + "\r\n";
        bytes -= size;
    }
    return lines;
}

// A head of exactly `bytes` bytes: the status line, padding, `last` and the
// empty line.
QByteArray headOf(int bytes, const QByteArray &statusLine, const QByteArray &last = QByteArray())
{
    // The 2 is the final empty line. For 100 bytes with "HTTP/1.1 200 OK\r\n" (17 bytes) and no
    // `last`, padding gets 81 bytes: 17 + 81 + 2 = 100.
    return statusLine + padding(bytes - statusLine.size() - last.size() - 2) + last + "\r\n";
}

// The same head with bare line feeds, padded back to `bytes` bytes.
QByteArray withBareLineFeeds(QByteArray head, int bytes)
{
    // Each CRLF becomes a bare LF, so the head loses one byte per line.
    head.replace("\r\n", "\n");
    // The status line holds no ": ", so the first match sits in the first padding line. The lost
    // bytes go back in as more 'p's there, and the total returns to `bytes`.
    return head.insert(head.indexOf(": ") + 2, QByteArray(bytes - head.size(), 'p'));
}

} // namespace

// Each _data slot feeds rows to the test slot of the same name. Every test parses an answer
// through parse().
class tst_HttpResponseParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answers_data();
    void answers();
    void fieldsKeptInOrder();
    void fieldsAsTheToolkitReadsThem_data();
    void fieldsAsTheToolkitReadsThem();
    void reasonPhraseAsTheToolkitReadsIt_data();
    void reasonPhraseAsTheToolkitReadsIt();
};

// One row per answer: its bytes, whether the peer closes after them, and the error, status and
// body expected.
void tst_HttpResponseParser::answers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<Error>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    // 14 bytes, so `length` reads "Content-Length: 14". Answers that carry it end exactly at the
    // end of json.
    const QByteArray json("{\"stratum\": 1}");
    const QByteArray length = "Content-Length: " + QByteArray::number(json.size()) + "\r\n";
    const int line = HttpResponseParser::MAX_LINE_BYTES;
    const int room = HttpResponseParser::MAX_HEAD_BYTES;
    const QByteArray ok("HTTP/1.1 200 OK\r\n");
    const QByteArray interim("HTTP/1.1 100 Continue\r\n");
    const QByteArray chunked("Transfer-Encoding: chunked\r\n");

    QTest::newRow("length") << head(length) + json << false << Error::None << 200 << json;
    // Bytes past the stated length are left out of the body, and the answer is complete without a
    // close.
    QTest::newRow("length, bytes after it") << head(length) + json + "JUNK" << false << Error::None << 200 << json;
    QTest::newRow("empty") << head("Content-Length: 0\r\n") << false << Error::None << 200 << QByteArray();
    // No length and no chunked coding, so only the close ends the body.
    QTest::newRow("until the close") << head("") + json << true << Error::None << 200 << json;
    QTest::newRow("HTTP/1.0, bare line feeds")
        << QByteArray("HTTP/1.0 200 OK\nContent-Length: 2\n\n{}") << false << Error::None << 200 << QByteArray("{}");
    // Chunks of 4, 3 and 1 bytes join to {"a": 1}. The extension after ';' is read past and adds
    // nothing to the body.
    QTest::newRow("chunked") << head("Transfer-Encoding: chunked\r\n")
                                    + "4;ext=1\r\n{\"a\"\r\n3\r\n: 1\r\n1\r\n}\r\n0\r\n\r\n"
                             << false << Error::None << 200 << QByteArray("{\"a\": 1}");
    QTest::newRow("chunked, trailers") << head("Transfer-Encoding: chunked\r\n") + "2\r\n{}\r\n0\r\nX-T: 1\r\n\r\n"
                                       << false << Error::None << 200 << QByteArray("{}");
    QTest::newRow("chunked beats a length")
        << head("Content-Length: 99\r\nTransfer-Encoding: chunked\r\n") + "2\r\n{}\r\n0\r\n\r\n"
        << false << Error::None << 200 << QByteArray("{}");
    // The gzip bytes pass through as raw body bytes. Nothing is decompressed.
    QTest::newRow("compressed, passed on as sent")
        << head("Content-Encoding: gzip\r\nContent-Length: 3\r\n") + QByteArray("\x1f\x8b\x08") << false << Error::None
        << 200 << QByteArray("\x1f\x8b\x08");
    // The 100 head is read and dropped, and the status reported is the final 200.
    QTest::newRow("interim answer skipped")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\n") + head(length) + json << false << Error::None << 200 << json;
    // Complete without a length and without a close: a 204 ends at its head.
    QTest::newRow("204 has no body") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << Error::None << 204
                                     << QByteArray();
    QTest::newRow("404 with a body") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\n{}") << false
                                     << Error::None << 404 << QByteArray("{}");
    // The indented line continues X-A and is not a new field.
    QTest::newRow("folded field") << head("X-A: 1\r\n 2\r\nContent-Length: 0\r\n") << false << Error::None << 200
                                  << QByteArray();

    // 13 bytes of "HTTP/1.1 200 " plus line − 13 make exactly MAX_LINE_BYTES, not counting the
    // CRLF. The next row is one byte longer.
    QTest::newRow("status line at the limit") << "HTTP/1.1 200 " + QByteArray(line - 13, 'r') + "\r\n\r\n"
                                              << true << Error::None << 200 << QByteArray();
    QTest::newRow("status line over it") << "HTTP/1.1 200 " + QByteArray(line - 12, 'r') + "\r\n\r\n"
                                         << true << Error::LineTooLong << 0 << QByteArray();
    // "X-L: " is 5 bytes, so the line is exactly MAX_LINE_BYTES. The next row adds one byte.
    QTest::newRow("header line at the limit")
        << head("X-L: " + QByteArray(line - 5, 'v') + "\r\n") << true << Error::None << 200 << QByteArray();
    QTest::newRow("header line over it") << head("X-L: " + QByteArray(line - 4, 'v') + "\r\n") << true
                                         << Error::LineTooLong << 0 << QByteArray();
    // The line never ends and the peer never closes. The limit still fails while the line is open,
    // so the answer cannot grow without end.
    QTest::newRow("endless header line") << "HTTP/1.1 200 OK\r\nX-L: " + QByteArray(3 * line, 'v') << false
                                         << Error::LineTooLong << 0 << QByteArray();
    // 100 fields pass and 101 fail, so the field limit sits at 100.
    QTest::newRow("100 fields") << head(fields(100)) << true << Error::None << 200 << QByteArray();
    QTest::newRow("101 fields") << head(fields(101)) << true << Error::TooManyFields << 0 << QByteArray();
    // Nine lines, each stretched by line − 40 'v's. Every line stays under the line limit, but
    // together they pass the head limit.
    QTest::newRow("head over 64 KiB") << head(fields(9).replace(": ", ": " + QByteArray(line - 40, 'v'))) << true
                                      << Error::HeadTooLarge << 0 << QByteArray();
    // The whole head is exactly MAX_HEAD_BYTES, the empty line included. The next row is one byte
    // over.
    QTest::newRow("head at the limit") << headOf(room, ok) << true << Error::None << 200 << QByteArray();
    QTest::newRow("head one byte over") << headOf(room + 1, ok) << true << Error::HeadTooLarge << 0 << QByteArray();
    // Counted as sent: a bare line feed is one byte.
    QTest::newRow("head at the limit, bare line feeds")
        << withBareLineFeeds(headOf(room, ok), room) << true << Error::None << 200 << QByteArray();
    // Each head has its room: the interim answers together, the final head, the trailers.
    QTest::newRow("interim answer and final head, each at the limit")
        << headOf(room, interim) + headOf(room, ok, length) + json << false << Error::None << 200 << json;
    // Interim heads share one budget: room/2 plus room/2 + 1 comes to one byte over it.
    QTest::newRow("interim answers one byte over theirs")
        << headOf(room / 2, interim) + headOf(room / 2 + 1, interim) + head(length) + json << false
        << Error::HeadTooLarge << 0 << QByteArray();
    // The final head has its own budget. The 100 bytes before it don't count, and it fails only by
    // being room + 1 on its own.
    QTest::newRow("final head one byte over, after an interim answer")
        << headOf(100, interim) + headOf(room + 1, ok, length) + json << false << Error::HeadTooLarge << 0
        << QByteArray();
    // The trailers get a budget of their own: padding of room − 2 plus the closing CRLF fills it
    // exactly. The "0" chunk-size line is not counted in it.
    QTest::newRow("head and trailers, each at the limit")
        << headOf(room, ok, chunked) + "2\r\n{}\r\n0\r\n" + padding(room - 2) + "\r\n"
        << false << Error::None << 200 << QByteArray("{}");
    // One byte over the trailer budget fails. The head was already complete, so the status stays
    // 200 and "{}" has already been delivered.
    QTest::newRow("trailers one byte over") << head(chunked) + "2\r\n{}\r\n0\r\n" + padding(room - 1) + "\r\n"
                                            << false << Error::HeadTooLarge << 200 << QByteArray("{}");
    // A line without a colon still counts toward the 100, so 100 fields and this line make 101.
    QTest::newRow("101 lines, one without a colon")
        << head(fields(100) + "Not a field\r\n") << true << Error::TooManyFields << 0 << QByteArray();
    // "0;" plus 1022 bytes is a 1024-byte chunk-size line, and it passes. The next row, at 1025,
    // fails.
    QTest::newRow("chunk-size line at the limit")
        << head("Transfer-Encoding: chunked\r\n") + "0;" + QByteArray(1022, 'e') + "\r\n\r\n"
        << false << Error::None << 200 << QByteArray();
    QTest::newRow("chunk-size line over it")
        << head("Transfer-Encoding: chunked\r\n") + "0;" + QByteArray(1023, 'e') + "\r\n\r\n"
        << false << Error::ChunkSizeLineTooLong << 200 << QByteArray();
    // Leading zeros count toward the chunk-size line: 1022 zeros and "2" (1023 bytes) pass, and so
    // does the final line of 1024 zeros.
    QTest::newRow("chunk size of zeros up to the limit")
        << head(chunked) + QByteArray(1022, '0') + "2\r\n{}\r\n" + QByteArray(1024, '0') + "\r\n\r\n"
        << false << Error::None << 200 << QByteArray("{}");
    QTest::newRow("chunk size of zeros over it") << head(chunked) + QByteArray(1025, '0') + "\r\n\r\n"
                                                 << false << Error::ChunkSizeLineTooLong << 200 << QByteArray();

    // Sloppy heads that the toolkit reads.
    QTest::newRow("blank before the colon")
        << head("Content-Length : 2\r\n") + "{}JUNK" << false << Error::None << 200 << QByteArray("{}");
    // The name runs on to the next colon, so "Not a field" CRLF "Content-Length" becomes one name.
    // No length remains, and the body runs until the close.
    QTest::newRow("line without a colon") << head("Not a field\r\nContent-Length: 2\r\n") + "{}JUNK" << true
                                          << Error::None << 200 << QByteArray("{}JUNK");
    // With no colon after it, the last line is dropped, and the length before it still applies.
    QTest::newRow("line without a colon, last")
        << head("Content-Length: 2\r\nNot a field\r\n") + "{}JUNK" << false << Error::None << 200 << QByteArray("{}");
    // Odd and empty names are kept as fields without failing, and Content-Length is still found.
    QTest::newRow("name outside the token characters")
        << head("X(Foo): 1\r\nX-Caf\xe9: 1\r\n: 1\r\nContent-Length: 2\r\n") + "{}" << false << Error::None << 200
        << QByteArray("{}");
    // Leading blanks come off the name, so the indented first line is still Content-Length.
    QTest::newRow("first field indented")
        << head(" Content-Length: 2\r\n") + "{}JUNK" << false << Error::None << 200 << QByteArray("{}");
    QTest::newRow("length with leading zeros") << head("Content-Length: " + QByteArray(30, '0') + "2\r\n") + "{}JUNK"
                                               << false << Error::None << 200 << QByteArray("{}");
    // 18 nines after the zeros are taken as a length; the close before it arrives gives
    // ClosedEarly with status 200. 19 nines are refused. The zeros don't count toward that digit
    // limit.
    QTest::newRow("18 digits after leading zeros") << head("Content-Length: 000" + QByteArray(18, '9') + "\r\n") + "{}"
                                                   << true << Error::ClosedEarly << 200 << QByteArray("{}");
    QTest::newRow("19 digits after leading zeros") << head("Content-Length: 000" + QByteArray(19, '9') + "\r\n") + "{}"
                                                   << true << Error::BadContentLength << 0 << QByteArray();
    // Two spellings of the same value agree, so there is no conflict.
    QTest::newRow("the same length, with and without leading zeros")
        << head("Content-Length: 2\r\nContent-Length: 0002\r\n") + "{}" << false << Error::None << 200
        << QByteArray("{}");
    QTest::newRow("chunk size with leading zeros")
        << head(chunked) + QByteArray(30, '0') + "2\r\n{}\r\n" + QByteArray(30, '0') + "\r\n\r\n"
        << false << Error::None << 200 << QByteArray("{}");
    // 15 hex digits (60 bits) pass and 16 are refused, so zeros before them don't count.
    QTest::newRow("15 hex digits after leading zeros") << head(chunked) + "000" + QByteArray(15, 'F') + "\r\n{}" << true
                                                       << Error::ClosedEarly << 200 << QByteArray("{}");
    QTest::newRow("16 hex digits after leading zeros")
        << head(chunked) + "000" + QByteArray(16, 'F') + "\r\n{}" << true << Error::BadChunk << 200 << QByteArray();
    // identity is ignored, and the length frames the body.
    QTest::newRow("identity is no transfer coding")
        << head("Transfer-Encoding: identity\r\nContent-Length: 2\r\n") + "{}JUNK" << false << Error::None << 200
        << QByteArray("{}");
    // identity after chunked is ignored, so the body is still read as chunked.
    QTest::newRow("identity, then chunked") << head("Transfer-Encoding: chunked, identity\r\n") + "2\r\n{}\r\n0\r\n\r\n"
                                            << false << Error::None << 200 << QByteArray("{}");
    // Not the toolkit's reading: RFC 9112 reads such a body until the close.
    QTest::newRow("a coding other than chunked last")
        << head("Transfer-Encoding: gzip\r\nContent-Length: 2\r\n") + "{}JUNK" << true << Error::None << 200
        << QByteArray("{}JUNK");

    // The head fails as a whole, so the status is 0.
    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n\r\n") << false << Error::BadStatusLine << 0
                              << QByteArray();
    QTest::newRow("two-digit status") << QByteArray("HTTP/1.1 20 OK\r\n\r\n") << false << Error::BadStatusLine << 0
                                      << QByteArray();
    // What frames the body stays strict, where the toolkit takes the first
    // length, or reads until the close.
    QTest::newRow("negative length") << head("Content-Length: -5\r\n") << false << Error::BadContentLength << 0
                                     << QByteArray();
    // Unlike the toolkit, which takes the first length, differing lengths make the whole head
    // fail.
    QTest::newRow("lengths that differ") << head("Content-Length: 2\r\nContent-Length: 40\r\n") + "{}" << false
                                         << Error::BadContentLength << 0 << QByteArray();
    QTest::newRow("lengths that differ, in a list")
        << head("Content-Length: 2, 40\r\n") + "{}" << false << Error::BadContentLength << 0 << QByteArray();
    QTest::newRow("a length and an invalid one") << head("Content-Length: 2\r\nContent-Length: 2x\r\n") + "{}" << false
                                                 << Error::BadContentLength << 0 << QByteArray();
    QTest::newRow("empty length") << head("Content-Length:\r\n") + "{}" << false << Error::BadContentLength << 0
                                  << QByteArray();
    // identity does not hide the length, and its bad value still fails the head.
    QTest::newRow("invalid length beside identity")
        << head("Transfer-Encoding: identity\r\nContent-Length: x\r\n") + "{}" << false << Error::BadContentLength << 0
        << QByteArray();
    QTest::newRow("length beyond 64 bits")
        << head("Content-Length: 99999999999999999999\r\n") << false << Error::BadContentLength << 0 << QByteArray();
    QTest::newRow("bad chunk size") << head("Transfer-Encoding: chunked\r\n") + "ZZ\r\n{}\r\n0\r\n\r\n"
                                    << false << Error::BadChunk << 200 << QByteArray();
    QTest::newRow("chunk size beyond 60 bits") << head("Transfer-Encoding: chunked\r\n") + "FFFFFFFFFFFFFFFF\r\nabc"
                                               << false << Error::BadChunk << 200 << QByteArray();
    // The chunk says 1 byte, so "a" is delivered. Then 'b' stands where the CRLF must be, and the
    // chunk fails with "a" already in the body.
    QTest::newRow("chunk longer than said") << head("Transfer-Encoding: chunked\r\n") + "1\r\nab\r\n"
                                            << false << Error::BadChunk << 200 << QByteArray("a");
    // A 101 head fails as a whole, so the status is 0.
    QTest::newRow("protocol switch") << QByteArray("HTTP/1.1 101 Switching Protocols\r\n\r\n") << false
                                     << Error::UnsupportedUpgrade << 0 << QByteArray();
    QTest::newRow("cut in the head") << QByteArray("HTTP/1.1 200 OK\r\nContent-Le") << true << Error::ClosedEarly << 0
                                     << QByteArray();
    // The bytes received before the close stay in the body beside ClosedEarly.
    QTest::newRow("cut in the body") << head("Content-Length: 1000\r\n") + "{\"stratum\"" << true << Error::ClosedEarly
                                     << 200 << QByteArray("{\"stratum\"");
    QTest::newRow("cut in a chunk") << head("Transfer-Encoding: chunked\r\n") + "5\r\nab" << true << Error::ClosedEarly
                                    << 200 << QByteArray("ab");
}

// Every row is parsed twice, whole and one byte at a time. The second run must match the first in
// every field, the headers included.
void tst_HttpResponseParser::answers()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, closed);
    QFETCH(Error, error);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    const Parsed whole = parse(answer, answer.size(), closed);
    QCOMPARE(whole.error, error);
    // An answer with an error must never also report itself complete.
    QCOMPARE(whole.complete, error == Error::None);
    QCOMPARE(whole.status, status);
    QCOMPARE(whole.body, body);

    const Parsed byteByByte = parse(answer, 1, closed);
    QCOMPARE(byteByByte.error, whole.error);
    QCOMPARE(byteByByte.complete, whole.complete);
    QCOMPARE(byteByByte.status, whole.status);
    QCOMPARE(byteByByte.body, whole.body);
    // Headers are only checked between the two runs here; their contents are checked in the tests
    // below.
    QCOMPARE(byteByByte.headers, whole.headers);
}

// Repeated and folded fields, as received, without the blanks around them;
// an empty folded line leaves the blank that would join it.
void tst_HttpResponseParser::fieldsKeptInOrder()
{
    // Pieces of 7 bytes cut names, values and CRLFs in the middle. Names keep the case they were
    // sent in, and the two Set-Cookie fields stay apart and in order.
    const Parsed parsed = parse(head("Set-Cookie: a=1\r\nX-A:  x \r\nset-cookie: b=2\r\nX-B:\r\n  folded \r\n"
                                     "X-C: c\r\n \r\nContent-Length: 0\r\n"),
                                7, false);
    QVERIFY(parsed.complete);
    // "  x " loses its outer blanks, and X-B's empty value takes the folded text. For X-C, the
    // empty folded line leaves its joining blank: "c ".
    const HttpResponseParser::Headers expected = {{"Set-Cookie", "a=1"}, {"X-A", "x"},  {"set-cookie", "b=2"},
                                                  {"X-B", "folded"},     {"X-C", "c "}, {"Content-Length", "0"}};
    QCOMPARE(parsed.headers, expected);
}

// Lines that are no valid field are read as the toolkit's engine reads them:
// a name runs to the next colon, whatever line it is on, and loses the
// blanks around it.
void tst_HttpResponseParser::fieldsAsTheToolkitReadsThem_data()
{
    // Each row is field lines only. The test wraps them in head() and expects no error.
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<HttpResponseParser::Headers>("expected");

    using Headers = HttpResponseParser::Headers;
    QTest::newRow("blank before the colon") << QByteArray("X-A \t: 1\r\n") << Headers{{"X-A", "1"}};
    // The colonless line and the next line's name merge into one name, CRLF included.
    QTest::newRow("without a colon, between fields")
        << QByteArray("X-A: 1\r\nNot a field\r\nX-B: 2\r\n") << Headers{{"X-A", "1"}, {"Not a field\r\nX-B", "2"}};
    QTest::newRow("without a colon, bare line feed")
        << QByteArray("Not a field\nX-B: 2\n") << Headers{{"Not a field\nX-B", "2"}};
    QTest::newRow("without a colon, then an indented line")
        << QByteArray("Not a field\r\n  X-B: 2\r\n 3\r\n") << Headers{{"Not a field\r\n  X-B", "2 3"}};
    // A colonless line at the end has no colon after it, so it yields no field.
    QTest::newRow("without a colon, last") << QByteArray("X-A: 1\r\nNot a field\r\n") << Headers{{"X-A", "1"}};
    // The blank line becomes part of the next name, and trimming leaves plain "X-A".
    QTest::newRow("blank lines first") << QByteArray(" \t\r\nX-A: 1\r\n") << Headers{{"X-A", "1"}};
    // The tab-indented line folds into the first field, joined by one blank: "1 2".
    QTest::newRow("first field indented") << QByteArray("  X-A: 1\r\n\t2\r\n") << Headers{{"X-A", "1 2"}};
    QTest::newRow("names outside the token characters")
        << QByteArray("X(Foo): 1\r\nX-Caf\xe9: 2\r\nX\x01Y: 3\r\n")
        << Headers{{"X(Foo)", "1"}, {"X-Caf\xe9", "2"}, {"X\x01Y", "3"}};
    // Blanks alone before a colon trim down to an empty name. The folded " 3" still joins its
    // value.
    QTest::newRow("empty names") << QByteArray(" \t: 1\r\n: 2\r\n 3\r\n") << Headers{{"", "1"}, {"", "2 3"}};
    // Each of the two empty folded lines leaves a blank, and the join to "2" adds a third: "1
    // 2". An empty value takes its folded text without a leading blank: "3".
    QTest::newRow("empty folded lines") << QByteArray("X-A: 1\r\n \r\n\t\r\n 2\r\nX-B:\r\n \r\n 3\r\n")
                                        << Headers{{"X-A", "1   2"}, {"X-B", "3"}};
}

void tst_HttpResponseParser::fieldsAsTheToolkitReadsThem()
{
    QFETCH(QByteArray, lines);
    QFETCH(HttpResponseParser::Headers, expected);

    // 1 << 20 is larger than any head here, so the whole answer goes in at once. The next run goes
    // in byte by byte.
    const Parsed whole = parse(head(lines), 1 << 20, false);
    QCOMPARE(whole.error, Error::None);
    QCOMPARE(whole.status, 200);
    QCOMPARE(whole.headers, expected);
    QCOMPARE(parse(head(lines), 1, false).headers, expected);
}

// The reply hands the phrase on in Latin-1, as the toolkit's reads it.
void tst_HttpResponseParser::reasonPhraseAsTheToolkitReadsIt_data()
{
    // Each row is a status line without its CRLF, and the phrase expected from it.
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("a phrase") << QByteArray("HTTP/1.1 404 Not Found") << QByteArray("Not Found");
    QTest::newRow("empty") << QByteArray("HTTP/1.1 404 ") << QByteArray();
    // With no blank after the code, the whole line is reported as the phrase.
    QTest::newRow("none: the whole line") << QByteArray("HTTP/1.1 404") << QByteArray("HTTP/1.1 404");
    // The explicit length 23 keeps the NUL and "Found" in the array. The phrase ends at the NUL.
    QTest::newRow("up to a NUL") << QByteArray("HTTP/1.1 404 Not\0Found", 23) << QByteArray("Not");
    // The 0xE4 byte and the trailing tab are kept as sent, with no trimming or conversion.
    QTest::newRow("Latin-1, as sent") << QByteArray("HTTP/1.0 404 Nicht gefunden \xe4\t")
                                      << QByteArray("Nicht gefunden \xe4\t");
}

void tst_HttpResponseParser::reasonPhraseAsTheToolkitReadsIt()
{
    QFETCH(QByteArray, statusLine);
    QFETCH(QByteArray, expected);

    // Content-Length 0 lets the answer complete without a close. It goes in one byte at a time, so
    // the phrase is put together across pieces.
    const Parsed parsed = parse(statusLine + "\r\nContent-Length: 0\r\n\r\n", 1, false);
    QVERIFY(parsed.complete);
    QCOMPARE(parsed.reasonPhrase, expected);
}

// Runs the slots under a core application, without a GUI.
QTEST_GUILESS_MAIN(tst_HttpResponseParser)
#include "tst_httpresponseparser.moc"

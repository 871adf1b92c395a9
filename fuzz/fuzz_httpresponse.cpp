// The HTTP response parser under whatever a service sends: the same bytes end
// the same way in whatever pieces they arrive, a failure is final, the body
// is the input's own bytes, no line or head gets past its limit, the head is
// read as the toolkit reads it, and each seed ends as its name says.
#include "FuzzCheck.h"

#include "HttpResponseParser.h"

#include <QHash>

#include <memory>

using orvel::HttpResponseParser;

namespace {

using Error = HttpResponseParser::Error;
using Headers = HttpResponseParser::Headers;

constexpr int MAX_LINE_BYTES = HttpResponseParser::MAX_LINE_BYTES;
constexpr int MAX_HEAD_BYTES = HttpResponseParser::MAX_HEAD_BYTES;
constexpr int MAX_CHUNK_SIZE_LINE_BYTES = HttpResponseParser::MAX_CHUNK_SIZE_LINE_BYTES;
// Between two bytes of a chunked body: the line break after a chunk and the
// next chunk-size line with its own.
constexpr int MAX_FRAMING_BYTES = 2 + MAX_CHUNK_SIZE_LINE_BYTES + 2;

// What a reply sees of the parser.
struct Outcome
{
    bool headComplete = false;
    bool complete = false;
    bool failed = false;
    Error error = Error::None;
    int statusCode = 0;
    QByteArray reasonPhrase;
    Headers headers;
    qint64 contentLength = -1;
    QByteArray body;

    bool operator==(const Outcome &other) const
    {
        return headComplete == other.headComplete && complete == other.complete && failed == other.failed
               && error == other.error && statusCode == other.statusCode && reasonPhrase == other.reasonPhrase
               && headers == other.headers && contentLength == other.contentLength && body == other.body;
    }
    bool operator!=(const Outcome &other) const { return !(*this == other); }
};

Outcome outcomeOf(const HttpResponseParser &parser, const QByteArray &body)
{
    Outcome outcome;
    outcome.headComplete = parser.isHeadComplete();
    outcome.complete = parser.isComplete();
    outcome.failed = parser.hasFailed();
    outcome.error = parser.error();
    outcome.statusCode = parser.statusCode();
    outcome.reasonPhrase = parser.reasonPhrase();
    outcome.headers = parser.headers();
    outcome.contentLength = parser.contentLength();
    outcome.body = body;
    return outcome;
}

// Before and after the peer closes the connection.
struct Ending
{
    Outcome open;
    Outcome closed;
};

Ending closeConnection(HttpResponseParser &parser, const QByteArray &body)
{
    Ending ending;
    ending.open = outcomeOf(parser, body);
    FUZZ_CHECK(parser.parseEnd() == !parser.hasFailed());
    ending.closed = outcomeOf(parser, body);
    FUZZ_CHECK(parser.errorString().isEmpty() == !parser.hasFailed());
    return ending;
}

// Each piece in a buffer of its own size, so that a read past its end is an
// overflow the sanitizer sees.
bool feedPiece(HttpResponseParser &parser, const char *data, int size, QByteArray &body)
{
    const std::unique_ptr<char[]> piece(new char[size_t(size)]);
    std::copy(data, data + size, piece.get());
    const bool ok = parser.parse(piece.get(), size, body);
    FUZZ_CHECK(ok == !parser.hasFailed());
    return ok;
}

Ending feedWhole(const QByteArray &input)
{
    HttpResponseParser parser;
    QByteArray body;
    feedPiece(parser, input.constData(), input.size(), body);
    return closeConnection(parser, body);
}

quint64 hashOf(const QByteArray &input)
{
    quint64 hash = Q_UINT64_C(14695981039346656037); // FNV-1a
    for (const char c : input)
        hash = (hash ^ quint8(c)) * Q_UINT64_C(1099511628211);
    return hash;
}

// Piece sizes drawn from the input's own hash, so that a seed stays a plain
// answer and every change to it splits it anew: empty pieces, a few bytes
// around the line breaks, and reads as large as a socket's.
class PieceSizes
{
public:
    explicit PieceSizes(const QByteArray &input)
        : m_state(hashOf(input))
    {
    }

    int next()
    {
        m_state += Q_UINT64_C(0x9e3779b97f4a7c15); // splitmix64
        quint64 r = m_state;
        r = (r ^ (r >> 30)) * Q_UINT64_C(0xbf58476d1ce4e5b9);
        r = (r ^ (r >> 27)) * Q_UINT64_C(0x94d049bb133111eb);
        r ^= r >> 31;
        const int kind = int(r % 8);
        r >>= 8;
        if (kind == 0)
            return 0;
        return kind <= 4 ? 1 + int(r % 16) : 1 + int(r % 16384);
    }

private:
    quint64 m_state;
};

Ending feedInPieces(const QByteArray &input)
{
    HttpResponseParser parser;
    QByteArray body;
    PieceSizes sizes(input);
    for (int at = 0; at < input.size();) {
        const int size = qMin(sizes.next(), input.size() - at);
        feedPiece(parser, input.constData() + at, size, body);
        at += size;
    }
    return closeConnection(parser, body);
}

// Feeds the input one byte at a time and checks after each byte what the
// parser may have done with it.
class ByteWalk
{
public:
    explicit ByteWalk(const QByteArray &input);

    Ending ending;
    int headBegin = -1;  // where the final head's status line begins
    int headEnd = -1;    // bytes up to the end of the final head
    int completeAt = -1; // bytes up to the end of the response, if before the close
    Outcome head;        // as it stood at the head's end

private:
    struct Before
    {
        bool headComplete;
        bool complete;
        bool failed;
        Error error;
        int bodySize;
    };

    void step(int at);
    void checkHeadByte(int at);
    void checkHeadLine(int at, bool empty);
    void checkBodyByte(int at, const Before &before);

    const QByteArray &m_input;
    HttpResponseParser m_parser;
    QByteArray m_body;
    int m_line_bytes = 0; // of the head line being read, its line break included
    // The heads as the bytes delimit them: from a status line to an empty line.
    int m_head_begin = -1;   // of the head being read; -1 between heads
    int m_head_bytes = 0;    // of the head being read, so far
    int m_head_lines = 0;    // likewise
    bool m_interim = false;  // the head being read is an interim answer's
    int m_interim_bytes = 0; // the interim heads read, and the empty lines before status lines
    int m_last_body_at = 0;  // bytes up to the last byte of the body, or to the head's end
};

ByteWalk::ByteWalk(const QByteArray &input)
    : m_input(input)
{
    for (int at = 0; at < input.size(); ++at)
        step(at);
    ending = closeConnection(m_parser, m_body);
}

void ByteWalk::step(int at)
{
    const Before before{m_parser.isHeadComplete(), m_parser.isComplete(), m_parser.hasFailed(), m_parser.error(),
                        m_body.size()};
    // On the stack, alone: a read past it is an overflow the sanitizer sees.
    const char byte = m_input.at(at);
    FUZZ_CHECK(m_parser.parse(&byte, 1, m_body) == !m_parser.hasFailed());

    FUZZ_CHECK(m_parser.hasFailed() == (m_parser.error() != Error::None));
    FUZZ_CHECK(!(m_parser.isComplete() && m_parser.hasFailed()));
    FUZZ_CHECK(!m_parser.isComplete() || m_parser.isHeadComplete());
    FUZZ_CHECK(!before.headComplete || m_parser.isHeadComplete());
    FUZZ_CHECK(m_parser.headers().size() <= HttpResponseParser::MAX_HEADER_FIELDS);
    if (before.failed) {
        // Failed for good: nothing more is taken, and the first error stays.
        FUZZ_CHECK(m_parser.hasFailed() && m_parser.error() == before.error);
        FUZZ_CHECK(m_body.size() == before.bodySize);
        return;
    }
    if (before.complete) {
        // What follows a complete response is not part of it.
        FUZZ_CHECK(m_parser.isComplete() && m_body.size() == before.bodySize);
        return;
    }
    if (m_parser.isComplete())
        completeAt = at + 1;
    if (before.headComplete)
        checkBodyByte(at, before);
    else
        checkHeadByte(at);
    if (!before.headComplete && m_parser.isHeadComplete()) {
        headEnd = at + 1;
        m_last_body_at = headEnd;
        head = outcomeOf(m_parser, m_body);
    }
}

// Every byte before the head's end belongs to a line of a head (the final
// one, an interim one, or an empty line before a status line).
void ByteWalk::checkHeadByte(int at)
{
    FUZZ_CHECK(m_body.isEmpty());
    ++m_line_bytes;
    if (m_parser.error() == Error::LineTooLong)
        FUZZ_CHECK(m_line_bytes >= MAX_LINE_BYTES + 2);
    if (m_input.at(at) != '\n') {
        // The parser holds at most the longest line and its line break.
        if (m_line_bytes > MAX_LINE_BYTES + 2)
            FUZZ_CHECK(m_parser.hasFailed());
        return;
    }
    const int lineBreak = m_line_bytes >= 2 && m_input.at(at - 1) == '\r' ? 2 : 1;
    if (m_line_bytes - lineBreak > MAX_LINE_BYTES)
        FUZZ_CHECK(m_parser.hasFailed());
    checkHeadLine(at, m_line_bytes == lineBreak);
    m_line_bytes = 0;
    if (m_parser.isHeadComplete())
        FUZZ_CHECK(m_parser.statusCode() >= 200 && m_parser.statusCode() <= 999);
}

// Each head has a room of its own, but the interim answers share one, with
// the empty lines before status lines: whatever they send, a peer gets no
// further than twice the room before the final head's end.
void ByteWalk::checkHeadLine(int at, bool empty)
{
    const int lineBegin = at + 1 - m_line_bytes;
    if (m_head_begin < 0 && empty) {
        m_interim_bytes += m_line_bytes;
    } else {
        if (m_head_begin < 0) {
            m_head_begin = lineBegin;
            m_interim = m_input.mid(lineBegin + 9, 1) == "1"; // "HTTP/1.x 1xx"
        }
        m_head_bytes += m_line_bytes;
        ++m_head_lines;
    }
    const int room = m_interim || m_head_begin < 0 ? m_interim_bytes + m_head_bytes : m_head_bytes;
    if (room > MAX_HEAD_BYTES)
        FUZZ_CHECK(m_parser.hasFailed());
    if (m_parser.error() == Error::HeadTooLarge)
        FUZZ_CHECK(room > MAX_HEAD_BYTES);
    // Every line but the status line may count as a field, and none more.
    if (m_parser.error() == Error::TooManyFields)
        FUZZ_CHECK(m_head_lines - 1 > HttpResponseParser::MAX_HEADER_FIELDS);
    if (!empty || m_head_begin < 0)
        return;
    if (m_interim)
        m_interim_bytes += m_head_bytes;
    else
        headBegin = m_head_begin;
    m_head_begin = -1;
    m_head_bytes = 0;
    m_head_lines = 0;
}

void ByteWalk::checkBodyByte(int at, const Before &before)
{
    const int consumed = at + 1;
    if (m_body.size() > before.bodySize) {
        // Passed on as sent, and framed by no more than a chunk-size line.
        FUZZ_CHECK(m_body.size() == before.bodySize + 1 && m_body.at(before.bodySize) == m_input.at(at));
        FUZZ_CHECK(at - m_last_body_at <= MAX_FRAMING_BYTES);
        m_last_body_at = consumed;
        return;
    }
    // After the last chunk: its line break, the zero-size line, and trailers
    // within a head's room, the last one perhaps unfinished.
    const int unfinishedLine = m_input.at(at) == '\n' ? 0 : MAX_LINE_BYTES + 2;
    if (!m_parser.hasFailed())
        FUZZ_CHECK(consumed - m_last_body_at <= MAX_FRAMING_BYTES + MAX_HEAD_BYTES + unfinishedLine);
}

// Whether a Transfer-Encoding field names a coding; "identity" names none.
bool hasTransferCoding(const Headers &headers)
{
    for (const auto &field : headers) {
        if (field.first.compare("Transfer-Encoding", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &coding : field.second.split(',')) {
            if (!coding.trimmed().isEmpty() && coding.trimmed().compare("identity", Qt::CaseInsensitive) != 0)
                return true;
        }
    }
    return false;
}

// The number in the first Content-Length field, read plainly; -1 without one.
qint64 announcedLength(const Headers &headers)
{
    for (const auto &field : headers) {
        if (field.first.compare("Content-Length", Qt::CaseInsensitive) == 0)
            return field.second.split(',').first().trimmed().toLongLong();
    }
    return -1;
}

// The header lines as the toolkit's engine reads them, from the bytes after
// the status line up to the empty line that ends the head: a name runs from
// where the last field ended to the next colon, over any line break; its
// value to the end of that line, and on over each line that starts with a
// blank, the pieces joined by a blank. Names and pieces lose the blanks
// around them.
Headers fieldsAsTheToolkitReadsThem(const QByteArray &block)
{
    Headers fields;
    int nameBegin = 0;
    for (int colon = block.indexOf(':'); colon >= 0; colon = block.indexOf(':', nameBegin)) {
        QByteArray value;
        int pieceBegin = colon + 1;
        do {
            const int lineFeed = block.indexOf('\n', pieceBegin); // the block ends with one
            const int pieceEnd = lineFeed > pieceBegin && block.at(lineFeed - 1) == '\r' ? lineFeed - 1 : lineFeed;
            if (!value.isEmpty())
                value += ' ';
            value += block.mid(pieceBegin, pieceEnd - pieceBegin).trimmed();
            pieceBegin = lineFeed + 1;
        } while (pieceBegin < block.size() && (block.at(pieceBegin) == ' ' || block.at(pieceBegin) == '\t'));
        fields.append(qMakePair(block.mid(nameBegin, colon - nameBegin).trimmed(), value));
        nameBegin = pieceBegin;
    }
    return fields;
}

// The toolkit's reason phrase: what follows the blank after the code, or
// the whole line without one; read up to a NUL.
QByteArray reasonPhraseAsTheToolkitReadsIt(const QByteArray &statusLine)
{
    const int blank = statusLine.indexOf(' ', 9);
    const QByteArray phrase = blank < 0 ? statusLine : statusLine.mid(blank + 1);
    return QByteArray(phrase.constData());
}

// The final head, as the toolkit would hand it to its reply.
void checkHead(const Outcome &head, const QByteArray &input, int headBegin, int headEnd)
{
    const int statusEnd = input.indexOf('\n', headBegin);
    QByteArray statusLine = input.mid(headBegin, statusEnd - headBegin);
    if (statusLine.endsWith('\r'))
        statusLine.chop(1);
    FUZZ_CHECK(head.reasonPhrase == reasonPhraseAsTheToolkitReadsIt(statusLine));
    FUZZ_CHECK(head.headers == fieldsAsTheToolkitReadsThem(input.mid(statusEnd + 1, headEnd - statusEnd - 1)));
}

// The body of a complete response against the head it came with.
void checkBody(const ByteWalk &walk, const QByteArray &input)
{
    const Outcome &closed = walk.ending.closed;
    const int status = closed.statusCode;
    if (status == 204 || status == 304) {
        FUZZ_CHECK(closed.body.isEmpty() && walk.completeAt == walk.headEnd);
        return;
    }
    if (!walk.ending.open.complete) {
        // Complete only by the close: the body ran until it, as no length
        // without a transfer coding framed it.
        FUZZ_CHECK(closed.contentLength == -1 && closed.body == input.mid(walk.headEnd));
        FUZZ_CHECK(hasTransferCoding(closed.headers) || announcedLength(closed.headers) < 0);
        return;
    }
    if (closed.contentLength >= 0) {
        FUZZ_CHECK(closed.body == input.mid(walk.headEnd, int(closed.contentLength)));
        FUZZ_CHECK(walk.completeAt == walk.headEnd + closed.contentLength);
    }
    if (hasTransferCoding(closed.headers)) {
        FUZZ_CHECK(closed.contentLength == -1);
    } else {
        const qint64 announced = announcedLength(closed.headers);
        if (announced >= 0)
            FUZZ_CHECK(closed.contentLength == announced && closed.body.size() == announced);
    }
}

void checkEnding(const ByteWalk &walk, const QByteArray &input)
{
    const Outcome &open = walk.ending.open;
    const Outcome &closed = walk.ending.closed;
    // The close ends a body that runs until it, or fails what is unfinished.
    FUZZ_CHECK(closed.complete != closed.failed);
    if (open.complete || open.failed)
        FUZZ_CHECK(closed == open);
    else
        FUZZ_CHECK(closed.error == Error::ClosedEarly || (closed.complete && closed.body == open.body));
    FUZZ_CHECK(closed.body.size() <= input.size() - qMax(walk.headEnd, 0));
    if (walk.headEnd >= 0) {
        checkHead(walk.head, input, walk.headBegin, walk.headEnd);
        // The head, once complete, is what the reply took: it never changes.
        FUZZ_CHECK(closed.statusCode == walk.head.statusCode && closed.reasonPhrase == walk.head.reasonPhrase
                   && closed.headers == walk.head.headers && closed.contentLength == walk.head.contentLength);
    }
    if (closed.complete)
        checkBody(walk, input);
}

// A seed says in its name what becomes of it once the peer has closed the
// connection, after "regression-" for the input of a mended finding:
//   ok-...             read whole, without an error;
//   limit-<limit>-...  failed at that limit: status-line, header-line or
//                      trailer-line (a line too long), header-fields, head,
//                      interim-heads or trailers (a head too large), or
//                      chunk-size-line;
//   malformed-...      refused otherwise: no answer taken, a body whose
//                      framing does not hold, or one cut off.
// A seed named otherwise, or that ends otherwise, fails the run.
struct Expected
{
    enum Outcome {
        Read,
        Limit,
        Refused
    };
    Outcome outcome = Read;
    Error limit = Error::None;
    QString seed;
};

bool expectationOf(const QString &seed, Expected &expected)
{
    static const struct
    {
        const char *prefix;
        Expected::Outcome outcome;
        Error limit;
    } rules[] = {
        {"ok-", Expected::Read, Error::None},
        {"malformed-", Expected::Refused, Error::None},
        {"limit-status-line-", Expected::Limit, Error::LineTooLong},
        {"limit-header-line-", Expected::Limit, Error::LineTooLong},
        {"limit-trailer-line-", Expected::Limit, Error::LineTooLong},
        {"limit-header-fields-", Expected::Limit, Error::TooManyFields},
        {"limit-head-", Expected::Limit, Error::HeadTooLarge},
        {"limit-interim-heads-", Expected::Limit, Error::HeadTooLarge},
        {"limit-trailers-", Expected::Limit, Error::HeadTooLarge},
        {"limit-chunk-size-line-", Expected::Limit, Error::ChunkSizeLineTooLong},
    };
    const QString name = seed.startsWith(QLatin1String("regression-")) ? seed.mid(11) : seed;
    for (const auto &rule : rules) {
        if (name.startsWith(QLatin1String(rule.prefix))) {
            expected = Expected{rule.outcome, rule.limit, seed};
            return true;
        }
    }
    return false;
}

bool isLimit(Error error)
{
    return error == Error::LineTooLong || error == Error::TooManyFields || error == Error::HeadTooLarge
           || error == Error::ChunkSizeLineTooLong;
}

QHash<QByteArray, Expected> &namedSeeds()
{
    static QHash<QByteArray, Expected> seeds;
    return seeds;
}

void checkNamedOutcome(const Expected &expected, const Outcome &closed)
{
    bool met = false;
    switch (expected.outcome) {
    case Expected::Read: met = closed.complete; break;
    case Expected::Limit: met = closed.error == expected.limit; break;
    case Expected::Refused: met = closed.failed && !isLimit(closed.error); break;
    }
    if (!met) {
        const QByteArray what = "seed " + expected.seed.toLocal8Bit() + " ended "
                                + (closed.complete ? QByteArray("whole")
                                                   : "with error " + QByteArray::number(int(closed.error)));
        fuzz::fail(__FILE__, __LINE__, what.constData());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    const QHash<QByteArray, QString> inputs = fuzz::namedInputs(*argc, *argv);
    for (auto input = inputs.cbegin(); input != inputs.cend(); ++input) {
        Expected expected;
        if (!expectationOf(input.value(), expected)) {
            const QByteArray what = "seed " + input.value().toLocal8Bit() + " does not say what becomes of it";
            fuzz::fail(__FILE__, __LINE__, what.constData());
        }
        namedSeeds().insert(input.key(), expected);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const ByteWalk walk(input);
    checkEnding(walk, input);

    // However the connection cuts the bytes, the response ends the same way.
    const Ending whole = feedWhole(input);
    FUZZ_CHECK(whole.open == walk.ending.open && whole.closed == walk.ending.closed);
    const Ending pieces = feedInPieces(input);
    FUZZ_CHECK(pieces.open == walk.ending.open && pieces.closed == walk.ending.closed);

    const auto seed = namedSeeds().constFind(input);
    if (seed != namedSeeds().cend())
        checkNamedOutcome(*seed, walk.ending.closed);
    return 0;
}

#include "HttpResponseParser.h"

#include "HexDigit.h"

#include <cstring>

namespace orvel {

namespace {

constexpr int LINE_BREAK_BYTES = 2;
// More significant hex digits than this cannot be a length that fits in 63
// bits. Leading zeros add nothing to the value and are not counted.
constexpr int MAX_CHUNK_SIZE_DIGITS = 15;
// Likewise for decimal digits.
constexpr int MAX_CONTENT_LENGTH_DIGITS = 18;

bool isDigits(const QByteArray &text, int maxDigits)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Decimal digits only, read by their value.
bool readLength(const QByteArray &text, qint64 &length)
{
    if (text.isEmpty())
        return false;
    length = 0;
    int significant = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        if ((significant > 0 || c != '0') && ++significant > MAX_CONTENT_LENGTH_DIGITS)
            return false;
        length = length * 10 + (c - '0');
    }
    return true;
}

} // namespace

HttpResponseParser::HttpResponseParser()
{
    // Room kept for the lines of the body's framing, so that reading a chunk
    // allocates nothing.
    m_line.reserve(64);
}

bool HttpResponseParser::parse(const char *data, qint64 size, QByteArray &body)
{
    const char *const end = data + size;
    while (data < end && !hasFailed() && m_state != State::Complete) {
        switch (m_state) {
        case State::Body:
        case State::BodyUntilClose:
        case State::ChunkData: takeBody(data, end, body); break;
        case State::ChunkSize:
            if (takeLine(data, end, MAX_CHUNK_SIZE_LINE_BYTES, Error::ChunkSizeLineTooLong))
                handleLine();
            break;
        case State::ChunkDataEnd:
            // Nothing may stand between a chunk and its line break.
            if (takeLine(data, end, 0, Error::BadChunk))
                handleLine();
            break;
        default:
            if (takeLine(data, end, MAX_LINE_BYTES, Error::LineTooLong))
                handleLine();
            break;
        }
    }
    if (m_state == State::Complete && data < end)
        m_surplus = true;
    return !hasFailed();
}

bool HttpResponseParser::parseEnd()
{
    if (m_state == State::BodyUntilClose)
        m_state = State::Complete;
    if (m_state != State::Complete && !hasFailed())
        fail(Error::ClosedEarly);
    return !hasFailed();
}

bool HttpResponseParser::takeLine(const char *&data, const char *end, int limit, Error tooLong)
{
    const void *lineFeed = std::memchr(data, '\n', size_t(end - data));
    const char *const next = lineFeed ? static_cast<const char *>(lineFeed) + 1 : end;
    if (m_line.size() + (next - data) > limit + LINE_BREAK_BYTES)
        return fail(tooLong);
    m_line.append(data, int(next - data));
    data = next;
    if (!lineFeed)
        return false;
    m_line_break_bytes = m_line.endsWith("\r\n") ? 2 : 1;
    m_line.chop(m_line_break_bytes);
    return m_line.size() <= limit || fail(tooLong);
}

bool HttpResponseParser::handleLine()
{
    bool ok = true;
    switch (m_state) {
    case State::StatusLine: ok = handleStatusLine(); break;
    case State::Headers:
    case State::Trailers: ok = countHeadBytes() && handleHeaderLine(); break;
    case State::ChunkSize: ok = handleChunkSizeLine(); break;
    case State::ChunkDataEnd: m_state = State::ChunkSize; break;
    default: break;
    }
    m_line.resize(0);
    return ok;
}

bool HttpResponseParser::countHeadBytes()
{
    m_head_bytes += m_line.size() + m_line_break_bytes;
    return m_head_bytes <= MAX_HEAD_BYTES || fail(Error::HeadTooLarge);
}

// "HTTP/1.x NNN reason"; empty lines before it are skipped, as RFC 9112
// allows. They and the interim answers share the room of one head, so that
// a peer that sends them without end fails as early as with one long head.
bool HttpResponseParser::handleStatusLine()
{
    if (m_line.isEmpty())
        return countHeadBytes();
    static const QByteArray prefix = QByteArrayLiteral("HTTP/1.");
    const bool wellFormed = m_line.size() >= 12 && m_line.startsWith(prefix) && m_line.at(7) >= '0'
                            && m_line.at(7) <= '9' && m_line.at(8) == ' ' && isDigits(m_line.mid(9, 3), 3)
                            && (m_line.size() == 12 || m_line.at(12) == ' ');
    if (!wellFormed || m_line.at(9) == '0')
        return fail(Error::BadStatusLine);
    m_minor_version = m_line.at(7) - '0';
    m_status_code = m_line.mid(9, 3).toInt();
    // The toolkit reads the phrase as a C string, and takes the whole line
    // for it when there is none; its error texts repeat it.
    m_reason_phrase = m_line.size() == 12 ? m_line : m_line.mid(13);
    const int nul = m_reason_phrase.indexOf('\0');
    if (nul >= 0)
        m_reason_phrase.truncate(nul);
    if (m_status_code >= 200)
        m_head_bytes = 0; // the final head has a room of its own
    m_state = State::Headers;
    return countHeadBytes();
}

// Fields are split as the toolkit splits them, so that the reply holds the
// fields that the toolkit's reply would hold, framing fields included. Every
// line counts against the limits, whatever it holds.
bool HttpResponseParser::handleHeaderLine()
{
    if (m_line.isEmpty())
        return endHead();
    if (m_state == State::Trailers)
        return true; // counted against the trailers' room, otherwise ignored
    const bool folded = m_line.startsWith(' ') || m_line.startsWith('\t');
    if (folded && !m_headers.isEmpty() && m_unfinished_name.isEmpty()) {
        continueField();
        return true;
    }
    if (++m_field_lines > MAX_HEADER_FIELDS)
        return fail(Error::TooManyFields);
    const int colon = m_line.indexOf(':');
    if (colon < 0) {
        // The name goes on up to the colon of a later line.
        m_unfinished_name += m_line;
        m_unfinished_name += m_line_break_bytes == 2 ? "\r\n" : "\n";
        return true;
    }
    m_unfinished_name += m_line.left(colon);
    m_headers.append(qMakePair(m_unfinished_name.trimmed(), m_line.mid(colon + 1).trimmed()));
    m_unfinished_name.clear();
    return true;
}

// An obsolete line folding continues the field before it; the toolkit joins
// the pieces with a blank, an empty piece too.
void HttpResponseParser::continueField()
{
    QByteArray &value = m_headers.last().second;
    if (!value.isEmpty())
        value += ' ';
    value += m_line.trimmed();
}

bool HttpResponseParser::endHead()
{
    // A name that no colon ended names no field.
    m_unfinished_name.clear();
    if (m_state == State::Trailers) {
        m_state = State::Complete;
        return true;
    }
    return beginBody();
}

bool HttpResponseParser::beginBody()
{
    if (m_status_code < 200) {
        // 101 would hand the connection to another protocol, which no request asks for.
        if (m_status_code == 101)
            return fail(Error::UnsupportedUpgrade);
        m_headers.clear();
        m_field_lines = 0;
        m_state = State::StatusLine;
        return true;
    }
    if (m_status_code == 204 || m_status_code == 304) {
        m_state = State::Complete;
        return true;
    }
    const QList<QByteArray> codings = transferCodings();
    if (!codings.isEmpty()) {
        // A length beside a transfer coding is ignored: the coding frames the body.
        m_state = codings.last().compare("chunked", Qt::CaseInsensitive) == 0 ? State::ChunkSize
                                                                              : State::BodyUntilClose;
        return true;
    }
    if (!readContentLength())
        return false;
    m_remaining = m_content_length;
    m_state = m_content_length < 0 ? State::BodyUntilClose : m_content_length == 0 ? State::Complete : State::Body;
    return true;
}

// Every Content-Length field, and every element of a list in one, must give
// the same number.
bool HttpResponseParser::readContentLength()
{
    for (const auto &field : qAsConst(m_headers)) {
        if (field.first.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &element : field.second.split(',')) {
            qint64 length = 0;
            if (!readLength(element.trimmed(), length))
                return fail(Error::BadContentLength);
            if (m_content_length >= 0 && m_content_length != length)
                return fail(Error::BadContentLength);
            m_content_length = length;
        }
    }
    return true;
}

// In the order applied. "identity" is no transfer coding (no longer
// registered; the toolkit frames such a body by its length).
QList<QByteArray> HttpResponseParser::transferCodings() const
{
    QList<QByteArray> codings;
    for (const auto &field : m_headers) {
        if (field.first.compare("Transfer-Encoding", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &element : field.second.split(',')) {
            const QByteArray coding = element.trimmed();
            if (!coding.isEmpty() && coding.compare("identity", Qt::CaseInsensitive) != 0)
                codings.append(coding);
        }
    }
    return codings;
}

// "hex-digits [ws] [; extension]"; extensions are ignored. Read in place:
// a service may send a chunk for every byte of the body.
bool HttpResponseParser::handleChunkSizeLine()
{
    const char *const begin = m_line.constData();
    const char *const end = begin + m_line.size();
    const char *at = begin;
    while (at < end && *at == '0')
        ++at;
    const char *const significant = at;
    qint64 size = 0;
    for (; at < end && hexDigit(*at) >= 0; ++at) {
        if (at - significant == MAX_CHUNK_SIZE_DIGITS)
            return fail(Error::BadChunk);
        size = size * 16 + hexDigit(*at);
    }
    const bool hasDigits = at > begin;
    while (at < end && (*at == ' ' || *at == '\t'))
        ++at;
    if (!hasDigits || (at < end && *at != ';'))
        return fail(Error::BadChunk);
    m_remaining = size;
    if (size == 0) {
        m_head_bytes = 0; // the trailers have a room of their own
        m_state = State::Trailers;
    } else {
        m_state = State::ChunkData;
    }
    return true;
}

void HttpResponseParser::takeBody(const char *&data, const char *end, QByteArray &body)
{
    qint64 n = end - data;
    if (m_state != State::BodyUntilClose)
        n = qMin(n, m_remaining);
    body.append(data, int(n));
    data += n;
    if (m_state == State::BodyUntilClose)
        return;
    m_remaining -= n;
    if (m_remaining == 0)
        m_state = m_state == State::Body ? State::Complete : State::ChunkDataEnd;
}

bool HttpResponseParser::fail(Error error)
{
    if (m_error == Error::None)
        m_error = error;
    m_line.clear();
    return false;
}

QString HttpResponseParser::errorString() const
{
    switch (m_error) {
    case Error::None: return QString();
    case Error::LineTooLong:
        return tr("Invalid HTTP answer: a line of the head is longer than %1 bytes").arg(MAX_LINE_BYTES);
    case Error::TooManyFields: return tr("Invalid HTTP answer: more than %1 header fields").arg(MAX_HEADER_FIELDS);
    case Error::HeadTooLarge: return tr("Invalid HTTP answer: the head is longer than %1 bytes").arg(MAX_HEAD_BYTES);
    case Error::ChunkSizeLineTooLong:
        return tr("Invalid HTTP answer: a chunk-size line is longer than %1 bytes").arg(MAX_CHUNK_SIZE_LINE_BYTES);
    case Error::BadStatusLine: return tr("Invalid HTTP answer: malformed status line");
    case Error::BadContentLength: return tr("Invalid HTTP answer: malformed Content-Length");
    case Error::BadChunk: return tr("Invalid HTTP answer: malformed chunk");
    case Error::UnsupportedUpgrade: return tr("Invalid HTTP answer: a protocol switch that was not asked for");
    case Error::ClosedEarly: return tr("The connection closed before the answer was complete");
    }
    return QString();
}

// As the toolkit decides: "close" anywhere in a Connection field ends it,
// and HTTP/1.0 keeps it only where the answer asks to.
bool HttpResponseParser::keepsConnection() const
{
    QByteArray connection;
    for (const auto &field : m_headers) {
        if (field.first.compare("Connection", Qt::CaseInsensitive) == 0)
            connection += field.second.toLower() + ',';
    }
    if (connection.contains("close"))
        return false;
    return minorVersion() >= 1 || connection.contains("keep-alive");
}

} // namespace orvel

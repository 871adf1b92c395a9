#include "HttpResponseParser.h"

#include "HexDigit.h"

#include <cstring>

namespace orvel {

namespace {

constexpr int LINE_BREAK_BYTES = 2;
// More hex digits than this cannot be a length that fits in 63 bits.
constexpr int MAX_CHUNK_SIZE_DIGITS = 15;
// Likewise for decimal digits.
constexpr int MAX_CONTENT_LENGTH_DIGITS = 18;

// RFC 9110 token characters: a field name is made of these only.
bool isTokenChar(char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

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
    m_line.chop(m_line.endsWith("\r\n") ? 2 : 1);
    return m_line.size() <= limit || fail(tooLong);
}

bool HttpResponseParser::handleLine()
{
    bool ok = true;
    switch (m_state) {
    case State::StatusLine:
    case State::Headers:
    case State::Trailers:
        m_head_bytes += m_line.size() + LINE_BREAK_BYTES;
        if (m_head_bytes > MAX_HEAD_BYTES)
            ok = fail(Error::HeadTooLarge);
        else if (m_state == State::StatusLine)
            ok = handleStatusLine();
        else
            ok = handleHeaderLine();
        break;
    case State::ChunkSize: ok = handleChunkSizeLine(); break;
    case State::ChunkDataEnd: m_state = State::ChunkSize; break;
    default: break;
    }
    m_line.resize(0);
    return ok;
}

// "HTTP/1.x NNN reason"; empty lines before it are skipped, as RFC 9112 allows.
bool HttpResponseParser::handleStatusLine()
{
    if (m_line.isEmpty())
        return true;
    static const QByteArray prefix = QByteArrayLiteral("HTTP/1.");
    const bool wellFormed = m_line.size() >= 12 && m_line.startsWith(prefix) && m_line.at(7) >= '0'
                            && m_line.at(7) <= '9' && m_line.at(8) == ' ' && isDigits(m_line.mid(9, 3), 3)
                            && (m_line.size() == 12 || m_line.at(12) == ' ');
    if (!wellFormed || m_line.at(9) == '0')
        return fail(Error::BadStatusLine);
    m_status_line = m_line;
    m_status_code = m_line.mid(9, 3).toInt();
    m_reason_phrase = m_line.mid(13);
    m_state = State::Headers;
    return true;
}

bool HttpResponseParser::handleHeaderLine()
{
    if (m_line.isEmpty()) {
        if (m_state == State::Trailers) {
            m_state = State::Complete;
            return true;
        }
        return beginBody();
    }
    if (m_state == State::Trailers)
        return true; // counted against the head, otherwise ignored
    if (m_line.startsWith(' ') || m_line.startsWith('\t')) {
        // An obsolete line folding continues the field before it.
        if (m_headers.isEmpty())
            return fail(Error::BadHeaderField);
        const QByteArray more = m_line.trimmed();
        QByteArray &value = m_headers.last().second;
        if (!more.isEmpty())
            value += value.isEmpty() ? more : ' ' + more;
        return true;
    }
    const int colon = m_line.indexOf(':');
    const QByteArray name = m_line.left(colon);
    if (colon <= 0 || !isToken(name))
        return fail(Error::BadHeaderField);
    if (m_headers.size() >= MAX_HEADER_FIELDS)
        return fail(Error::TooManyFields);
    m_headers.append(qMakePair(name, m_line.mid(colon + 1).trimmed()));
    return true;
}

bool HttpResponseParser::beginBody()
{
    if (m_status_code < 200) {
        // 101 would hand the connection to another protocol, which no request asks for.
        if (m_status_code == 101)
            return fail(Error::UnsupportedUpgrade);
        m_headers.clear();
        m_state = State::StatusLine;
        return true;
    }
    if (m_status_code == 204 || m_status_code == 304) {
        m_state = State::Complete;
        return true;
    }
    bool hasTransferCoding = false;
    for (const auto &field : qAsConst(m_headers))
        hasTransferCoding = hasTransferCoding || field.first.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0;
    if (hasTransferCoding) {
        // A length beside a transfer coding is ignored: the coding frames the body.
        m_state = hasFinalChunkedCoding() ? State::ChunkSize : State::BodyUntilClose;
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
            const QByteArray digits = element.trimmed();
            if (!isDigits(digits, MAX_CONTENT_LENGTH_DIGITS))
                return fail(Error::BadContentLength);
            const qint64 length = digits.toLongLong();
            if (m_content_length >= 0 && m_content_length != length)
                return fail(Error::BadContentLength);
            m_content_length = length;
        }
    }
    return true;
}

bool HttpResponseParser::hasFinalChunkedCoding() const
{
    QByteArray last;
    for (const auto &field : m_headers) {
        if (field.first.compare("Transfer-Encoding", Qt::CaseInsensitive) != 0)
            continue;
        const QList<QByteArray> codings = field.second.split(',');
        last = codings.last().trimmed();
    }
    return last.compare("chunked", Qt::CaseInsensitive) == 0;
}

// "hex-digits [ws] [; extension]"; extensions are ignored. Read in place:
// a service may send a chunk for every byte of the body.
bool HttpResponseParser::handleChunkSizeLine()
{
    const char *at = m_line.constData();
    const char *const end = at + m_line.size();
    qint64 size = 0;
    int digits = 0;
    for (; at < end && hexDigit(*at) >= 0; ++at, ++digits) {
        if (digits == MAX_CHUNK_SIZE_DIGITS)
            return fail(Error::BadChunk);
        size = size * 16 + hexDigit(*at);
    }
    while (at < end && (*at == ' ' || *at == '\t'))
        ++at;
    if (digits == 0 || (at < end && *at != ';'))
        return fail(Error::BadChunk);
    m_remaining = size;
    m_state = size == 0 ? State::Trailers : State::ChunkData;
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
    case Error::BadHeaderField: return tr("Invalid HTTP answer: malformed header field");
    case Error::BadContentLength: return tr("Invalid HTTP answer: malformed Content-Length");
    case Error::BadChunk: return tr("Invalid HTTP answer: malformed chunk");
    case Error::UnsupportedUpgrade: return tr("Invalid HTTP answer: a protocol switch that was not asked for");
    case Error::ClosedEarly: return tr("The connection closed before the answer was complete");
    }
    return QString();
}

int HttpResponseParser::minorVersion() const
{
    return m_status_line.size() > 7 ? m_status_line.at(7) - '0' : 0;
}

// The toolkit takes what follows the first blank after "HTTP/1.x ", and the
// line from its start where no blank follows.
QString HttpResponseParser::toolkitReasonPhrase() const
{
    const int blank = m_status_line.indexOf(' ', 9);
    return QString::fromLatin1(m_status_line.constData() + blank + 1);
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

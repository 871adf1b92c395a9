#ifndef ORVEL_HTTPRESPONSEPARSER_H
#define ORVEL_HTTPRESPONSEPARSER_H

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QPair>
#include <QString>

namespace orvel {

// Reads one HTTP/1.x response as its bytes arrive, in pieces of any size,
// within hard limits on every line and on the head: a service cannot make
// it hold more than a line and the head, whatever it sends, beside the body
// that it hands on. Interim (1xx) answers are skipped. The body is passed
// on as sent: no content coding is undone, chunk framing is.
class HttpResponseParser
{
    Q_DECLARE_TR_FUNCTIONS(orvel::HttpResponseParser)

public:
    static constexpr int MAX_LINE_BYTES = 8 * 1024; // the status line and each header line
    static constexpr int MAX_HEADER_FIELDS = 100;   // header lines, but for those that continue a value
    // Each head on its own: the final answer's status line and header lines,
    // and the trailers. The interim answers share one such room.
    static constexpr int MAX_HEAD_BYTES = 64 * 1024;
    static constexpr int MAX_CHUNK_SIZE_LINE_BYTES = 1024;

    enum class Error {
        None,
        LineTooLong,
        TooManyFields,
        HeadTooLarge,
        ChunkSizeLineTooLong,
        BadStatusLine,
        BadContentLength,
        BadChunk,
        UnsupportedUpgrade,
        ClosedEarly,
    };

    using Headers = QList<QPair<QByteArray, QByteArray>>;

    HttpResponseParser();

    // Takes the next `size` bytes of the connection and appends what they
    // hold of the body to `body`. Returns false once the response has
    // failed; bytes after a complete response are ignored.
    bool parse(const char *data, qint64 size, QByteArray &body);
    // The peer closed the connection: ends a body that runs until the close,
    // and fails a response that is not complete.
    bool parseEnd();

    bool isHeadComplete() const { return m_state > State::Headers; }
    bool isComplete() const { return m_state == State::Complete; }
    bool hasFailed() const { return m_error != Error::None; }
    Error error() const { return m_error; }
    // A translated sentence for the failure.
    QString errorString() const;

    // Valid once the head is complete.
    int statusCode() const { return m_status_code; }
    // The bytes that the toolkit reads as the reason phrase, in Latin-1: up
    // to a NUL, and the whole status line when no blank follows the code.
    QByteArray reasonPhrase() const { return m_reason_phrase; }
    // In the order received, as the toolkit splits them: a name runs from
    // the line's start to the first colon, across lines without one, and
    // loses the blanks around it, so it may be empty or hold any byte.
    const Headers &headers() const { return m_headers; }
    // The length the head announces; -1 when the body is chunked or runs
    // until the close.
    qint64 contentLength() const { return m_content_length; }

    // What a reply's kept connection needs beside; valid once the head is
    // complete.
    // The x of "HTTP/1.x".
    int minorVersion() const { return m_minor_version; }
    // The answer, once complete, leaves the connection open for another.
    bool keepsConnection() const;
    // Bytes came after the complete response: whatever they are, the
    // connection is out of step with its requests.
    bool hasSurplus() const { return m_surplus; }

private:
    enum class State {
        StatusLine,
        Headers,
        Body, // m_remaining bytes still to come
        BodyUntilClose,
        ChunkSize,
        ChunkData,    // m_remaining bytes of the chunk still to come
        ChunkDataEnd, // the line break after a chunk
        Trailers,
        Complete,
    };

    // Adds to the current line up to and including its line feed; true when
    // the line is whole. Fails when it grows over `limit`.
    bool takeLine(const char *&data, const char *end, int limit, Error tooLong);
    bool handleLine();
    bool countHeadBytes();
    bool handleStatusLine();
    bool handleHeaderLine();
    void continueField();
    bool endHead();
    bool handleChunkSizeLine();
    bool beginBody();
    bool readContentLength();
    QList<QByteArray> transferCodings() const;
    void takeBody(const char *&data, const char *end, QByteArray &body);
    bool fail(Error error);

    State m_state = State::StatusLine;
    Error m_error = Error::None;
    QByteArray m_line;
    int m_line_break_bytes = 0;   // of the last whole line: 2 for CR LF, 1 for a bare LF
    int m_head_bytes = 0;         // of the current head
    int m_field_lines = 0;        // of the current head
    QByteArray m_unfinished_name; // header lines without a colon, with their line breaks
    int m_status_code = 0;
    QByteArray m_reason_phrase;
    Headers m_headers;
    qint64 m_content_length = -1;
    qint64 m_remaining = 0;
    int m_minor_version = 0;
    bool m_surplus = false;
};

} // namespace orvel

#endif // ORVEL_HTTPRESPONSEPARSER_H

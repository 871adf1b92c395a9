#ifndef ORVEL_SIM_BEHAVIOUR_H
#define ORVEL_SIM_BEHAVIOUR_H

#include <QByteArray>
#include <QMetaType>

#include <optional>

namespace orvel {
namespace sim {

// How the stand-in answers one endpoint. The default is the normal answer;
// fields combine (e.g. a raw body with status 500 after a delay). A status
// other than 200, a body, a body size, chunks, silence or closing replace the
// normal answer, and a PUT answered that way leaves the configuration held
// unchanged; the delay, the length, the compression and the extra header
// fields only change how it is sent.
struct Behaviour
{
    int statusCode = 200;
    std::optional<QByteArray> body; // sent in place of the normal JSON
    std::optional<QByteArray> raw;  // sent as the whole answer, head included, in place of any other
    bool keepOpenAfterRaw = false;  // read the next request after the raw answer instead of closing
    qint64 bodySize = -1;           // >= 0: a body of that many filler bytes, sent as it drains
    bool announceLength = true;     // false: no Content-Length; the body ends by closing
    bool deflate = false;           // send the body compressed ("Content-Encoding: deflate")
    bool gzip = false;              // send the body compressed ("Content-Encoding: gzip")
    bool oneByteChunks = false;     // "Transfer-Encoding: chunked", then one-byte chunks without end
    qint64 chunkSizeDigits = -1;    // >= 0: "Transfer-Encoding: chunked", then a chunk-size line
                                    // of that many zeros, which ends the body
    int headerFlood = 0;            // that many header fields more, each of its own name
    int setCookies = 0;             // that many Set-Cookie fields more, each a cookie of its own name
    bool endlessStatusLine = false; // a status line without end, in place of the answer
    bool endlessHeaderLine = false; // a header line without end after the status line, likewise
    int delayMs = 0;                // wait before answering
    bool neverAnswer = false;       // keep the connection open and say nothing
    bool closeConnection = false;   // close the connection instead of answering
    bool closeWhenReused = false;   // close a connection that answered before, at its next request

    static Behaviour normal() { return Behaviour(); }
    static Behaviour status(int code) { return with(&Behaviour::statusCode, code); }
    static Behaviour rawBody(const QByteArray &raw, int code = 200)
    {
        Behaviour b = status(code);
        b.body = raw;
        return b;
    }
    // `bytes` as the whole answer; the connection closes after them unless `keepOpen`.
    static Behaviour rawAnswer(const QByteArray &bytes, bool keepOpen = false)
    {
        Behaviour b = with(&Behaviour::raw, std::optional<QByteArray>(bytes));
        b.keepOpenAfterRaw = keepOpen;
        return b;
    }
    static Behaviour delayed(int ms) { return with(&Behaviour::delayMs, ms); }
    static Behaviour silent() { return with(&Behaviour::neverAnswer, true); }
    static Behaviour sized(qint64 bytes, bool withLength = true)
    {
        Behaviour b = with(&Behaviour::bodySize, bytes);
        b.announceLength = withLength;
        return b;
    }
    static Behaviour closing() { return with(&Behaviour::closeConnection, true); }
    // A kept connection closed as the next request on it arrives, as a
    // server whose keep-alive time ran out just then does.
    static Behaviour closingWhenReused() { return with(&Behaviour::closeWhenReused, true); }
    // A compressed body that inflates to `bytes` filler bytes, whatever its
    // size: about a thousandth of that is sent.
    static Behaviour bomb(qint64 bytes, bool inGzip = false)
    {
        Behaviour b = sized(bytes);
        (inGzip ? b.gzip : b.deflate) = true;
        return b;
    }
    static Behaviour endlessChunks() { return with(&Behaviour::oneByteChunks, true); }
    static Behaviour chunkSizeLine(qint64 digits) { return with(&Behaviour::chunkSizeDigits, digits); }
    static Behaviour headerLines(int count) { return with(&Behaviour::headerFlood, count); }
    static Behaviour cookies(int count) { return with(&Behaviour::setCookies, count); }
    static Behaviour endlessStatus() { return with(&Behaviour::endlessStatusLine, true); }
    static Behaviour endlessHeader() { return with(&Behaviour::endlessHeaderLine, true); }

    // True when the normal answer is sent, perhaps late.
    bool answersNormally() const
    {
        return statusCode == 200 && !body && !raw && bodySize < 0 && !oneByteChunks && chunkSizeDigits < 0
               && !endlessStatusLine && !endlessHeaderLine && !neverAnswer && !closeConnection;
    }

private:
    template<typename T>
    static Behaviour with(T Behaviour::*field, T value)
    {
        Behaviour b;
        b.*field = value;
        return b;
    }
};

} // namespace sim
} // namespace orvel

Q_DECLARE_METATYPE(orvel::sim::Behaviour)

#endif // ORVEL_SIM_BEHAVIOUR_H

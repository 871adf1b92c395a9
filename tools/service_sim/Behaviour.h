#ifndef ORVEL_SIM_BEHAVIOUR_H
#define ORVEL_SIM_BEHAVIOUR_H

#include <QByteArray>
#include <QMetaType>

#include <optional>

namespace orvel {
namespace sim {

// How the stand-in answers one endpoint. The default is the normal answer;
// fields combine (e.g. a raw body with status 500 after a delay). A status
// other than 200, a body, a body size, silence or closing replace the normal
// answer, and a PUT answered that way leaves the configuration held unchanged;
// the delay, the length and the compression only change how it is sent.
struct Behaviour
{
    int statusCode = 200;
    std::optional<QByteArray> body;  // sent in place of the normal JSON
    qint64 bodySize = -1;            // >= 0: a body of that many filler bytes, sent as it drains
    bool announceLength = true;      // false: no Content-Length; the body ends by closing
    bool deflate = false;            // send the body compressed ("Content-Encoding: deflate");
                                     // a compressed body is built whole in memory, at most 1 GiB
    int delayMs = 0;                 // wait before answering
    bool neverAnswer = false;        // keep the connection open and say nothing
    bool closeConnection = false;    // close the connection instead of answering

    static Behaviour normal() { return Behaviour(); }
    static Behaviour status(int code)
    {
        Behaviour b;
        b.statusCode = code;
        return b;
    }
    static Behaviour rawBody(const QByteArray &raw, int code = 200)
    {
        Behaviour b;
        b.statusCode = code;
        b.body = raw;
        return b;
    }
    static Behaviour delayed(int ms)
    {
        Behaviour b;
        b.delayMs = ms;
        return b;
    }
    static Behaviour silent()
    {
        Behaviour b;
        b.neverAnswer = true;
        return b;
    }
    static Behaviour sized(qint64 bytes, bool withLength = true)
    {
        Behaviour b;
        b.bodySize = bytes;
        b.announceLength = withLength;
        return b;
    }
    static Behaviour closing()
    {
        Behaviour b;
        b.closeConnection = true;
        return b;
    }

    // True when the normal answer is sent, perhaps late.
    bool answersNormally() const
    {
        return statusCode == 200 && !body && bodySize < 0 && !neverAnswer && !closeConnection;
    }
};

} // namespace sim
} // namespace orvel

Q_DECLARE_METATYPE(orvel::sim::Behaviour)

#endif // ORVEL_SIM_BEHAVIOUR_H

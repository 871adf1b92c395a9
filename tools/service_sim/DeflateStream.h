#ifndef ORVEL_SIM_DEFLATESTREAM_H
#define ORVEL_SIM_DEFLATESTREAM_H

#include <QByteArray>
#include <QtGlobal>

namespace orvel {
namespace sim {

// A body compressed in one of HTTP's two deflate codings. A body of filler
// bytes of any size is made piece by piece from one compressed block that
// repeats, so that a gigabyte costs a few kilobytes and no time to make.
class DeflateStream
{
public:
    enum Format {
        Zlib, // "Content-Encoding: deflate"
        Gzip, // "Content-Encoding: gzip"
    };

    static QByteArray compress(const QByteArray &data, Format format);

    // The compressed form of `size` bytes of `filler`.
    DeflateStream(qint64 size, char filler, Format format);

    // The length of the whole compressed form.
    qint64 size() const;
    // The next at most `max` bytes of it; empty once all have been taken.
    QByteArray next(qint64 max);

private:
    QByteArray m_head;  // format header
    QByteArray m_block; // repeated m_repeats times, each inflating to BLOCK_BYTES
    qint64 m_repeats = 0;
    QByteArray m_tail; // the rest of the filler in a final block, then the format trailer
    qint64 m_position = 0;
};

} // namespace sim
} // namespace orvel

#endif // ORVEL_SIM_DEFLATESTREAM_H

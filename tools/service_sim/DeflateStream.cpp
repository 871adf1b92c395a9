#include "DeflateStream.h"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>

namespace orvel {
namespace sim {

namespace {

constexpr int BLOCK_BYTES = 1 << 20;

using Check = uLong (*)(uLong, const Bytef *, uInt);
using Combine = uLong (*)(uLong, uLong, z_off_t);

// Deflate data without header or trailer, from a fresh stream. Ended with
// Z_FULL_FLUSH, the piece ends on a byte and refers to nothing before it, so
// that it may stand anywhere in a stream, any number of times; Z_FINISH ends
// the stream.
QByteArray rawDeflate(const QByteArray &data, int flush)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    // The flush adds a few bytes to the bound, which is for a finished stream.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))) + 64, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<const Bytef *>(data.constData());
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, flush);
    out.resize(int(stream.total_out));
    deflateEnd(&stream);
    return out;
}

QByteArray header(DeflateStream::Format format)
{
    if (format == DeflateStream::Zlib)
        return QByteArray("\x78\xda", 2);
    return QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03", 10);
}

QByteArray littleEndian(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(value >> (8 * i));
    return bytes;
}

// Adler-32 of the data, highest byte first; or CRC-32 and the size modulo 2^32.
QByteArray trailer(DeflateStream::Format format, uLong check, qint64 size)
{
    if (format == DeflateStream::Zlib) {
        QByteArray bytes = littleEndian(quint32(check));
        std::reverse(bytes.begin(), bytes.end());
        return bytes;
    }
    return littleEndian(quint32(check)) + littleEndian(quint32(size));
}

// The check value of `data` followed by `count` times a piece of `length`
// bytes whose own check value is `piece`, by doubling the piece.
uLong repeated(Combine combine, uLong data, uLong piece, qint64 length, qint64 count)
{
    for (; count > 0; count >>= 1) {
        if (count & 1)
            data = combine(data, piece, z_off_t(length));
        piece = combine(piece, piece, z_off_t(length));
        length *= 2;
    }
    return data;
}

} // namespace

QByteArray DeflateStream::compress(const QByteArray &data, Format format)
{
    const Check check = format == Zlib ? adler32 : crc32;
    const uLong value = check(check(0, nullptr, 0), reinterpret_cast<const Bytef *>(data.constData()),
                              uInt(data.size()));
    return header(format) + rawDeflate(data, Z_FINISH) + trailer(format, value, data.size());
}

DeflateStream::DeflateStream(qint64 size, char filler, Format format)
    : m_head(header(format))
    , m_repeats(size / BLOCK_BYTES)
{
    const Check check = format == Zlib ? adler32 : crc32;
    const Combine combine = format == Zlib ? adler32_combine : crc32_combine;
    const uLong empty = check(0, nullptr, 0);

    const QByteArray block(BLOCK_BYTES, filler);
    m_block = rawDeflate(block, Z_FULL_FLUSH);
    const uLong blockCheck = check(empty, reinterpret_cast<const Bytef *>(block.constData()), BLOCK_BYTES);
    const QByteArray rest(int(size % BLOCK_BYTES), filler);
    const uLong restCheck = check(empty, reinterpret_cast<const Bytef *>(rest.constData()), uInt(rest.size()));

    const uLong whole = combine(repeated(combine, empty, blockCheck, BLOCK_BYTES, m_repeats), restCheck,
                                z_off_t(rest.size()));
    m_tail = rawDeflate(rest, Z_FINISH) + trailer(format, whole, size);
}

qint64 DeflateStream::size() const
{
    return m_head.size() + m_block.size() * m_repeats + m_tail.size();
}

QByteArray DeflateStream::next(qint64 max)
{
    QByteArray piece;
    const qint64 blocksEnd = m_head.size() + m_block.size() * m_repeats;
    while (piece.size() < max && m_position < size()) {
        const QByteArray *part = &m_tail;
        qint64 at = m_position - blocksEnd;
        if (m_position < m_head.size()) {
            part = &m_head;
            at = m_position;
        } else if (m_position < blocksEnd) {
            part = &m_block;
            at = (m_position - m_head.size()) % m_block.size();
        }
        const int take = int(qMin<qint64>(part->size() - at, max - piece.size()));
        piece.append(part->constData() + at, take);
        m_position += take;
    }
    return piece;
}

} // namespace sim
} // namespace orvel

// The satellites answer: read as the controller reads it into a list, the
// stream form of that list, and the sky view that draws it.
#include "FuzzSupport.h"

#include "JsonReading.h"

#include <QDataStream>

using orvel::visible_satellite;
using orvel::visible_satellite_list;

namespace {

void checkStreamForm(const visible_satellite_list &sats)
{
    QByteArray stream;
    {
        QDataStream out(&stream, QIODevice::WriteOnly);
        for (const visible_satellite &sat : sats)
            out << sat;
    }
    FUZZ_CHECK(stream.size() == 7 * sats.size());
    QDataStream in(stream);
    for (const visible_satellite &sat : sats) {
        visible_satellite read;
        in >> read;
        FUZZ_CHECK(read == sat);
    }
    FUZZ_CHECK(in.status() == QDataStream::Ok && in.atEnd());
}

// Any bytes read as records: every whole record reads, and writes back as
// the bytes it came from.
void checkRawStream(const QByteArray &bytes)
{
    QDataStream in(bytes);
    visible_satellite_list sats;
    while (!in.atEnd()) {
        visible_satellite sat;
        in >> sat;
        if (in.status() != QDataStream::Ok)
            break;
        sats.append(sat);
    }
    FUZZ_CHECK(sats.size() == bytes.size() / 7);
    QByteArray written;
    QDataStream out(&written, QIODevice::WriteOnly);
    for (const visible_satellite &sat : qAsConst(sats))
        out << sat;
    FUZZ_CHECK(written == bytes.left(7 * sats.size()));
}

} // namespace

FUZZ_START_VIEWS_FIRST()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = fuzz::bytes(data, size);
    checkRawStream(body);

    const QJsonDocument document = orvel::readJsonDocument(body);
    if (document.isNull())
        return 0; // ignored by the controller

    visible_satellite_list sats;
    const QVariantList items = document.toVariant().toList();
    for (const QVariant &item : items)
        sats.append(visible_satellite::fromVariantMap(item.toMap()));

    for (const visible_satellite &sat : qAsConst(sats)) {
        // What was read is one of the four systems, so the map form keeps all of it.
        FUZZ_CHECK(sat.satellite_system <= orvel::satellite_undef);
        FUZZ_CHECK(visible_satellite::fromVariantMap(sat.toVariantMap()) == sat);
        FUZZ_CHECK(!sat.toString().isEmpty());
        sat.isValid();
    }
    checkStreamForm(sats);

    fuzz::Views::instance().showSats(sats);
    return 0;
}

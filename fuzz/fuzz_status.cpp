// The status answer: read as the controller reads it into a state record,
// written back as the service writes it, and shown on the information page.
#include "FuzzSupport.h"

#include "JsonReading.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdlib>

using orvel::StateData;

namespace {

bool allFinite(const StateData &state)
{
    return std::isfinite(state.lastOffsetSec()) && std::isfinite(state.peakOffsetSec())
           && std::isfinite(state.gpsLatitude()) && std::isfinite(state.gpsLongitude());
}

// Milliseconds written as seconds and read back lose at most the last one,
// toward zero, while the count is well inside a double's exact integers.
void checkMilliseconds(qint64 written, qint64 read)
{
    if (std::llabs(written) > (Q_INT64_C(1) << 50))
        return;
    if (written >= 0)
        FUZZ_CHECK(read == written || read == written - 1);
    else
        FUZZ_CHECK(read == written || read == written + 1);
}

// 0001-01-01T00:00:00.000 to 9999-12-31T23:59:59.999: the years that the
// four-digit text form can carry.
bool hasTextForm(qint64 ms)
{
    return ms >= Q_INT64_C(-62135596800000) && ms <= Q_INT64_C(253402300799999);
}

bool sameText(const QString &written, const QString &read)
{
    // Lone surrogates cannot travel as UTF-8; the toolkit replaces them.
    return !written.isValidUtf16() || written == read;
}

void checkStatus(const QVariantMap &map)
{
    const StateData state = StateData::fromVM(map);
    FUZZ_CHECK(state == state);
    const StateData copy = state;
    StateData assigned;
    assigned = state;
    // A NaN or an infinity never compares equal, not even to its own copy.
    FUZZ_CHECK((copy == state) == allFinite(state));
    FUZZ_CHECK((assigned != state) == !allFinite(state));
    FUZZ_CHECK(map.contains(QStringLiteral("timeISO8601_offset"))
               == state.initValues().contains(QStringLiteral("timeISO8601_offset")));

    // Back over the wire as the service sends it.
    const QVariantMap written = state.toVM();
    FUZZ_CHECK(written.size() == 13);
    const QByteArray wire = QJsonDocument(QJsonObject::fromVariantMap(written)).toJson(QJsonDocument::Compact);
    const StateData back = StateData::fromVM(orvel::readJsonObject(wire));
    FUZZ_CHECK(back.stratum() == state.stratum());
    FUZZ_CHECK(back.errorFlags() == state.errorFlags());
    FUZZ_CHECK(back.gpsSatelliteCount() == state.gpsSatelliteCount());
    FUZZ_CHECK(back.glonassSatelliteCount() == state.glonassSatelliteCount());
    FUZZ_CHECK(back.gpsVisibleSatelliteCount() == state.gpsVisibleSatelliteCount());
    FUZZ_CHECK(back.glonassVisibleSatelliteCount() == state.glonassVisibleSatelliteCount());
    FUZZ_CHECK(sameText(state.version(), back.version()));
    FUZZ_CHECK(sameText(state.currentSource(), back.currentSource()));
    checkMilliseconds(state.uptime(), back.uptime());
    checkMilliseconds(state.lastSyncUptime(), back.lastSyncUptime());
    checkMilliseconds(state.correctionSum(), back.correctionSum());
    if (hasTextForm(state.systemTime()))
        FUZZ_CHECK(back.systemTime() == state.systemTime());
    if (allFinite(state)) {
        FUZZ_CHECK(back.lastOffsetSec() == state.lastOffsetSec());
        FUZZ_CHECK(back.lastOffsetMs() == state.lastOffsetMs());
        FUZZ_CHECK(back.peakOffsetSec() == state.peakOffsetSec());
        FUZZ_CHECK(back.peakOffsetMs() == state.peakOffsetMs());
        FUZZ_CHECK(back.gpsLatitude() == state.gpsLatitude());
        FUZZ_CHECK(back.gpsLongitude() == state.gpsLongitude());
    }
    FUZZ_CHECK(back.initValues() == QStringList{QStringLiteral("timeISO8601_offset")});

    fuzz::Views::instance().showState(state);
}

} // namespace

FUZZ_START_VIEWS_FIRST()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzz::checkAnswerObject(data, size, checkStatus);
}

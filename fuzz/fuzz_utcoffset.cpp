// The UTC offset of the service's host: read from the status answer's text
// and shown as a zone name on the information page.
#include "FuzzSupport.h"

#include <QStringList>

#include <limits>

using orvel::StateData;

namespace {

const qint32 NOT_GIVEN = std::numeric_limits<qint32>::max();

// Hours, minutes and seconds as written, with the sign of the first part
// over the whole offset; computed wide, so that an overflow shows.
qint64 expectedOffset(const QString &text, bool *readable)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    *readable = false;
    if (parts.size() > 3)
        return 0;
    qint64 values[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        values[i] = parts.at(i).toInt(&ok, 10);
        if (!ok)
            return 0;
    }
    *readable = true;
    const qint64 magnitude = (values[0] < 0 ? -values[0] : values[0]) * 3600 + values[1] * 60 + values[2];
    return parts.first().trimmed().startsWith(QLatin1Char('-')) ? -magnitude : magnitude;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::Views::instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    QVariantMap status;
    status.insert(QStringLiteral("timeISO8601_offset"), text);
    status.insert(QStringLiteral("timeISO8601_utc"), QStringLiteral("2024-06-30T23:59:59.999"));
    const StateData state = StateData::fromVM(status);
    FUZZ_CHECK(state.initValues() == QStringList{QStringLiteral("timeISO8601_offset")});

    bool readable = false;
    const qint64 expected = expectedOffset(text, &readable);
    if (!readable)
        FUZZ_CHECK(state.localTimeOffset() == NOT_GIVEN);
    else if (expected >= std::numeric_limits<qint32>::min() && expected <= std::numeric_limits<qint32>::max())
        FUZZ_CHECK(state.localTimeOffset() == expected);
    else
        FUZZ_CHECK(state.localTimeOffset() == NOT_GIVEN); // too far to be an offset

    fuzz::Views::instance().showState(state);
    return 0;
}

// Time points in their text form: parsed from any text, and written from any
// pair of fields.
#include "FuzzSupport.h"

#include "TimePoint.h"

#include <QDateTime>

#include <cstring>

using orvel::TimePoint;

namespace {

// 0001-01-01 00:00:00 to 9999-12-31 23:59:59 in seconds since 1900: the years
// whose text the toolkit's dates read back.
bool inTextRange(qint64 sec_since_1900)
{
    return sec_since_1900 >= Q_INT64_C(-59926608000) && sec_since_1900 <= Q_INT64_C(255611289599);
}

void checkRoundTrip(const TimePoint &instant)
{
    const QString text = instant.toString();
    if (!instant.isValid()) {
        FUZZ_CHECK(text.isEmpty());
        return;
    }
    FUZZ_CHECK(!text.isEmpty());
    if (inTextRange(instant.sec_since_1900) && instant.nsec >= 0 && instant.nsec <= 999999999)
        FUZZ_CHECK(TimePoint::fromString(text) == instant);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const TimePoint parsed = TimePoint::fromString(text);
    if (parsed.isValid())
        FUZZ_CHECK(parsed.nsec >= 0 && parsed.nsec <= 999999999);
    checkRoundTrip(parsed);

    // The same bytes as the two fields of an instant.
    if (size >= 16) {
        TimePoint fields;
        std::memcpy(&fields.sec_since_1900, data, 8);
        std::memcpy(&fields.nsec, data + 8, 8);
        checkRoundTrip(fields);
        // Defined while the milliseconds since 1970 fit in 64 bits.
        if (fields.isValid() && fields.sec_since_1900 > -Q_INT64_C(9000000000000000)
            && fields.sec_since_1900 < Q_INT64_C(9000000000000000))
            fields.toQDateTime();
    }
    return 0;
}

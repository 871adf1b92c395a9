// The JSON reader under every answer from the service: whatever it lets
// through to the toolkit's parser must come back without loss of memory,
// which libFuzzer's leak check after each input looks for.
#include "FuzzSupport.h"

#include "JsonReading.h"

#include <QVariant>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = orvel::readJsonDocument(fuzz::bytes(data, size));
    if (!document.isNull())
        document.toVariant();
    return 0;
}

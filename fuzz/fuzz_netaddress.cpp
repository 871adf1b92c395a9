// Server addresses as the operator types them: parsed with a default port,
// validated, and written in their text form.
#include "FuzzSupport.h"

#include "NetAddressData.h"

using orvel::NetAddressData;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first two bytes choose the default port, the rest is the text.
    int default_port = NetAddressData::NTP_DEFAULT_PORT;
    if (size >= 2) {
        default_port = (data[0] << 8) | data[1];
        data += 2;
        size -= 2;
    }
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));

    const NetAddressData address = NetAddressData::fromString(text, default_port);
    const QString written = address.toString();
    FUZZ_CHECK(!(address < address) && !(address > address) && address == address);

    const NetAddressData copy = address;
    FUZZ_CHECK(copy == address && !(copy < address) && !(address < copy));

    if (address.isValid()) {
        FUZZ_CHECK(address.port() >= 1 && address.port() <= 65535);
        // A valid address reads back from its text form, whatever the default port.
        const NetAddressData back = NetAddressData::fromString(written, default_port ^ 0x5555);
        FUZZ_CHECK(back == address);
        FUZZ_CHECK(back.isValid());
        FUZZ_CHECK(back.toString() == written);
    }
    return 0;
}

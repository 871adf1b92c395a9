#ifndef ORVEL_FUZZSUPPORT_H
#define ORVEL_FUZZSUPPORT_H

#include "Satellite.h"
#include "StateData.h"

#include <QByteArray>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>

// Shared by the fuzz targets: each defines LLVMFuzzerTestOneInput, and the
// GUI ones start the views in LLVMFuzzerInitialize.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace fuzz {

// A property of the reader does not hold: the input is a finding.
[[noreturn]] void fail(const char *file, int line, const char *what);

#define FUZZ_CHECK(condition) ((condition) ? void(0) : ::fuzz::fail(__FILE__, __LINE__, #condition))

// The input as the network hands it over: a copy, so that nothing may keep
// pointing into the fuzzer's buffer.
QByteArray bytes(const uint8_t *data, size_t size);

// Hands `check` the input read as the controller reads a status or
// configuration answer (orvel::readJsonObject), when the controller takes it;
// anything else turns the link offline and is read no further. Answers 0, as
// libFuzzer wants for every input.
int checkAnswerObject(const uint8_t *data, size_t size, void (*check)(const QVariantMap &answer));

// Defines the entry that libFuzzer calls before the first input, for a target
// that shows what it reads: the views start there, not inside an input.
#define FUZZ_START_VIEWS_FIRST()                         \
    extern "C" int LLVMFuzzerInitialize(int *, char ***) \
    {                                                    \
        ::fuzz::Views::instance();                       \
        return 0;                                        \
    }

// The information page, the settings page and an open sky view on a
// controller that never connects. The toolkit runs offscreen and keeps quiet.
class Views
{
public:
    static Views &instance();

    void showState(const orvel::StateData &state);
    void showConfig(const QVariantMap &config);
    void showSats(const orvel::visible_satellite_list &sats);

private:
    Views();
    struct Private;
    Private *d;
};

} // namespace fuzz

#endif // ORVEL_FUZZSUPPORT_H

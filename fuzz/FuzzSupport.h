#ifndef ORVEL_FUZZSUPPORT_H
#define ORVEL_FUZZSUPPORT_H

#include "FuzzCheck.h"

#include "Satellite.h"
#include "StateData.h"

#include <QVariantMap>

// Shared by the fuzz targets of what the monitor reads; the GUI ones start
// the views in LLVMFuzzerInitialize.
namespace fuzz {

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

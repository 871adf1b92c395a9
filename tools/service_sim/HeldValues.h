#ifndef ORVEL_SIM_HELDVALUES_H
#define ORVEL_SIM_HELDVALUES_H

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace orvel {
namespace sim {

// Values that the stand-in serves as given, so that the panel shows the same
// on every run: what a JSON file's object holds under "status" (an object, as
// /api/status answers), "config" (an object) and "sats" (an array, as
// /api/sats answers). Each may be left out.
struct HeldValues
{
    std::optional<QVariantMap> status;
    std::optional<QVariantMap> config;
    std::optional<QVariantList> satellites;
};

// False, with the reason in `error`, when the file cannot be read or its
// members are not of those kinds.
bool readHeldValues(const QString &path, HeldValues *values, QString *error);

} // namespace sim
} // namespace orvel

#endif // ORVEL_SIM_HELDVALUES_H

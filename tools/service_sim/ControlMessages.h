#ifndef ORVEL_SIM_CONTROLMESSAGES_H
#define ORVEL_SIM_CONTROLMESSAGES_H

#include "Behaviour.h"
#include "HttpRequest.h"

#include <QVariantMap>

namespace orvel {
namespace sim {

// The JSON forms of what a test and a stand-in in another process tell each
// other (ControlChannel): how to answer, and what was asked. Byte strings
// travel in Base64.
QVariantMap behaviourToMap(const Behaviour &behaviour);
Behaviour behaviourFromMap(const QVariantMap &map);

QVariantMap requestToMap(const HttpRequest &request);
HttpRequest requestFromMap(const QVariantMap &map);

} // namespace sim
} // namespace orvel

#endif // ORVEL_SIM_CONTROLMESSAGES_H

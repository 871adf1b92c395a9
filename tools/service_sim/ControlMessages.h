#ifndef ORVEL_SIM_CONTROLMESSAGES_H
#define ORVEL_SIM_CONTROLMESSAGES_H

#include "Behaviour.h"
#include "HttpRequest.h"
#include "ServiceSim.h"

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

// An endpoint by its enumerator's name ("Status"); `known` tells whether the
// name is one.
QString endpointName(ServiceSim::Endpoint endpoint);
ServiceSim::Endpoint endpointNamed(const QVariant &name, bool *known);

} // namespace sim
} // namespace orvel

#endif // ORVEL_SIM_CONTROLMESSAGES_H

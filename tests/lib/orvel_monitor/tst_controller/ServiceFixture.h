#ifndef SERVICEFIXTURE_H
#define SERVICEFIXTURE_H

#include "ServiceSim.h"

#include <QString>
#include <QVariantMap>

// The stand-in service with a plausible state, configuration and sky.
namespace fixture {

// Generous: a loaded machine under a sanitizer is slow.
constexpr int WAIT_MS = 20000;

orvel::StateData sampleState(const QString &version = QStringLiteral("2.4.1"));
// As the service would send it: keys of several kinds.
QVariantMap sampleConfig();
orvel::visible_satellite_list sampleSatellites();

// Listens on `address`, port 10164, holding the samples.
bool startService(orvel::sim::ServiceSim &service, const QString &address);
// Every GET endpoint answers with that status code.
void failPolls(orvel::sim::ServiceSim &service, int statusCode = 500);

} // namespace fixture

#endif // SERVICEFIXTURE_H

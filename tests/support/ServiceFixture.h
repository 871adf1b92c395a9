#ifndef SERVICEFIXTURE_H
#define SERVICEFIXTURE_H

#include "ServiceSim.h"
#include "Waiting.h"

#include <QString>
#include <QVariantMap>

// The stand-in service with a plausible state, configuration and sky.
namespace fixture {

// A configuration key the program does not know; tests mark each
// configuration they serve with it, to see when it has arrived.
extern const QString TAG;

orvel::StateData sampleState(const QString &version = QStringLiteral("2.4.1"));
// As the service would send it: keys of several kinds.
QVariantMap sampleConfig();
orvel::visible_satellite_list sampleSatellites();

// Listens on `address` (from LoopbackBlock), port 10164, holding the
// samples; warns with the address and the reason when it cannot.
bool startService(orvel::sim::ServiceSim &service, const QString &address);
// `config` marked with `tag`.
QVariantMap tagged(QVariantMap config, const QString &tag);
// Serves `config` marked with `tag`, first listening on `address` if the
// service does not listen yet; warns as startService() does.
bool serveTagged(orvel::sim::ServiceSim &service, const QString &address, const QVariantMap &config,
                 const QString &tag);
// Every GET endpoint answers with that status code.
void failPolls(orvel::sim::ServiceSim &service, int statusCode = 500);

} // namespace fixture

#endif // SERVICEFIXTURE_H

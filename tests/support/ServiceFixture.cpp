/*
 * Fills a ServiceSim with a fixed sample state, configuration and satellite list, and starts it or
 * changes its configuration on a loopback address. Tagged configurations let a test see when a new
 * one has reached the program.
 */
#include "ServiceFixture.h"

#include "ConfigData.h"
#include "LoopbackBlock.h"

#include <QHostAddress>

namespace fixture {

const QString TAG = QStringLiteral("test tag");

orvel::StateData sampleState(const QString &version)
{
    orvel::StateData state;
    state.setStratum(orvel::StateData::GpsStratum);
    state.setVersion(version);
    // Last sync uptime is 1000 ms below the uptime of 3600000 ms.
    state.setUptime(3600000);
    state.setLastSyncUptime(3599000);
    state.setCorrectionSum(12);
    state.setLastOffsetMs(-3);
    state.setCurrentSource(QStringLiteral("gps"));
    state.setGpsSatelliteCount(7);
    state.setGpsVisibleSatelliteCount(11);
    state.setGpsLatitude(55.75);
    state.setGpsLongitude(37.625);
    return state;
}

QVariantMap sampleConfig()
{
    // Integer, string and boolean values, so the configuration holds several value kinds.
    return {
        {orvel::config::OFFSET_LIMIT_MS, 120000},
        {orvel::config::CORRECTION_STEP_MS, 25},
        {orvel::config::GNSS_SERIAL_PORT_NAME, QStringLiteral("/dev/ttyS0")},
        {orvel::config::DEBUG_LOGGING, false},
    };
}

orvel::visible_satellite_list sampleSatellites()
{
    return {
        orvel::visible_satellite(orvel::satellite_gps, 5, 127, 40, 120, 38),
        orvel::visible_satellite(orvel::satellite_glonass, 17, -3, 12, 300, 255),
    };
}

bool startService(orvel::sim::ServiceSim &service, const QString &address)
{
    // Samples are set before listening, so the first request already gets them.
    service.setState(sampleState());
    service.setConfig(sampleConfig());
    service.setSatellites(sampleSatellites());
    // Listens on SERVICE_PORT, the default port of listenOn().
    return LoopbackBlock::listenOn(service, QHostAddress(address));
}

QVariantMap tagged(QVariantMap config, const QString &tag)
{
    // insert replaces any earlier tag, so a configuration tagged twice carries only the last tag.
    config.insert(TAG, tag);
    return config;
}

bool serveTagged(orvel::sim::ServiceSim &service, const QString &address, const QVariantMap &config, const QString &tag)
{
    service.setConfig(tagged(config, tag));
    // A service that already listens only gets the new configuration; otherwise a failed listen
    // returns false after listenOn() has warned.
    return service.isListening() || LoopbackBlock::listenOn(service, QHostAddress(address));
}

void failPolls(orvel::sim::ServiceSim &service, int statusCode)
{
    using orvel::sim::Behaviour;
    using orvel::sim::ServiceSim;
    // Only these three GET endpoints change; any other endpoint keeps its behaviour.
    for (ServiceSim::Endpoint endpoint : {ServiceSim::Status, ServiceSim::ConfigGet, ServiceSim::Sats})
        service.setBehaviour(endpoint, Behaviour::status(statusCode));
}

} // namespace fixture

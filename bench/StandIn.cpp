/*
 * Builds sample service data that depends only on elapsed milliseconds: the state, the
 * configuration and forty satellites. It serves that data once from a simulated service on
 * loopback, fetches the JSON bodies of its status, config and sats endpoints, and can feed the
 * same data to a separate service process. requirePollBodies ends the program if any body comes
 * back empty. The URL helpers derive their host from LoopbackBlock address numbers.
 */
#include "StandIn.h"

#include "DemoService.h"
#include "LoopbackBlock.h"
#include "Protocol.h"
#include "ServiceProcess.h"
#include "ServiceSim.h"

#include <QDateTime>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace orvel {
namespace bench {

namespace {

// 2026-01-01 00:00:00 UTC: a fixed start keeps the bodies of every run alike.
const qint64 START_MS_SINCE_EPOCH = 1767225600000LL;
// Three days and five hours of uptime, in milliseconds, added to the elapsed time.
const qint64 BOOT_UPTIME_MS = (3 * 24 + 5) * 3600 * 1000LL;

double wave(qint64 elapsed_ms, double period_s, double phase)
{
    // A sine with a period of period_s seconds: at 17000 ms with a period of 17 it has made one
    // full turn and returns to sin(phase).
    return std::sin(elapsed_ms / 1000.0 * 2.0 * M_PI / period_s + phase);
}

} // namespace

StateData realisticState(qint64 elapsed_ms)
{
    StateData state;
    const qint64 uptime = BOOT_UPTIME_MS + elapsed_ms;
    state.setUptime(uptime);
    state.setSystemTime(START_MS_SINCE_EPOCH + elapsed_ms);
    state.setVersion(QStringLiteral("2.4.1"));
    state.setTimeKeeperState(StateData::TimeKeeperOk);
    state.setNtpPrimaryPortBound(true);
    state.setNtpAdditionalPortBound(true);
    state.setKestalPortBound(true);

    // A clock held by its receiver wanders by a fraction of a millisecond.
    const double offset_sec = 0.0004 * wave(elapsed_ms, 17.0, 0.3);
    // The last sync lags uptime by 200 ms plus 137 ms per whole second, taken modulo 700, so the
    // lag stays within 200 to 899 ms. At 5000 ms elapsed it is 885; at 6000 ms it is 322.
    state.setLastSyncUptime(uptime - 200 - (elapsed_ms / 1000 * 137) % 700);
    state.setLastOffsetSec(offset_sec);
    state.setPeakOffsetSec(0.000731);
    // The correction sum grows by one per whole second elapsed.
    state.setCorrectionSum(81234 + elapsed_ms / 1000);

    state.setGpsState(StateData::GnssStateOk);
    state.setGpsSatelliteCount(19);
    state.setGpsVisibleSatelliteCount(24);
    state.setGlonassSatelliteCount(10);
    state.setGlonassVisibleSatelliteCount(13);
    state.setGpsLatitude(52.5163 + 0.00002 * wave(elapsed_ms, 11.0, 0.0));
    state.setGpsLongitude(13.3777 + 0.00002 * wave(elapsed_ms, 13.0, 1.0));
    state.setStratum(StateData::GpsStratum);
    state.setCurrentSource(QStringLiteral("gps"));
    return state;
}

QVariantMap fifteenKeyConfig()
{
    return sim::DemoService::initialConfig();
}

visible_satellite_list fortySatellites(qint64 elapsed_ms)
{
    visible_satellite_list sats;
    // Indices 0 to 23 are GPS 1 to 24, 24 to 36 are GLONASS 1 to 13, and 37 to 39 are SBAS 120,
    // 122 and 124. These match the visible counts in realisticState. GLONASS slots come from (i %
    // 14) - 7; the others keep 127.
    for (int i = 0; i < 40; ++i) {
        quint8 system = satellite_gps;
        quint8 number = quint8(i + 1);
        qint8 slot = 127;
        if (i >= 37) {
            system = satellite_sbas;
            number = quint8(120 + 2 * (i - 37));
        } else if (i >= 24) {
            system = satellite_glonass;
            number = quint8(i - 23);
            slot = qint8((i % 14) - 7);
        }
        // Slow drift: a few degrees over a minute, as satellites move.
        const double elevation = 5.0 + std::fmod(i * 23.0 + elapsed_ms / 20000.0, 84.0);
        const double azimuth = std::fmod(i * 97.0 + elapsed_ms / 10000.0, 360.0);
        const double snr = 20.0 + std::fmod(i * 7.0, 31.0) + 2.0 * wave(elapsed_ms, 7.0 + i, i);
        // An azimuth such as 359.6 rounds to 360, and % 360 wraps it to 0.
        sats << visible_satellite(system, number, slot, quint8(std::lround(elevation)),
                                  quint16(std::lround(azimuth)) % 360, quint8(std::lround(snr)));
    }
    return sats;
}

namespace {

PollBodies fetchPollBodies(const QString &address)
{
    sim::ServiceSim service;
    service.setState(realisticState(0));
    service.setConfig(fifteenKeyConfig());
    service.setSatellites(fortySatellites(0));
    // If the simulated service cannot listen, all three bodies stay empty.
    if (!service.listen(QHostAddress(address), COMMUNICATION_PORT_JSON))
        return PollBodies();

    QNetworkAccessManager manager;
    const auto get = [&](const char *endpoint) {
        QUrl url;
        url.setScheme(QStringLiteral("http"));
        url.setHost(address);
        url.setPort(COMMUNICATION_PORT_JSON);
        url.setPath(QStringLiteral("/api/") + QLatin1String(endpoint));
        // Not get(): the poll benchmarks put a stand-in in its place.
        QNetworkReply *reply = manager.sendCustomRequest(QNetworkRequest(url), "GET");
        // Each request runs its own event loop until the reply finishes or 5 s pass. On a time-out
        // or an error the body is empty.
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
        reply->deleteLater();
        return body;
    };

    PollBodies bodies;
    // The requests go one after another, in the same order as a tick's.
    bodies.status = get("status");
    bodies.config = get("config");
    bodies.sats = get("sats");
    return bodies;
}

} // namespace

PollBodies requirePollBodies(const char *program)
{
    const PollBodies bodies = fetchPollBodies(LoopbackBlock::host(1));
    // An empty body of any kind counts as a failure, and the program exits with status 1.
    if (bodies.status.isEmpty() || bodies.config.isEmpty() || bodies.sats.isEmpty()) {
        std::fprintf(stderr, "%s: the stand-in on %s:%d did not answer\n", program, qPrintable(LoopbackBlock::host(1)),
                     int(COMMUNICATION_PORT_JSON));
        std::exit(1);
    }
    return bodies;
}

QString serviceBaseUrl(int addressNumber)
{
    // The trailing slash lets tickUrls append the endpoint names directly.
    return QStringLiteral("http://%1:%2/api/").arg(LoopbackBlock::host(addressNumber)).arg(LoopbackBlock::SERVICE_PORT);
}

QStringList tickUrls(const QString &base)
{
    // The order is status, config, sats, the same order as the requests of one tick.
    return {base + QLatin1String("status"), base + QLatin1String("config"), base + QLatin1String("sats")};
}

bool startServiceProcess(ServiceProcess &service, const char *program, int addressNumber)
{
    if (!service.start(LoopbackBlock::address(addressNumber))) {
        std::fprintf(stderr, "%s: %s\n", program, qPrintable(service.errorString()));
        return false;
    }
    QVariantList satellites;
    for (const visible_satellite &satellite : fortySatellites(0))
        satellites.append(satellite.toVariantMap());
    // The && chain stops at the first setter that fails, so the later ones are not tried.
    if (service.setStatusMap(realisticState(0).toVM()) && service.setConfig(fifteenKeyConfig())
        && service.setSatelliteMaps(satellites))
        return true;
    std::fprintf(stderr, "%s: the stand-in on %s took not all of its data\n", program,
                 qPrintable(LoopbackBlock::host(addressNumber)));
    return false;
}

} // namespace bench
} // namespace orvel

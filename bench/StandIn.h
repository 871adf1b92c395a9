#ifndef ORVEL_BENCH_STANDIN_H
#define ORVEL_BENCH_STANDIN_H

#include "Satellite.h"
#include "StateData.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class ServiceProcess;

namespace orvel {
namespace bench {

// What the benchmarks' stand-in service holds, and the stand-in holding it:
// a busy receiver with a full sky. Everything moves with the time given, so
// that successive polls differ as they do on a running service, and nothing
// is random, so that runs repeat.

// A synchronised service on GNSS, three days up.
orvel::StateData realisticState(qint64 elapsed_ms);
// Every configuration key, as a configured service holds them.
QVariantMap fifteenKeyConfig();
// 40 satellites (24 GPS, 13 GLONASS, 3 SBAS) drifting across the sky.
orvel::visible_satellite_list fortySatellites(qint64 elapsed_ms);

// The three answers of one poll, as the stand-in service sends them.
struct PollBodies
{
    QByteArray status;
    QByteArray config;
    QByteArray sats;
};

// Starts the stand-in on this process's first loopback address, port 10164, in
// this thread, fetches its three answers over HTTP and stops it again. Ends
// `program` with a message if they do not come.
PollBodies requirePollBodies(const char *program);

// The address of the service's interface on loopback address
// `addressNumber` of this process's block: "http://127.X.Y.n:10164/api/".
QString serviceBaseUrl(int addressNumber);
// What a poll tick asks of the service at `base`: status, configuration
// and satellites, in the controller's order.
QStringList tickUrls(const QString &base);

// Starts `service`, the stand-in in a process of its own, on loopback
// address `addressNumber` of this process's block and fills it with the status, configuration and
// satellites above, at time 0. Tells why on standard error, after `program`,
// and returns false if it cannot.
bool startServiceProcess(ServiceProcess &service, const char *program, int addressNumber = 1);

} // namespace bench
} // namespace orvel

#endif // ORVEL_BENCH_STANDIN_H

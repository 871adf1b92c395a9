#ifndef ORVEL_BENCH_PROCESSREADINGS_H
#define ORVEL_BENCH_PROCESSREADINGS_H

#include <QHostAddress>
#include <QtGlobal>

namespace orvel {
namespace bench {

// The processor time that every thread of process `pid` has used, in
// nanoseconds, from the scheduler's own accounting (/proc/PID/task/*/
// schedstat): a few hundred microseconds per poll are below the clock ticks
// of /proc/PID/stat. -1 where it cannot be read.
qint64 processorTimeNs(qint64 pid);

// The TCP sockets of this network namespace in TIME_WAIT with one end at
// `address`:`port` (IPv4, /proc/net/tcp); -1 where it cannot be read.
int timeWaitSockets(const QHostAddress &address, quint16 port);

} // namespace bench
} // namespace orvel

#endif // ORVEL_BENCH_PROCESSREADINGS_H

#ifndef ORVEL_BENCH_QUIETLOG_H
#define ORVEL_BENCH_QUIETLOG_H

namespace orvel {
namespace bench {

// Keeps information and debug messages out of a benchmark's report: the
// controller logs every first configuration it receives, and each rig gets one.
// Warnings and worse still reach standard error.
void installQuietMessageHandler();

} // namespace bench
} // namespace orvel

#endif // ORVEL_BENCH_QUIETLOG_H

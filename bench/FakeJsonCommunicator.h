#ifndef ORVEL_BENCH_FAKEJSONCOMMUNICATOR_H
#define ORVEL_BENCH_FAKEJSONCOMMUNICATOR_H

#include "JsonCommunicator.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QVector>

namespace orvel {
namespace bench {

// A request that the controller handed to its communicator. In the poll
// benchmark the communicator is replaced at link time by one that only keeps
// its requests, so that the benchmark answers them itself, without a network.
struct FakeRequest
{
    QNetworkRequest request;
    QByteArray body;
    JsonCommunicator::Callback callback;
};

// The requests made since the last call, oldest first.
QVector<FakeRequest> takeFakeRequests();

} // namespace bench
} // namespace orvel

#endif // ORVEL_BENCH_FAKEJSONCOMMUNICATOR_H

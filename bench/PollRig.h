#ifndef ORVEL_BENCH_POLLRIG_H
#define ORVEL_BENCH_POLLRIG_H

#include "StandIn.h"

#include "Controller.h"
#include "JsonCommunicator.h"

#include <QObject>
#include <QVariantMap>

namespace orvel {
namespace bench {

// Receives what the views receive, queued as in the program, where they live
// in another thread: every emission copies its arguments into an event.
class ViewsStandIn : public QObject
{
    Q_OBJECT

public:
    int states = 0;
    int configs = 0;
    int satLists = 0;

public Q_SLOTS:
    void onConnected() {}
    void onDisconnected() {}
    void onStateChanged(const orvel::StateData &, const orvel::StateData &) { ++states; }
    void onConfigChanged(const QVariantMap &, const QVariantMap &) { ++configs; }
    void onSatsReceived(const orvel::visible_satellite_list &) { ++satLists; }
};

// A started controller, in this thread, polling an address through the
// communicator that only keeps its requests (FakeJsonCommunicator.h), with
// satellites wanted and its signals connected as the program connects them.
// It has seen one whole cycle of `bodies`: the link is online and the
// configuration held equals the one that keeps arriving.
class PollRig
{
public:
    explicit PollRig(const PollBodies &bodies, const QString &address);

    orvel::Controller controller{nullptr};
    ViewsStandIn views;
    // The callbacks of the status, configuration and satellites requests.
    JsonCommunicator::Callback status;
    JsonCommunicator::Callback config;
    JsonCommunicator::Callback sats;

    // One poll tick, as the controller's timer gives it.
    void tick();
    // Everything posted so far. Delivering to one receiver only would leave
    // the queue's spent entries in place, and every later delivery would walk
    // them again.
    static void deliver();
    // The three answers and their delivery: one poll cycle.
    void answerAll();

private:
    PollBodies m_bodies;
};

// Requires that the meta-types of the controller's signals are registered as
// the program registers them.
void registerMetaTypes();

} // namespace bench
} // namespace orvel

#endif // ORVEL_BENCH_POLLRIG_H

#ifndef ORVEL_BENCH_POLLRIG_H
#define ORVEL_BENCH_POLLRIG_H

#include "StandIn.h"
#include "StandInReply.h"

#include "Controller.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QVector>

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

// A started controller, in this thread, polling through its own communicator
// up to the network manager, whose requests the rig answers (StandInReply.h),
// with satellites wanted and its signals connected as the program connects
// them. It has seen one whole cycle of `bodies`: the link is online and the
// configuration held equals the one that keeps arriving.
class PollRig
{
public:
    enum Endpoint {
        Status,
        Config,
        Sats
    };

    explicit PollRig(const PollBodies &bodies);

    orvel::Controller controller{nullptr};
    ViewsStandIn views;

    // One poll tick, as the controller's timer gives it: its three requests
    // then wait for their answers.
    void tick();
    // Answers the request of `endpoint` made by the last tick.
    void answer(Endpoint endpoint);
    // Everything posted so far, the replies' deferred deletions included, so
    // that the next tick finds no request in flight. Delivering to one
    // receiver only would leave the queue's spent entries in place, and every
    // later delivery would walk them again.
    static void deliver();
    // A whole poll cycle: the tick, its three answers, their delivery.
    void cycle();

private:
    PollBodies m_bodies;
    QVector<QPointer<StandInReply>> m_replies;
};

// Requires that the meta-types of the controller's signals are registered as
// the program registers them.
void registerMetaTypes();

} // namespace bench
} // namespace orvel

#endif // ORVEL_BENCH_POLLRIG_H

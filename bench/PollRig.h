#ifndef ORVEL_BENCH_POLLRIG_H
#define ORVEL_BENCH_POLLRIG_H

#include "StandIn.h"
#include "StandInReply.h"
#include "ViewsStandIn.h"

#include "Controller.h"

#include <QPointer>
#include <QVector>

namespace orvel {
namespace bench {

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
    // that the next tick finds no request in flight (deliverPostedEvents).
    static void deliver();
    // A whole poll cycle: the tick, its three answers, their delivery.
    void cycle();

private:
    PollBodies m_bodies;
    QVector<QPointer<StandInReply>> m_replies;
};

} // namespace bench
} // namespace orvel

#endif // ORVEL_BENCH_POLLRIG_H

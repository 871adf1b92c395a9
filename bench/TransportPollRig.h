#ifndef ORVEL_BENCH_TRANSPORTPOLLRIG_H
#define ORVEL_BENCH_TRANSPORTPOLLRIG_H

#include "ViewsStandIn.h"

#include "Controller.h"

#include <QString>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
class QNetworkReply;
QT_END_NAMESPACE

namespace orvel {
namespace bench {

// A started controller, in this thread, polling the stand-in service at
// `host` through its communicator and the real transport, with satellites
// wanted and its signals connected as the program connects them. The rig
// gives the ticks: the controller's own timer is stopped, so that no tick of
// its own comes amid a cycle or amid other work the thread is timed for.
// Must not be linked with StandInReply.cpp, which replaces the transport.
class TransportPollRig
{
public:
    explicit TransportPollRig(const QString &host);
    TransportPollRig(const TransportPollRig &) = delete;
    TransportPollRig &operator=(const TransportPollRig &) = delete;

    orvel::Controller controller{nullptr};
    ViewsStandIn views;

    // One poll cycle: a tick, as the controller's timer gives it; this
    // thread's events until the network manager has finished the tick's
    // three requests, the communicator's handlers running in the same
    // emission; then whatever they posted, the queued signals to the views
    // and the deferred deletions. False when a request failed or the status or
    // the satellites did not reach the views.
    bool cycle();

private:
    void onFinished(QNetworkReply *reply);

    QNetworkAccessManager *m_manager = nullptr;
    int m_finished = 0;
    int m_failed = 0;
};

} // namespace bench
} // namespace orvel

#endif // ORVEL_BENCH_TRANSPORTPOLLRIG_H

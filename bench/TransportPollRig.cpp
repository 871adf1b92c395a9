#include "TransportPollRig.h"

#include "PostedEvents.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimerEvent>

namespace orvel {
namespace bench {

namespace {

// The requests of a tick with satellites wanted: status, configuration, satellites.
constexpr int REQUESTS_PER_TICK = 3;

} // namespace

TransportPollRig::TransportPollRig(const QString &host)
{
    views.watch(&controller);
    controller.start();
    const QList<QAbstractEventDispatcher::TimerInfo> timers = QAbstractEventDispatcher::instance()->registeredTimers(
        &controller);
    for (const QAbstractEventDispatcher::TimerInfo &timer : timers)
        controller.killTimer(timer.timerId);
    controller.setNeedSats(true);
    controller.connectToService(host);

    m_manager = controller.findChild<QNetworkAccessManager *>();
    if (m_manager) {
        QObject::connect(m_manager, &QNetworkAccessManager::finished, m_manager,
                         [this](QNetworkReply *reply) { onFinished(reply); });
    }
}

bool TransportPollRig::cycle()
{
    if (!m_manager)
        return false;
    const int states = views.states;
    const int satLists = views.satLists;
    m_finished = 0;
    m_failed = 0;

    QTimerEvent tick(0);
    QCoreApplication::sendEvent(&controller, &tick);
    // Every request ends by the communicator's time-out at the latest, so the
    // wait needs no limit of its own.
    while (m_finished < REQUESTS_PER_TICK)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    deliverPostedEvents();

    return m_failed == 0 && views.states == states + 1 && views.satLists == satLists + 1;
}

void TransportPollRig::onFinished(QNetworkReply *reply)
{
    ++m_finished;
    if (reply->error() != QNetworkReply::NoError)
        ++m_failed;
}

} // namespace bench
} // namespace orvel

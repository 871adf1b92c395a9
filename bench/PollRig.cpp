#include "PollRig.h"

#include "FakeJsonCommunicator.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QTimerEvent>

#include <cstdio>
#include <cstdlib>

namespace orvel {
namespace bench {

void registerMetaTypes()
{
    qRegisterMetaType<orvel::StateData>("orvel::StateData");
    qRegisterMetaType<orvel::visible_satellite_list>("orvel::visible_satellite_list");
}

PollRig::PollRig(const PollBodies &bodies, const QString &address)
    : m_bodies(bodies)
{
    // The information view, the settings view and the main window each
    // connect the link signals; the configuration goes to two views.
    for (int i = 0; i < 3; ++i) {
        QObject::connect(&controller, SIGNAL(connected()), &views, SLOT(onConnected()), Qt::QueuedConnection);
        QObject::connect(&controller, SIGNAL(disconnected()), &views, SLOT(onDisconnected()), Qt::QueuedConnection);
    }
    QObject::connect(&controller, SIGNAL(stateChanged(orvel::StateData,orvel::StateData)), &views,
                     SLOT(onStateChanged(orvel::StateData,orvel::StateData)), Qt::QueuedConnection);
    for (int i = 0; i < 2; ++i) {
        QObject::connect(&controller, SIGNAL(configChanged(QVariantMap,QVariantMap)), &views,
                         SLOT(onConfigChanged(QVariantMap,QVariantMap)), Qt::QueuedConnection);
    }
    QObject::connect(&controller, &Controller::satsReveived, &views, &ViewsStandIn::onSatsReceived,
                     Qt::QueuedConnection);

    controller.start();
    controller.setNeedSats(true);
    controller.connectToService(address);
    takeFakeRequests();
    tick();
    const QVector<FakeRequest> requests = takeFakeRequests();
    if (requests.size() != 3) {
        std::fprintf(stderr, "PollRig: expected 3 requests per tick, got %d\n", requests.size());
        std::exit(1);
    }
    status = requests.at(0).callback;
    config = requests.at(1).callback;
    sats = requests.at(2).callback;
    answerAll();
    if (views.states != 1 || views.configs != 2 || views.satLists != 1) {
        std::fprintf(stderr, "PollRig: the answers did not come through (%d %d %d)\n", views.states, views.configs,
                     views.satLists);
        std::exit(1);
    }
}

void PollRig::tick()
{
    QTimerEvent event(0);
    QCoreApplication::sendEvent(&controller, &event);
}

void PollRig::deliver()
{
    QCoreApplication::sendPostedEvents();
}

void PollRig::answerAll()
{
    status(true, m_bodies.status);
    config(true, m_bodies.config);
    sats(true, m_bodies.sats);
    deliver();
}

} // namespace bench
} // namespace orvel

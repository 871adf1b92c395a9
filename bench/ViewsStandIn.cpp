#include "ViewsStandIn.h"

#include <QMetaType>

namespace orvel {
namespace bench {

void ViewsStandIn::watch(Controller *controller)
{
    // Each of the three connects the link signals; the configuration goes to
    // two of them.
    for (int i = 0; i < 3; ++i) {
        connect(controller, SIGNAL(connected()), this, SLOT(onConnected()), Qt::QueuedConnection);
        connect(controller, SIGNAL(disconnected()), this, SLOT(onDisconnected()), Qt::QueuedConnection);
    }
    // These string-based connections name the types exactly as registerMetaTypes registers them,
    // or a queued emission cannot copy its arguments and is not delivered.
    connect(controller, SIGNAL(stateChanged(orvel::StateData,orvel::StateData)), this,
                               SLOT(onStateChanged(orvel::StateData,orvel::StateData)), Qt::QueuedConnection);
    for (int i = 0; i < 2; ++i) {
        connect(controller, SIGNAL(configChanged(QVariantMap,QVariantMap)), this,
                                   SLOT(onConfigChanged(QVariantMap,QVariantMap)), Qt::QueuedConnection);
    }
    connect(controller, &Controller::satsReveived, this, &ViewsStandIn::onSatsReceived, Qt::QueuedConnection);
}

// Called by each benchmark's main after the application object is made and before any controller
// emits.
void registerMetaTypes()
{
    qRegisterMetaType<orvel::StateData>("orvel::StateData");
    qRegisterMetaType<orvel::visible_satellite_list>("orvel::visible_satellite_list");
}

} // namespace bench
} // namespace orvel

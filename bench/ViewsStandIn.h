#ifndef ORVEL_BENCH_VIEWSSTANDIN_H
#define ORVEL_BENCH_VIEWSSTANDIN_H

#include "Controller.h"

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

    // Connects the controller's signals as the information view, the
    // settings view and the main window connect them.
    void watch(orvel::Controller *controller);

public Q_SLOTS:
    void onConnected() {}
    void onDisconnected() {}
    void onStateChanged(const orvel::StateData &, const orvel::StateData &) { ++states; }
    void onConfigChanged(const QVariantMap &, const QVariantMap &) { ++configs; }
    void onSatsReceived(const orvel::visible_satellite_list &) { ++satLists; }
};

// Registers the meta-types of the controller's signals as the program
// registers them; their queued connections need them.
void registerMetaTypes();

} // namespace bench
} // namespace orvel

#endif // ORVEL_BENCH_VIEWSSTANDIN_H

#ifndef SIGNALRECORDER_H
#define SIGNALRECORDER_H

#include "Satellite.h"
#include "StateData.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>
#include <QVariantMap>

namespace orvel {
class Controller;
}

// Receives the controller's signals in the thread it lives in, queued as a
// view would, and keeps them in the order they came.
class SignalRecorder : public QObject
{
    Q_OBJECT

public:
    explicit SignalRecorder(orvel::Controller *controller);

    // "connected", "disconnected", "state", "config" and "sats".
    QStringList events;
    QList<QPair<orvel::StateData, orvel::StateData>> states;
    QList<QPair<QVariantMap, QVariantMap>> configs;
    QList<orvel::visible_satellite_list> sats;

    int count(const QString &event) const { return events.count(event); }
    // The events from position `from` on.
    QStringList since(int from) const { return events.mid(from); }
    // The events that came after the last `event`.
    QStringList after(const QString &event) const { return events.mid(events.lastIndexOf(event) + 1); }

private Q_SLOTS:
    void onConnected();
    void onDisconnected();
    void onStateChanged(const orvel::StateData &current, const orvel::StateData &previous);
    void onConfigChanged(const QVariantMap &current, const QVariantMap &previous);
    void onSatsReceived(const orvel::visible_satellite_list &list);
};

#endif // SIGNALRECORDER_H

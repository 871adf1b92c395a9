/*
 * Connects a controller's signals to slots that append an event name, and the arguments of the
 * data signals, to public lists, with events keeping the one shared order of them all.
 */
#include "SignalRecorder.h"

#include "Controller.h"

SignalRecorder::SignalRecorder(orvel::Controller *controller)
{
    // The first four signals are private: by signature, as the views do.
    connect(controller, SIGNAL(connected()), this, SLOT(onConnected()));
    connect(controller, SIGNAL(disconnected()), this, SLOT(onDisconnected()));
    // String-based connects are checked only at run time; a wrong signature fails with a warning
    // and that event is never recorded.
    connect(controller, SIGNAL(stateChanged(orvel::StateData,orvel::StateData)), this,
                               SLOT(onStateChanged(orvel::StateData,orvel::StateData)));
    connect(controller, SIGNAL(configChanged(QVariantMap,QVariantMap)), this,
                               SLOT(onConfigChanged(QVariantMap,QVariantMap)));
    // The public satellite signal uses a function-pointer connect, checked when compiled.
    connect(controller, &orvel::Controller::satsReveived, this, &SignalRecorder::onSatsReceived);
}

void SignalRecorder::onConnected()
{
    events << QStringLiteral("connected");
}

void SignalRecorder::onDisconnected()
{
    events << QStringLiteral("disconnected");
}

void SignalRecorder::onStateChanged(const orvel::StateData &current, const orvel::StateData &previous)
{
    // The pair keeps current first and previous second, as the signal passes them.
    states.append(qMakePair(current, previous));
    events << QStringLiteral("state");
}

void SignalRecorder::onConfigChanged(const QVariantMap &current, const QVariantMap &previous)
{
    configs.append(qMakePair(current, previous));
    events << QStringLiteral("config");
}

void SignalRecorder::onSatsReceived(const orvel::visible_satellite_list &list)
{
    sats.append(list);
    events << QStringLiteral("sats");
}

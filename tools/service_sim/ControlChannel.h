#ifndef ORVEL_SIM_CONTROLCHANNEL_H
#define ORVEL_SIM_CONTROLCHANNEL_H

#include <QByteArray>
#include <QObject>
#include <QVariantMap>

QT_BEGIN_NAMESPACE
class QSocketNotifier;
QT_END_NAMESPACE

namespace orvel {
namespace sim {

class ServiceSim;

// Lets a test steer a stand-in that runs in a process of its own: one JSON
// object a line on standard input, one answer a line on standard output.
//   {"behaviour": {"endpoint": "Status", ...}}   how an endpoint answers (ControlMessages)
//   {"reset": true}                              every endpoint answers normally again
//   {"status": {...}}, {"config": {...}}, {"satellites": [...]}
//   {"requests": true}                           the requests received, oldest first
//   {"requests": "Status"}                       those of one endpoint
//   {"clear": true}                              forgets them
//   {"counters": true}                           bytes sent, open connections, abandoned answers
// Each is answered with {"ok": true, ...}. The program ends when its input does.
class ControlChannel : public QObject
{
    Q_OBJECT

public:
    ControlChannel(ServiceSim *sim, QObject *parent = nullptr);

private:
    void readCommands();
    QVariantMap handle(const QVariantMap &command);

    ServiceSim *const m_sim;
    QSocketNotifier *const m_notifier;
    QByteArray m_pending;
};

} // namespace sim
} // namespace orvel

#endif // ORVEL_SIM_CONTROLCHANNEL_H

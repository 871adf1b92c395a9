#ifndef CONTROLLERRIG_H
#define CONTROLLERRIG_H

#include "SignalRecorder.h"

#include <QThread>

#include <mutex>

namespace orvel {
class Controller;
}
class RequestLog;
class TickGate;

// A controller set up as the program runs it: moved into a thread "ctrl" and
// started there, its signals recorded queued in the test's thread. Calls
// from the test go through the controller's own thread guard.
class ControllerRig
{
public:
    ControllerRig();
    ~ControllerRig();

    orvel::Controller *controller() const { return m_controller; }
    SignalRecorder &recorder() { return *m_recorder; }

    // Connects to the service at `address` and waits until its first status
    // and configuration have been reported; false on time-out.
    bool connectTo(const QString &address);
    void setNeedSats(bool need);
    // Waits for that many more poll ticks; false on time-out.
    bool waitForTicks(int count);
    // Swallows the poll ticks while paused.
    void setTicksPaused(bool paused);
    // "GET /api/status" and the like, in the order the controller made them.
    QStringList issuedRequests() const;

private:
    QThread m_thread;
    // Taken by the thread as it ends and by the destructor after waiting for
    // it: ThreadSanitizer cannot see the toolkit's own lock behind wait().
    std::mutex m_ended;
    orvel::Controller *m_controller;
    TickGate *m_gate;
    RequestLog *m_requests;
    SignalRecorder *m_recorder;
};

#endif // CONTROLLERRIG_H

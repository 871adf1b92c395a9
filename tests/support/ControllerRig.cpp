/*
 * Runs a controller in its own thread named "ctrl", the way the program does, and gives the test
 * thread ways to drive it and wait on it. The constructor builds the controller without a parent
 * and its tick gate, request log and signal recorder over it, registers the signal types, moves
 * the controller and starts the thread. The controller's start and the watching of its network
 * manager happen in that thread's started handler. The waiting methods spin the test thread's
 * events through QTest::qWaitFor until the recorder or the gate reaches a count. The destructor
 * quits and waits for the thread, and the controller is deleted as the thread ends.
 */
#include "ControllerRig.h"

#include "Controller.h"
#include "RequestLog.h"
#include "TickGate.h"
#include "Waiting.h"

#include <QNetworkAccessManager>
#include <QtTest>

ControllerRig::ControllerRig()
    : m_controller(new orvel::Controller(nullptr))
    , m_gate(new TickGate(m_controller))
    , m_requests(new RequestLog(m_controller))
    , m_recorder(new SignalRecorder(m_controller))
{
    // Registered before the thread starts, so that queued connections can copy these argument
    // types from the controller's thread into the recorder's.
    qRegisterMetaType<orvel::StateData>("orvel::StateData");
    qRegisterMetaType<orvel::visible_satellite_list>("orvel::visible_satellite_list");

    m_thread.setObjectName(QStringLiteral("ctrl"));
    // Moved before start, so the started handler below, whose context object is the controller,
    // runs inside "ctrl".
    m_controller->moveToThread(&m_thread);
    // Connected to finished, so the deferred deletion is carried out in the controller's own
    // thread as that thread winds down.
    QObject::connect(&m_thread, &QThread::finished, m_controller, &QObject::deleteLater);
    QObject::connect(
        &m_thread, &QThread::finished, &m_thread, [this]() { std::lock_guard<std::mutex> ended(m_ended); },
        Qt::DirectConnection);
    QObject::connect(&m_thread, &QThread::started, m_controller, [this]() {
        m_controller->start();
        // The controller's network manager is looked up only after start(), because the lookup
        // relies on it being a child of the controller by then; when none is found, no requests
        // are logged.
        if (auto *manager = m_controller->findChild<QNetworkAccessManager *>())
            m_requests->watch(manager);
    });
    m_thread.start();
}

ControllerRig::~ControllerRig()
{
    m_thread.quit();
    m_thread.wait();
    {
        std::lock_guard<std::mutex> ended(m_ended);
    }
    delete m_recorder;
}

bool ControllerRig::connectTo(const QString &address)
{
    m_controller->connectToService(address);
    return QTest::qWaitFor(
        [this]() {
        // Both counts rise only as queued signals are delivered, which qWaitFor's event processing
        // lets happen; a service that never answers gives false after WAIT_MS.
        return m_recorder->count(QStringLiteral("state")) >= 1 && m_recorder->count(QStringLiteral("config")) >= 1;
        },
        fixture::WAIT_MS);
}

void ControllerRig::setNeedSats(bool need)
{
    // Queued by name, so setNeedSats runs in the controller's thread, and this call returns before
    // it has run.
    QMetaObject::invokeMethod(m_controller, "setNeedSats", Qt::QueuedConnection, Q_ARG(bool, need));
}

bool ControllerRig::waitForTicks(int count)
{
    // Relative to the ticks seen so far: with 7 ticks counted and count 3, it waits for 10, with a
    // time-out of 3 × WAIT_MS.
    const int target = m_gate->ticks() + count;
    return QTest::qWaitFor([this, target]() { return m_gate->ticks() >= target; }, count * fixture::WAIT_MS);
}

void ControllerRig::setTicksPaused(bool paused)
{
    m_gate->setPaused(paused);
}

QStringList ControllerRig::issuedRequests() const
{
    return m_requests->paths();
}

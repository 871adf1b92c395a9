#ifndef SERVICEPROCESS_H
#define SERVICEPROCESS_H

#include "Behaviour.h"
#include "HttpRequest.h"
#include "LoopbackBlock.h"
#include "ServiceSim.h"

#include <QHostAddress>
#include <QList>
#include <QProcess>
#include <QVariantList>
#include <QVariantMap>

// The stand-in service in a process of its own (orvel-service-sim --control),
// as the real service is: it sends at its own pace, whatever the test's
// thread is doing. Steered as a ServiceSim is; each call waits for the
// stand-in's answer. The process ends with this object.
class ServiceProcess
{
public:
    ServiceProcess() = default;
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess &) = delete;
    ServiceProcess &operator=(const ServiceProcess &) = delete;

    // Starts the stand-in and waits until it listens.
    bool start(const QHostAddress &address, quint16 port = LoopbackBlock::SERVICE_PORT);
    QString errorString() const { return m_error; }

    bool setBehaviour(orvel::sim::ServiceSim::Endpoint endpoint, const orvel::sim::Behaviour &behaviour);
    bool resetBehaviours();
    bool setStatusMap(const QVariantMap &status);
    bool setConfig(const QVariantMap &config);
    bool setSatelliteMaps(const QVariantList &satellites);

    QList<orvel::sim::HttpRequest> requests();
    QList<orvel::sim::HttpRequest> requests(orvel::sim::ServiceSim::Endpoint endpoint);
    bool clearRequests();
    // Closes every connection that waits for its next request.
    bool closeIdleConnections();
    qint64 bytesSent() { return counter("bytesSent").toLongLong(); }
    int openConnections() { return counter("openConnections").toInt(); }
    int acceptedConnections() { return counter("acceptedConnections").toInt(); }
    int abandonedAnswers() { return counter("abandonedAnswers").toInt(); }
    // For reading its processor time from /proc.
    qint64 processId() const { return m_process.processId(); }

private:
    QVariantMap command(const QVariantMap &message);
    QVariant counter(const char *name);
    QList<orvel::sim::HttpRequest> requestsAnswered(const QVariant &which);

    QProcess m_process;
    QString m_error;
};

#endif // SERVICEPROCESS_H

#include "ServiceProcess.h"

#include "ControlMessages.h"
#include "ListeningProgram.h"
#include "Waiting.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>

using orvel::sim::Behaviour;
using orvel::sim::HttpRequest;
using orvel::sim::ServiceSim;

ServiceProcess::~ServiceProcess()
{
    ListeningProgram::end(m_process);
}

bool ServiceProcess::start(const QHostAddress &address, quint16 port)
{
    // The address text is passed as an argument and, with the port, names the address in the
    // error.
    return ListeningProgram::start(m_process, QStringLiteral(ORVEL_SERVICE_SIM_PROGRAM),
                                   {QStringLiteral("--control"), QStringLiteral("--address"), address.toString(),
                                    QStringLiteral("--port"), QString::number(port)},
                                   QStringLiteral("stand-in"),
                                   QStringLiteral("%1:%2").arg(address.toString()).arg(port), &m_error);
}

QVariantMap ServiceProcess::command(const QVariantMap &message)
{
    m_process.write(QJsonDocument(QJsonObject::fromVariantMap(message)).toJson(QJsonDocument::Compact) + '\n');
    const QDeadlineTimer deadline(fixture::WAIT_MS);
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime()))) {
            qWarning("the stand-in did not answer: %s", qPrintable(m_process.errorString()));
            // On a timeout the map is empty, so the setters read "ok" as false and the counters
            // read as 0.
            return QVariantMap();
        }
    }
    // A line that is not valid JSON also gives an empty map.
    return QJsonDocument::fromJson(m_process.readLine()).toVariant().toMap();
}

QVariant ServiceProcess::counter(const char *name)
{
    // Each counter call fetches all counters anew: reading bytesSent and then openConnections
    // takes two separate answers.
    return command({{QStringLiteral("counters"), true}}).value(QString::fromLatin1(name));
}

bool ServiceProcess::setBehaviour(ServiceSim::Endpoint endpoint, const Behaviour &behaviour)
{
    QVariantMap map = orvel::sim::behaviourToMap(behaviour);
    map.insert(QStringLiteral("endpoint"), orvel::sim::endpointName(endpoint));
    return command({{QStringLiteral("behaviour"), map}}).value(QStringLiteral("ok")).toBool();
}

bool ServiceProcess::resetBehaviours()
{
    return command({{QStringLiteral("reset"), true}}).value(QStringLiteral("ok")).toBool();
}

bool ServiceProcess::setStatusMap(const QVariantMap &status)
{
    return command({{QStringLiteral("status"), status}}).value(QStringLiteral("ok")).toBool();
}

bool ServiceProcess::setConfig(const QVariantMap &config)
{
    return command({{QStringLiteral("config"), config}}).value(QStringLiteral("ok")).toBool();
}

bool ServiceProcess::setSatelliteMaps(const QVariantList &satellites)
{
    return command({{QStringLiteral("satellites"), satellites}}).value(QStringLiteral("ok")).toBool();
}

QList<HttpRequest> ServiceProcess::requests()
{
    // true in place of an endpoint name asks for the requests of all endpoints.
    return requestsAnswered(true);
}

QList<HttpRequest> ServiceProcess::requests(ServiceSim::Endpoint endpoint)
{
    return requestsAnswered(orvel::sim::endpointName(endpoint));
}

QList<HttpRequest> ServiceProcess::requestsAnswered(const QVariant &which)
{
    // An answer without a "requests" list gives an empty list.
    QList<HttpRequest> requests;
    for (const QVariant &request :
         command({{QStringLiteral("requests"), which}}).value(QStringLiteral("requests")).toList())
        requests.append(orvel::sim::requestFromMap(request.toMap()));
    return requests;
}

bool ServiceProcess::clearRequests()
{
    return command({{QStringLiteral("clear"), true}}).value(QStringLiteral("ok")).toBool();
}

bool ServiceProcess::closeIdleConnections()
{
    return command({{QStringLiteral("closeIdle"), true}}).value(QStringLiteral("ok")).toBool();
}

#include "ServiceProcess.h"

#include "ControlMessages.h"
#include "Waiting.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>

using orvel::sim::Behaviour;
using orvel::sim::HttpRequest;
using orvel::sim::ServiceSim;

ServiceProcess::~ServiceProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Its input ends, and so does it.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(fixture::WAIT_MS))
        m_process.kill();
    m_process.waitForFinished();
}

bool ServiceProcess::start(const QHostAddress &address, quint16 port)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(ORVEL_SERVICE_SIM_PROGRAM),
                    {QStringLiteral("--control"), QStringLiteral("--address"), address.toString(),
                     QStringLiteral("--port"), QString::number(port)});
    const QDeadlineTimer deadline(fixture::WAIT_MS);
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime()))) {
            m_error = QStringLiteral("the stand-in did not start listening on %1:%2 (%3)")
                          .arg(address.toString())
                          .arg(port)
                          .arg(m_process.errorString());
            return false;
        }
    }
    const QByteArray line = m_process.readLine();
    if (!line.contains("listening")) {
        m_error = QString::fromLocal8Bit(line);
        return false;
    }
    return true;
}

QVariantMap ServiceProcess::command(const QVariantMap &message)
{
    m_process.write(QJsonDocument(QJsonObject::fromVariantMap(message)).toJson(QJsonDocument::Compact) + '\n');
    const QDeadlineTimer deadline(fixture::WAIT_MS);
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime()))) {
            qWarning("the stand-in did not answer: %s", qPrintable(m_process.errorString()));
            return QVariantMap();
        }
    }
    return QJsonDocument::fromJson(m_process.readLine()).toVariant().toMap();
}

QVariant ServiceProcess::counter(const char *name)
{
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
    return requestsAnswered(true);
}

QList<HttpRequest> ServiceProcess::requests(ServiceSim::Endpoint endpoint)
{
    return requestsAnswered(orvel::sim::endpointName(endpoint));
}

QList<HttpRequest> ServiceProcess::requestsAnswered(const QVariant &which)
{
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

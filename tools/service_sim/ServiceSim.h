#ifndef ORVEL_SIM_SERVICESIM_H
#define ORVEL_SIM_SERVICESIM_H

#include "Behaviour.h"
#include "HttpRequest.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include "Protocol.h"
#include "Satellite.h"
#include "StateData.h"

QT_BEGIN_NAMESPACE
class QTcpServer;
QT_END_NAMESPACE

namespace orvel {
namespace sim {

class HttpConnection;

// A stand-in for the ORVEL Service's JSON-over-HTTP interface:
//   GET /api/status  the status object held (StateData::toVM form)
//   GET /api/config  the configuration held
//   PUT /api/config  replaces the whole configuration with the body's JSON
//                    object and answers with the configuration then held
//   GET /api/sats    the satellites held (visible_satellite::toVariantMap form)
// Anything else is answered with 404, or 405 for a known path. Every request
// is recorded, and each endpoint can be told to misbehave.
class ServiceSim : public QObject
{
    Q_OBJECT

public:
    enum Endpoint {
        Status,
        ConfigGet,
        ConfigPut,
        Sats
    };
    Q_ENUM(Endpoint)

    explicit ServiceSim(QObject *parent = nullptr);
    ~ServiceSim() override;

    bool listen(const QHostAddress &address, quint16 port = COMMUNICATION_PORT_JSON);
    void close();
    bool isListening() const;
    QString errorString() const;

    void setState(const orvel::StateData &state);
    void setStatusMap(const QVariantMap &status);
    QVariantMap statusMap() const;

    void setConfig(const QVariantMap &config);
    QVariantMap config() const;

    void setSatellites(const orvel::visible_satellite_list &satellites);
    void setSatelliteMaps(const QVariantList &satellites);
    QVariantList satelliteMaps() const;

    // Applies to requests received from then on.
    void setBehaviour(Endpoint endpoint, const Behaviour &behaviour);
    void resetBehaviours();

    // Closes, in order, every connection that waits for its next request,
    // as a server does with connections kept idle too long.
    void closeIdleConnections();

    QList<HttpRequest> requests() const;
    // The requests received for one endpoint, in order.
    QList<HttpRequest> requests(Endpoint endpoint) const;
    void clearRequests();

    // Bytes of answers handed to the system so far, over all connections.
    qint64 bytesSent() const;
    int openConnections() const;
    // Connections accepted since listening began, closed ones included.
    int acceptedConnections() const;
    // Requests whose client closed the connection before their answer was complete.
    int abandonedAnswers() const;

Q_SIGNALS:
    void requestReceived(const orvel::sim::HttpRequest &request);
    // A PUT replaced the configuration held.
    void configReplaced(const QVariantMap &config);

private:
    void acceptConnections();
    void handle(HttpConnection *connection, const HttpRequest &request);
    void answer(HttpConnection *connection, Endpoint endpoint, const HttpRequest &request, const Behaviour &behaviour);
    // The normal answer's body; null after answering a PUT that it refused.
    QByteArray normalBody(HttpConnection *connection, Endpoint endpoint, const HttpRequest &request);

    QTcpServer *const m_server;
    QVariantMap m_status;
    QVariantMap m_config;
    QVariantList m_satellites;
    QHash<int, Behaviour> m_behaviours;
    QList<HttpRequest> m_requests;
    qint64 m_bytes_sent = 0;
    int m_open_connections = 0;
    int m_accepted_connections = 0;
    int m_abandoned_answers = 0;
};

} // namespace sim
} // namespace orvel

#endif // ORVEL_SIM_SERVICESIM_H

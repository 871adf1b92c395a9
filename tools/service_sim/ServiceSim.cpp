#include "ServiceSim.h"

#include "HttpConnection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace orvel {
namespace sim {

namespace {

QByteArray requestPath(const HttpRequest &request)
{
    const int query = request.path.indexOf('?');
    return query < 0 ? request.path : request.path.left(query);
}

QByteArray errorBody(int statusCode)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), statusCode}}).toJson(QJsonDocument::Compact);
}

} // namespace

ServiceSim::ServiceSim(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    qRegisterMetaType<orvel::sim::HttpRequest>();
    m_status = StateData().toVM();
    connect(m_server, &QTcpServer::newConnection, this, &ServiceSim::acceptConnections);
}

ServiceSim::~ServiceSim()
{
    close();
}

bool ServiceSim::listen(const QHostAddress &address, quint16 port)
{
    return m_server->listen(address, port);
}

void ServiceSim::close()
{
    m_server->close();
    const auto connections = findChildren<HttpConnection *>(QString(), Qt::FindDirectChildrenOnly);
    for (HttpConnection *connection : connections)
        connection->abort();
}

bool ServiceSim::isListening() const
{
    return m_server->isListening();
}

QString ServiceSim::errorString() const
{
    return m_server->errorString();
}

void ServiceSim::setState(const StateData &state)
{
    m_status = state.toVM();
}

void ServiceSim::setStatusMap(const QVariantMap &status)
{
    m_status = status;
}

QVariantMap ServiceSim::statusMap() const
{
    return m_status;
}

void ServiceSim::setConfig(const QVariantMap &config)
{
    m_config = config;
}

QVariantMap ServiceSim::config() const
{
    return m_config;
}

void ServiceSim::setSatellites(const visible_satellite_list &satellites)
{
    m_satellites.clear();
    for (const visible_satellite &satellite : satellites)
        m_satellites.append(satellite.toVariantMap());
}

void ServiceSim::setSatelliteMaps(const QVariantList &satellites)
{
    m_satellites = satellites;
}

QVariantList ServiceSim::satelliteMaps() const
{
    return m_satellites;
}

void ServiceSim::setBehaviour(Endpoint endpoint, const Behaviour &behaviour)
{
    m_behaviours.insert(endpoint, behaviour);
}

void ServiceSim::resetBehaviours()
{
    m_behaviours.clear();
}

QList<HttpRequest> ServiceSim::requests() const
{
    return m_requests;
}

QList<HttpRequest> ServiceSim::requests(Endpoint endpoint) const
{
    static const QByteArray paths[] = {"/api/status", "/api/config", "/api/config", "/api/sats"};
    const QByteArray method = endpoint == ConfigPut ? "PUT" : "GET";
    QList<HttpRequest> matching;
    for (const HttpRequest &request : m_requests) {
        if (request.method == method && requestPath(request) == paths[endpoint])
            matching.append(request);
    }
    return matching;
}

void ServiceSim::clearRequests()
{
    m_requests.clear();
}

qint64 ServiceSim::bytesSent() const
{
    return m_bytes_sent;
}

int ServiceSim::openConnections() const
{
    return m_open_connections;
}

void ServiceSim::acceptConnections()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        ++m_open_connections;
        auto *connection = new HttpConnection(socket, this);
        connect(connection, &HttpConnection::closed, this, [this, connection]() {
            --m_open_connections;
            connection->deleteLater();
        });
        connect(connection, &HttpConnection::bytesSent, this, [this](qint64 bytes) { m_bytes_sent += bytes; });
        connect(connection, &HttpConnection::requestReceived, this,
                [this, connection](const HttpRequest &request) { handle(connection, request); });
    }
}

void ServiceSim::handle(HttpConnection *connection, const HttpRequest &request)
{
    m_requests.append(request);
    Q_EMIT requestReceived(request);

    const QByteArray path = requestPath(request);
    const bool get = request.method == "GET";
    Endpoint endpoint;
    if (path == "/api/status" && get)
        endpoint = Status;
    else if (path == "/api/config" && get)
        endpoint = ConfigGet;
    else if (path == "/api/config" && request.method == "PUT")
        endpoint = ConfigPut;
    else if (path == "/api/sats" && get)
        endpoint = Sats;
    else {
        const bool known = path == "/api/status" || path == "/api/config" || path == "/api/sats";
        connection->respond(known ? 405 : 404, errorBody(known ? 405 : 404));
        return;
    }

    const Behaviour behaviour = m_behaviours.value(endpoint);
    if (behaviour.closeConnection) {
        connection->abort();
        return;
    }
    if (behaviour.neverAnswer)
        return;
    if (behaviour.delayMs > 0) {
        QTimer::singleShot(behaviour.delayMs, connection, [this, connection, endpoint, request, behaviour]() {
            answer(connection, endpoint, request, behaviour);
        });
        return;
    }
    answer(connection, endpoint, request, behaviour);
}

void ServiceSim::answer(HttpConnection *connection, Endpoint endpoint, const HttpRequest &request,
                        const Behaviour &behaviour)
{
    const int code = behaviour.statusCode;
    if (behaviour.bodySize >= 0) {
        if (behaviour.deflate) {
            constexpr qint64 MAX_COMPRESSED_SOURCE = qint64(1) << 30;
            if (behaviour.bodySize > MAX_COMPRESSED_SOURCE)
                qWarning("ServiceSim: a compressed body is cut to %lld bytes", MAX_COMPRESSED_SOURCE);
            const int size = int(qMin(behaviour.bodySize, MAX_COMPRESSED_SOURCE));
            connection->respond(code, QByteArray(size, 'a'), behaviour.announceLength, true);
        }
        else
            connection->respondStreaming(code, behaviour.bodySize, behaviour.announceLength);
        return;
    }
    QByteArray body;
    if (behaviour.body) {
        body = *behaviour.body;
    } else if (code != 200) {
        body = errorBody(code);
    } else {
        switch (endpoint) {
        case Status:
            body = QJsonDocument(QJsonObject::fromVariantMap(m_status)).toJson(QJsonDocument::Compact);
            break;
        case ConfigPut: {
            const QJsonDocument sent = QJsonDocument::fromJson(request.body);
            if (!sent.isObject()) {
                connection->respond(400, errorBody(400));
                return;
            }
            m_config = sent.object().toVariantMap();
            Q_EMIT configReplaced(m_config);
            Q_FALLTHROUGH();
        }
        case ConfigGet:
            body = QJsonDocument(QJsonObject::fromVariantMap(m_config)).toJson(QJsonDocument::Compact);
            break;
        case Sats:
            body = QJsonDocument(QJsonArray::fromVariantList(m_satellites)).toJson(QJsonDocument::Compact);
            break;
        }
    }
    connection->respond(code, body, behaviour.announceLength, behaviour.deflate);
}

} // namespace sim
} // namespace orvel

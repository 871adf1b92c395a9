/*
 * Runs a TCP server whose HttpConnection children pass each parsed request to handle. handle
 * records it, maps its method and path to an Endpoint and applies that endpoint's Behaviour.
 * answer then picks a single kind of reply: raw bytes, an endless line, a chunked framing, a
 * generated filler body (optionally compressed with DeflateStream) or the normal JSON that
 * normalBody builds from the held status, configuration and satellites. The byte, connection and
 * abandoned-answer counters are updated from the connections' signals. A Behaviour is looked up
 * when its request arrives, while the held data is read when the answer is built.
 */
#include "ServiceSim.h"

#include "DeflateStream.h"
#include "HttpConnection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace orvel {
namespace sim {

namespace {

// The path of the target, also of one in the absolute form that a client
// sends to a proxy ("http://host:port/api/status"), so that the stand-in can
// stand in for a proxy too and answer in its own name.
QByteArray requestPath(const HttpRequest &request)
{
    QByteArray path = request.path;
    if (path.startsWith("http://")) {
        const int slash = path.indexOf('/', 7);
        path = slash < 0 ? QByteArray("/") : path.mid(slash);
    }
    const int query = path.indexOf('?');
    return query < 0 ? path : path.left(query);
}

QByteArray errorBody(int statusCode)
{
    // For example, 404 gives {"error":404}.
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), statusCode}}).toJson(QJsonDocument::Compact);
}

constexpr char FILLER = 'a';
const QByteArray CHUNKED = QByteArrayLiteral("Transfer-Encoding: chunked\r\n");

QByteArray contentEncoding(DeflateStream::Format format)
{
    return format == DeflateStream::Gzip ? QByteArrayLiteral("Content-Encoding: gzip\r\n")
                                         : QByteArrayLiteral("Content-Encoding: deflate\r\n");
}

BodySource filler(qint64 size)
{
    // Each call gives min(left, max) filler bytes, and an empty array once nothing is left; with
    // size 100000 and max 65536 the calls give 65536, then 34464, then empty.
    return [left = size](qint64 max) mutable {
        const int piece = int(qMin(left, max));
        left -= piece;
        return QByteArray(piece, FILLER);
    };
}

BodySource oneByteChunks()
{
    // This never returns an empty array, so the chunked body never ends. Each call repeats the
    // six-byte chunk max/6 times, at least once; for max 65536 that is 10922 chunks, or 65532
    // bytes.
    return [](qint64 max) {
        static const QByteArray chunk = QByteArrayLiteral("1\r\na\r\n");
        return chunk.repeated(int(qMax<qint64>(1, max / chunk.size())));
    };
}

// A line of zeros says the body is empty; it only takes its time to say so.
BodySource chunkSizeLine(qint64 digits)
{
    // With 3 digits, the calls give "000", then "\r\n\r\n", then empty, which ends the stream. On
    // the wire that is a zero-size last chunk and an empty trailer.
    return [left = digits, ended = false](qint64 max) mutable {
        const int piece = int(qMin(left, max));
        left -= piece;
        if (piece > 0 || ended)
            return QByteArray(piece, '0');
        ended = true;
        return QByteArrayLiteral("\r\n\r\n");
    };
}

BodySource bytesOnce(const QByteArray &bytes)
{
    // Gives successive slices of `bytes` until it is used up, then empty arrays.
    return [left = bytes](qint64 max) mutable {
        const QByteArray piece = left.left(int(qMin<qint64>(max, left.size())));
        left.remove(0, piece.size());
        return piece;
    };
}

// `start`, then filler without end: a line that never ends.
BodySource endlessLine(const QByteArray &start)
{
    return [start, begun = false](qint64 max) mutable {
        // The first call returns `start` whatever `max` is; every later call returns `max` filler
        // bytes and never an empty array, so the answer never completes.
        if (begun)
            return QByteArray(int(max), FILLER);
        begun = true;
        return start;
    };
}

// The header fields that a behaviour adds to the answer, whatever it is.
QByteArray extraFields(const Behaviour &behaviour)
{
    // Written in place: a flood of a hundred thousand lines must not keep the
    // stand-in from answering in time.
    QByteArray fields;
    // The reserve is only an estimate of 32 bytes per line; append grows the array past it if
    // needed.
    fields.reserve(32 * (behaviour.headerFlood + behaviour.setCookies));
    char line[64];
    for (int i = 0; i < behaviour.headerFlood; ++i)
        fields.append(line, std::snprintf(line, sizeof line, "X-Flood-%d: %d\r\n", i, i));
    for (int i = 0; i < behaviour.setCookies; ++i)
        fields.append(line, std::snprintf(line, sizeof line, "Set-Cookie: orvel%d=%d; Path=/\r\n", i, i));
    return fields;
}

} // namespace

ServiceSim::ServiceSim(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    // Registering the type lets HttpRequest be carried by queued signal connections.
    qRegisterMetaType<orvel::sim::HttpRequest>();
    // Starts from a default StateData's map, so /api/status has something to answer before any
    // state is set.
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
    // Only connections created by acceptConnections are direct children of this type; abort drops
    // them without answers, and the destructor calls close.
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

void ServiceSim::closeIdleConnections()
{
    const auto connections = findChildren<HttpConnection *>(QString(), Qt::FindDirectChildrenOnly);
    for (HttpConnection *connection : connections) {
        // A connection with a request pending is left open, so only connections waiting between
        // requests are closed.
        if (!connection->isAnswering())
            connection->close();
    }
}

QList<HttpRequest> ServiceSim::requests() const
{
    return m_requests;
}

QList<HttpRequest> ServiceSim::requests(Endpoint endpoint) const
{
    // Indexed by Endpoint values, so the entries must follow the enum's order; ConfigGet and
    // ConfigPut share a path and differ only by method.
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

int ServiceSim::acceptedConnections() const
{
    return m_accepted_connections;
}

int ServiceSim::abandonedAnswers() const
{
    return m_abandoned_answers;
}

void ServiceSim::acceptConnections()
{
    // Drains every pending socket, since one newConnection signal can stand for several.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        ++m_open_connections;
        ++m_accepted_connections;
        auto *connection = new HttpConnection(socket, this);
        connect(connection, &HttpConnection::closed, this, [this, connection]() {
            // A connection that is still answering when it disconnects counts as abandoned. abort
            // and close clear that flag first, so connections dropped from this side are not
            // counted. deleteLater defers deletion until control returns to the event loop.
            --m_open_connections;
            if (connection->isAnswering())
                ++m_abandoned_answers;
            connection->deleteLater();
        });
        connect(connection, &HttpConnection::bytesSent, this, [this](qint64 bytes) { m_bytes_sent += bytes; });
        connect(connection, &HttpConnection::requestReceived, this,
                [this, connection](const HttpRequest &request) { handle(connection, request); });
    }
}

void ServiceSim::handle(HttpConnection *connection, const HttpRequest &request)
{
    // Every request is recorded and signalled before routing, including those later answered with
    // 404 or 405.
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

    // An endpoint with no behaviour set gets a default-constructed Behaviour.
    const Behaviour behaviour = m_behaviours.value(endpoint);
    // Closes only a connection that has already completed an answer; refusals count as completed
    // answers here.
    if (behaviour.closeWhenReused && connection->answered() > 0) {
        connection->close();
        return;
    }
    if (behaviour.closeConnection) {
        connection->abort();
        return;
    }
    // The request stays pending, so the connection reads no further requests until it closes.
    if (behaviour.neverAnswer)
        return;
    if (behaviour.delayMs > 0) {
        // The timer is bound to the connection, so it is cancelled if the connection is deleted
        // first; an answer that comes after the socket has closed is ignored by the respond
        // checks.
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
    // The branches are tested in order, so raw overrides every other field, and bodySize is
    // ignored when oneByteChunks or chunkSizeDigits is set. Raw answers do not use `encoding`.
    const int code = behaviour.statusCode;
    const DeflateStream::Format format = behaviour.gzip ? DeflateStream::Gzip : DeflateStream::Zlib;
    const bool compressed = behaviour.deflate || behaviour.gzip;
    const QByteArray encoding = (compressed ? contentEncoding(format) : QByteArray()) + extraFields(behaviour);
    if (behaviour.raw) {
        connection->respondRaw(bytesOnce(*behaviour.raw), behaviour.keepOpenAfterRaw);
    } else if (behaviour.endlessStatusLine) {
        connection->respondRaw(endlessLine("HTTP/1.1 200 "));
    } else if (behaviour.endlessHeaderLine) {
        connection->respondRaw(endlessLine("HTTP/1.1 200 OK\r\nX-Endless: "));
    } else if (behaviour.oneByteChunks) {
        connection->respondStreaming(code, -1, CHUNKED + encoding, oneByteChunks());
    } else if (behaviour.chunkSizeDigits >= 0) {
        connection->respondStreaming(code, -1, CHUNKED + encoding, chunkSizeLine(behaviour.chunkSizeDigits));
    } else if (behaviour.bodySize >= 0 && compressed) {
        // A shared_ptr lets the copyable std::function hold one stream state, and size() gives the
        // compressed length when a length is announced.
        const auto stream = std::make_shared<DeflateStream>(behaviour.bodySize, FILLER, format);
        connection->respondStreaming(code, behaviour.announceLength ? stream->size() : -1, encoding,
                                     [stream](qint64 max) { return stream->next(max); });
    } else if (behaviour.bodySize >= 0) {
        connection->respondStreaming(code, behaviour.announceLength ? behaviour.bodySize : -1, encoding,
                                     filler(behaviour.bodySize));
    } else {
        // An explicit body comes first, then an error body for any code other than 200, then the
        // endpoint's normal JSON.
        QByteArray body = behaviour.body ? *behaviour.body
                          : code != 200  ? errorBody(code)
                                         : normalBody(connection, endpoint, request);
        // A null body means normalBody has already answered a bad PUT with 400, so nothing more is
        // sent.
        if (body.isNull())
            return;
        if (compressed)
            body = DeflateStream::compress(body, format);
        connection->respond(code, body, behaviour.announceLength, encoding);
    }
}

QByteArray ServiceSim::normalBody(HttpConnection *connection, Endpoint endpoint, const HttpRequest &request)
{
    switch (endpoint) {
    case Status: return QJsonDocument(QJsonObject::fromVariantMap(m_status)).toJson(QJsonDocument::Compact);
    case ConfigPut: {
        // Only a JSON object is accepted. It replaces the whole configuration rather than merging
        // into it, and the fallthrough answers with the new configuration.
        const QJsonDocument sent = QJsonDocument::fromJson(request.body);
        if (!sent.isObject()) {
            connection->respond(400, errorBody(400));
            return QByteArray();
        }
        m_config = sent.object().toVariantMap();
        Q_EMIT configReplaced(m_config);
        Q_FALLTHROUGH();
    }
    case ConfigGet: return QJsonDocument(QJsonObject::fromVariantMap(m_config)).toJson(QJsonDocument::Compact);
    case Sats: return QJsonDocument(QJsonArray::fromVariantList(m_satellites)).toJson(QJsonDocument::Compact);
    }
    // Reached only for a value outside the four enumerators, giving a null body, so nothing is
    // sent.
    return QByteArray();
}

} // namespace sim
} // namespace orvel

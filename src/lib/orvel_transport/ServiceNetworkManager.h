#ifndef ORVEL_SERVICENETWORKMANAGER_H
#define ORVEL_SERVICENETWORKMANAGER_H

#include <QNetworkAccessManager>

namespace orvel {

class ConnectionPool;

// The network manager of the link to the service. A plain-HTTP GET or PUT
// that the toolkit would send straight to its host is carried out by a
// DirectHttpReply, which reads the answer within hard limits: the toolkit's
// own HTTP engine limits neither the number nor the length of header lines
// and can hold its thread for as long as a peer sends. Those replies share
// the connections of a pool, kept open per host as the toolkit keeps its
// own. Every other request, one through a proxy among them, goes to the
// toolkit's engine, so that it takes the toolkit's route; cookies are
// neither sent nor kept there either.
class ServiceNetworkManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit ServiceNetworkManager(QObject *parent = nullptr);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *outgoingData = nullptr) override;

private:
    // True when the toolkit would send a request for `url` to its host
    // directly, by this manager's proxy settings or the application's.
    bool goesDirect(const QUrl &url);

    // A child, not a member: the toolkit's manager deletes its replies in
    // its own destructor, after ours, and they give their connections back.
    ConnectionPool *const m_pool;
};

} // namespace orvel

#endif // ORVEL_SERVICENETWORKMANAGER_H

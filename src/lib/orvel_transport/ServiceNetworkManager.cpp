#include "ServiceNetworkManager.h"

#include "ConnectionPool.h"
#include "DirectHttpReply.h"

#include <QNetworkProxyFactory>
#include <QNetworkRequest>

namespace orvel {

ServiceNetworkManager::ServiceNetworkManager(QObject *parent)
    : QNetworkAccessManager(parent)
    , m_pool(new ConnectionPool(this))
{
}

// The toolkit's own choice for a plain-HTTP request: the manager's factory,
// else its proxy, else the application's; then the first proxy in the list
// that can carry the request.
bool ServiceNetworkManager::goesDirect(const QUrl &url)
{
    const QNetworkProxyQuery query(url);
    QList<QNetworkProxy> proxies;
    if (QNetworkProxyFactory *factory = proxyFactory())
        proxies = factory->queryProxy(query);
    else if (proxy().type() == QNetworkProxy::DefaultProxy)
        proxies = QNetworkProxyFactory::proxyForQuery(query);
    else
        proxies << proxy();
    if (proxies.isEmpty())
        return true; // the toolkit takes an empty answer of a factory for "no proxy"

    for (const QNetworkProxy &candidate : qAsConst(proxies)) {
        const bool caching = (candidate.capabilities() & QNetworkProxy::CachingCapability)
                             && (candidate.type() == QNetworkProxy::HttpProxy
                                 || candidate.type() == QNetworkProxy::HttpCachingProxy);
        if (caching)
            return false;
        if (candidate.isTransparentProxy())
            return candidate.type() == QNetworkProxy::NoProxy;
    }
    return false;
}

QNetworkReply *ServiceNetworkManager::createRequest(Operation op, const QNetworkRequest &request,
                                                    QIODevice *outgoingData)
{
    const bool getOrPut = op == GetOperation || op == PutOperation;
    const bool bodyAtHand = !outgoingData || !outgoingData->isSequential();
    if (getOrPut && bodyAtHand && request.url().scheme() == QLatin1String("http") && goesDirect(request.url()))
        return new DirectHttpReply(op, request, outgoingData ? outgoingData->readAll() : QByteArray(), m_pool, this);

    QNetworkRequest toolkitRequest(request);
    toolkitRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    toolkitRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    return QNetworkAccessManager::createRequest(op, toolkitRequest, outgoingData);
}

} // namespace orvel

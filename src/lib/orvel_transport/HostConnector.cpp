/*
 * Turns a host and port into one connected socket. A literal address is raced alone at once; a
 * name is looked up first, and only its IPv4 and IPv6 addresses are raced. Socket errors become
 * reply codes with the host in their text.
 */
#include "HostConnector.h"

#include "AddressRace.h"
#include "ReplyErrors.h"

#include <QHostInfo>

namespace orvel {

HostConnector::HostConnector(const QString &host, quint16 port, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_port(port)
{
}

HostConnector::~HostConnector()
{
    // A lookup still pending at deletion is aborted, so onLookedUp never runs on a destroyed
    // object.
    if (m_lookup >= 0)
        QHostInfo::abortHostLookup(m_lookup);
}

void HostConnector::start()
{
    QHostAddress address;
    if (address.setAddress(m_host)) {
        race({address});
        return;
    }
    m_lookup = QHostInfo::lookupHost(m_host, this, SLOT(onLookedUp(QHostInfo)));
}

// The toolkit takes only what can be connected to, and fails a name with
// nothing of that as a host not found, whatever the lookup said.
void HostConnector::onLookedUp(const QHostInfo &info)
{
    // Cleared first, so the destructor does not abort a lookup that has already ended.
    m_lookup = -1;
    QList<QHostAddress> addresses;
    for (const QHostAddress &address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol || address.protocol() == QAbstractSocket::IPv6Protocol)
            addresses.append(address);
    }
    if (addresses.isEmpty()) {
        Q_EMIT failed(QNetworkReply::HostNotFoundError,
                      connectionErrorText(QNetworkReply::HostNotFoundError, m_host, QString()));
        return;
    }
    race(addresses);
}

void HostConnector::race(const QList<QHostAddress> &addresses)
{
    auto *addressRace = new AddressRace(addresses, m_port, this);
    connect(addressRace, &AddressRace::connected, this, &HostConnector::connected);
    connect(addressRace, &AddressRace::failed, this,
            [this](QAbstractSocket::SocketError socketError, const QString &detail) {
        // The race's socket error is mapped to a reply error code, and its text names the host.
        const QNetworkReply::NetworkError code = errorOfSocket(socketError);
        Q_EMIT failed(code, connectionErrorText(code, m_host, detail));
    });
    addressRace->start();
}

} // namespace orvel

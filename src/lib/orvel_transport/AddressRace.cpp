#include "AddressRace.h"

#include <QNetworkProxy>
#include <QTcpSocket>

namespace orvel {

namespace {

// The first address, then the first of the other family, then the rest.
QList<QHostAddress> raceOrder(QList<QHostAddress> addresses)
{
    for (int i = 1; i < addresses.size(); ++i) {
        if (addresses.at(i).protocol() != addresses.first().protocol()) {
            addresses.move(i, 1);
            break;
        }
    }
    return addresses;
}

} // namespace

AddressRace::AddressRace(const QList<QHostAddress> &addresses, quint16 port, QObject *parent)
    : QObject(parent)
    , m_addresses(raceOrder(addresses))
    , m_port(port)
{
    m_second_start.setSingleShot(true);
    m_second_start.setInterval(SECOND_START_MS);
    connect(&m_second_start, &QTimer::timeout, this, &AddressRace::startNext);
}

void AddressRace::start()
{
    startNext();
    // raceOrder() put the other family's first address second, if there is one.
    if (m_addresses.size() > 1 && m_addresses.at(1).protocol() != m_addresses.at(0).protocol())
        m_second_start.start();
}

void AddressRace::startNext()
{
    auto *attempt = new QTcpSocket(this);
    // An explicit no-proxy: left at its default, the socket would look for
    // a proxy again, by rules other than those that chose this road.
    attempt->setProxy(QNetworkProxy::NoProxy);
    connect(attempt, &QTcpSocket::connected, this, [this, attempt]() { onAttemptConnected(attempt); });
    // Handled on the next pass: a connect may fail inside connectToHost.
    connect(attempt, &QTcpSocket::errorOccurred, this, [this, attempt]() {
        attempt->disconnect(this);
        // The queued call owns the functor that the toolkit allocates for it, out of the analyzer's sight.
        // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks)
        QMetaObject::invokeMethod(
            this, [this, attempt]() { onAttemptFailed(attempt); }, Qt::QueuedConnection);
    });
    m_attempts.append(attempt);
    attempt->connectToHost(m_addresses.at(m_next++), m_port);
}

void AddressRace::onAttemptConnected(QTcpSocket *attempt)
{
    m_second_start.stop();
    m_attempts.removeOne(attempt);
    for (QTcpSocket *other : qAsConst(m_attempts)) {
        other->disconnect(this);
        other->abort();
        other->deleteLater();
    }
    m_attempts.clear();
    attempt->disconnect(this);
    Q_EMIT connected(attempt);
}

void AddressRace::onAttemptFailed(QTcpSocket *attempt)
{
    m_attempts.removeOne(attempt);
    attempt->deleteLater();
    if (m_second_start.isActive()) {
        m_second_start.stop();
        startNext();
    } else if (m_attempts.isEmpty() && m_next < m_addresses.size()) {
        startNext();
    } else if (m_attempts.isEmpty()) {
        Q_EMIT failed(attempt->error(), attempt->errorString());
    }
}

} // namespace orvel

#ifndef ORVEL_HOSTCONNECTOR_H
#define ORVEL_HOSTCONNECTOR_H

#include <QNetworkReply>
#include <QObject>
#include <QString>

QT_BEGIN_NAMESPACE
class QHostInfo;
class QTcpSocket;
QT_END_NAMESPACE

namespace orvel {

// Opens one connection to a host given by name or by address. A name is
// resolved once, through the toolkit's lookup and its cache, and its
// addresses raced (AddressRace); an address is connected to at once.
// Failures carry the toolkit's codes and texts.
class HostConnector : public QObject
{
    Q_OBJECT

public:
    HostConnector(const QString &host, quint16 port, QObject *parent);
    ~HostConnector() override;

    void start();

Q_SIGNALS:
    // The receiver takes the socket over (as its parent); one not taken
    // goes with the race.
    void connected(QTcpSocket *socket);
    void failed(QNetworkReply::NetworkError code, const QString &text);

private Q_SLOTS:
    // Named, not a functor: for a functor the toolkit allocates a slot
    // object that the static analyzer takes for a leak.
    void onLookedUp(const QHostInfo &info);

private:
    void race(const QList<QHostAddress> &addresses);

    const QString m_host;
    const quint16 m_port;
    int m_lookup = -1; // the pending lookup's id
};

} // namespace orvel

#endif // ORVEL_HOSTCONNECTOR_H

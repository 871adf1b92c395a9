#ifndef ORVEL_CONTROLLER_H
#define ORVEL_CONTROLLER_H

#include "Satellite.h"
#include "StateData.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QReadWriteLock>
#include <QString>
#include <QVariantMap>

namespace orvel {

class JsonCommunicator;

// The link to one ORVEL Service. Lives in its own thread: it polls the
// service's status, configuration and (when asked) satellites once a second,
// keeps the last answer of each and reports changes by signals; it also sends
// a changed configuration. config() and state() may be called from any thread.
class Controller : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(Controller)

private:
    // Private by design: the views and the main window connect them by signature text.
    Q_SIGNAL void connected();
    Q_SIGNAL void disconnected();
    Q_SIGNAL void stateChanged(const orvel::StateData &current, const orvel::StateData &previous);
    Q_SIGNAL void configChanged(const QVariantMap &current, const QVariantMap &previous);

public:
    explicit Controller(QObject *parent = nullptr);
    ~Controller() override;

    // True whatever the link state, by design: setConfig itself sends nothing without an address.
    bool isConnected() const;
    orvel::StateData state() const;
    QVariantMap config() const;

Q_SIGNALS:
    // Misspelt by design: the views connect to this name.
    void satsReveived(const orvel::visible_satellite_list &);

public Q_SLOTS:
    void setNeedSats(bool);

public:
    // Called from another thread, these move themselves to the controller's
    // thread and return at once.
    Q_INVOKABLE void connectToService(const QString &address);
    Q_INVOKABLE void disconnectFromService();
    // Called by the settings view's undo commands in the GUI thread: it posts itself to "ctrl".
    Q_INVOKABLE void setConfig(const QVariantMap &);
    Q_INVOKABLE void start();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    bool sendConfig(const QVariantMap &new_config);
    void clear();
    void requestStatus();
    void requestConfig();
    void requestSats();
    void processJsonConfigResponse(const QVariantMap &actual_config);
    void turnOnline(bool on);

    // Without an address, releases the request still in flight: its callback
    // never runs.
    void releaseWithoutAddress(const QPointer<QNetworkReply> &in_flight);
    // Whether an endpoint may be polled: an address is set and the endpoint has
    // no request in flight.
    bool mayRequest(const QPointer<QNetworkReply> &in_flight) const;
    // Makes one request of the current connection; `handler` receives its
    // answer unless the connection has changed by then.
    using ReplyHandler = void (Controller::*)(bool ok, const QByteArray &body);
    QPointer<QNetworkReply> callService(const QString &url, const QByteArray &body, ReplyHandler handler);
    void onStatusReply(bool ok, const QByteArray &body);
    void onConfigReply(bool ok, const QByteArray &body);
    void onSatsReply(bool ok, const QByteArray &body);
    void onSendReply(bool ok, const QByteArray &body);
    // The configuration in an answer; empty after logging `failed` (and
    // turning the link offline) or `unanswered`.
    QVariantMap readConfigAnswer(bool ok, const QByteArray &body, const char *failed, const char *unanswered);

    QString m_address;
    mutable QReadWriteLock m_lock;
    QPointer<JsonCommunicator> m_json_communicator;
    QVariantMap m_config;
    orvel::StateData m_state;
    orvel::visible_satellite_list m_sats;
    bool m_need_sats;
    bool online;
    QPointer<QNetworkReply> rest_handler_status;
    QPointer<QNetworkReply> rest_handler_config;
    QPointer<QNetworkReply> rest_handler_sats;
    // Counts the connections made; an answer to a request made for an earlier
    // one is dropped, so that nothing arrives from a service after leaving it.
    quint64 m_session;
};

} // namespace orvel

#endif // ORVEL_CONTROLLER_H

#ifndef ORVEL_JSONCOMMUNICATOR_H
#define ORVEL_JSONCOMMUNICATOR_H

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

namespace orvel {

// Carries out one HTTP exchange with the ORVEL Service per call: GET when the
// body is empty, PUT otherwise, guarded by a time-out and a limit on the size
// of the reply. Bodies are asked for uncompressed and taken as they arrive, so
// that no answer, however encoded or endless, costs more than the limit.
// Lives in the controller's thread and is used there only.
class JsonCommunicator : public QObject
{
    Q_OBJECT

public:
    // Called exactly once per request that its caller did not release:
    // (true, body) on success, (false, empty) on any failure.
    using Callback = std::function<void(bool ok, const QByteArray &body)>;

    explicit JsonCommunicator(QObject *parent);
    ~JsonCommunicator() override;

    // Applies to requests made afterwards, not to those already pending.
    void setTimeout(int value);
    // The whole URL of the next request, read in tolerant mode.
    void setBaseUrl(const QString &value);

    // Deleting the returned reply (deleteLater) drops the request: its
    // callback is then never called.
    QPointer<QNetworkReply> call(const QByteArray &json_data, Callback _callback);

private:
    QNetworkAccessManager *const m_network_manager;
    int m_timeout_ms;
    QUrl m_url;
};

} // namespace orvel

#endif // ORVEL_JSONCOMMUNICATOR_H

#ifndef RELAYPROCESS_H
#define RELAYPROCESS_H

#include <QHostAddress>
#include <QProcess>
#include <QString>

// The latency relay (orvel-latency-relay) in a process of its own, relaying
// connections to one address with a fixed delay each way. The process ends
// with this object.
class RelayProcess
{
public:
    RelayProcess() = default;
    ~RelayProcess();
    RelayProcess(const RelayProcess &) = delete;
    RelayProcess &operator=(const RelayProcess &) = delete;

    // Starts the relay and waits until it listens.
    bool start(const QHostAddress &listenAddress, quint16 listenPort, const QHostAddress &target, quint16 targetPort,
               int delayMs);
    QString errorString() const { return m_error; }

private:
    QProcess m_process;
    QString m_error;
};

#endif // RELAYPROCESS_H

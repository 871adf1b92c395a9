/*
 * Runs the latency relay through ListeningProgram, passing listen and target endpoints and a delay
 * as arguments, and ends its process when the object is destroyed.
 */
#include "RelayProcess.h"

#include "ListeningProgram.h"

RelayProcess::~RelayProcess()
{
    ListeningProgram::end(m_process);
}

bool RelayProcess::start(const QHostAddress &listenAddress, quint16 listenPort, const QHostAddress &target,
                         quint16 targetPort, int delayMs)
{
    const auto endpoint = [](const QHostAddress &address, quint16 port) {
        return QStringLiteral("%1:%2").arg(address.toString()).arg(port);
    };
    const QString listen = endpoint(listenAddress, listenPort);
    // The listen endpoint also names the address in the error if the relay never reports
    // listening.
    return ListeningProgram::start(m_process, QStringLiteral(ORVEL_LATENCY_RELAY_PROGRAM),
                                   {QStringLiteral("--listen"), listen, QStringLiteral("--to"),
                                    endpoint(target, targetPort), QStringLiteral("--delay"), QString::number(delayMs)},
                                   QStringLiteral("relay"), listen, &m_error);
}

#include "RelayProcess.h"

#include "Waiting.h"

#include <QDeadlineTimer>

RelayProcess::~RelayProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(fixture::WAIT_MS))
        m_process.kill();
    m_process.waitForFinished();
}

bool RelayProcess::start(const QHostAddress &listenAddress, quint16 listenPort, const QHostAddress &target,
                         quint16 targetPort, int delayMs)
{
    const auto endpoint = [](const QHostAddress &address, quint16 port) {
        return QStringLiteral("%1:%2").arg(address.toString()).arg(port);
    };
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(ORVEL_LATENCY_RELAY_PROGRAM),
                    {QStringLiteral("--listen"), endpoint(listenAddress, listenPort), QStringLiteral("--to"),
                     endpoint(target, targetPort), QStringLiteral("--delay"), QString::number(delayMs)});
    const QDeadlineTimer deadline(fixture::WAIT_MS);
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime()))) {
            m_error = QStringLiteral("the relay did not start listening on %1 (%2)")
                          .arg(endpoint(listenAddress, listenPort), m_process.errorString());
            return false;
        }
    }
    const QByteArray line = m_process.readLine();
    if (!line.contains("listening")) {
        m_error = QString::fromLocal8Bit(line);
        return false;
    }
    return true;
}

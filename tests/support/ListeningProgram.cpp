/*
 * Starts a helper process and waits for its first output line, which must say it listens; ends it
 * by closing its input, killing it after fixture::WAIT_MS.
 */
#include "ListeningProgram.h"

#include "Waiting.h"

#include <QDeadlineTimer>

namespace ListeningProgram {

bool start(QProcess &process, const QString &program, const QStringList &arguments, const QString &role,
           const QString &address, QString *error)
{
    // Standard error goes straight to the test's own, so only standard output is read for the
    // listening line.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    // One deadline covers every wait, so several partial reads together still stop at WAIT_MS.
    const QDeadlineTimer deadline(fixture::WAIT_MS);
    while (!process.canReadLine()) {
        if (deadline.hasExpired() || !process.waitForReadyRead(int(deadline.remainingTime()))) {
            *error = QStringLiteral("the %1 did not start listening on %2 (%3)")
                         .arg(role, address, process.errorString());
            return false;
        }
    }
    const QByteArray line = process.readLine();
    // Any other first line, such as a message the helper printed on failure, becomes the error
    // text as it stands.
    if (!line.contains("listening")) {
        *error = QString::fromLocal8Bit(line);
        return false;
    }
    return true;
}

void end(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.closeWriteChannel();
    if (!process.waitForFinished(fixture::WAIT_MS))
        process.kill();
    // Waits again after kill(), with the default timeout, so the process has ended before the
    // caller goes on.
    process.waitForFinished();
}

} // namespace ListeningProgram

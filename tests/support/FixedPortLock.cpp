/*
 * Keeps one test run's claim on a fixed network port across processes with a lock file in the
 * temporary directory, named after the port: port 8080 uses orvel-tests-port-8080.lock. lock waits
 * up to the given time for the file, and errorString turns the lock file's last error into a
 * message naming the port and, where it can be read, the process that holds it.
 */
#include "FixedPortLock.h"

#include <QDir>

FixedPortLock::FixedPortLock(quint16 port)
    : m_port(port)
    , m_file(QDir(QDir::tempPath()).filePath(QStringLiteral("orvel-tests-port-%1.lock").arg(port)))
{
    // A holder may keep the port for minutes; only a holder that has died
    // leaves a stale lock.
    m_file.setStaleLockTime(0);
}

bool FixedPortLock::lock(int timeoutMs)
{
    // Follows QLockFile::tryLock: a timeout of 0 tries once, and a negative one waits until the
    // lock is free.
    return m_file.tryLock(timeoutMs);
}

QString FixedPortLock::errorString() const
{
    qint64 pid = 0;
    QString host;
    QString program;
    switch (m_file.error()) {
    case QLockFile::NoError: return QString();
    case QLockFile::LockFailedError:
        // Reads the holder's process, host and program from the lock file; when that fails, the
        // message names no holder.
        if (m_file.getLockInfo(&pid, &host, &program))
            return QStringLiteral("port %1 is still held by %2 (process %3 on %4)")
                .arg(m_port)
                .arg(program)
                .arg(pid)
                .arg(host);
        return QStringLiteral("port %1 is still held by another run").arg(m_port);
    case QLockFile::PermissionError:
        return QStringLiteral("the lock file for port %1 cannot be written in %2").arg(m_port).arg(QDir::tempPath());
    case QLockFile::UnknownError: break;
    }
    return QStringLiteral("the lock file for port %1 cannot be taken").arg(m_port);
}

/*
 * Installs a process-wide message handler that records info and warning texts into the live
 * MessageLog, under its mutex, and passes every message on to the handler it replaced. The
 * destructor puts that handler back and clears the live log.
 */
#include "MessageLog.h"

#include <QDebug>

MessageLog *MessageLog::s_log = nullptr;

MessageLog::MessageLog()
{
    // Set before the handler is installed, so a message logged in between is already recorded.
    s_log = this;
    m_previous = qInstallMessageHandler(&MessageLog::handle);
}

MessageLog::~MessageLog()
{
    qInstallMessageHandler(m_previous);
    s_log = nullptr;
}

QStringList MessageLog::infos() const
{
    QMutexLocker locker(&m_mutex);
    return m_infos;
}

QStringList MessageLog::warnings() const
{
    QMutexLocker locker(&m_mutex);
    return m_warnings;
}

QString MessageLog::streamed(const QString &text)
{
    QString out;
    // Kept as QDebug quotes and escapes a QString, the form a test must match.
    QDebug(&out).nospace() << text;
    return out;
}

void MessageLog::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    MessageLog *log = s_log;
    if (!log)
        return;
    {
        QMutexLocker locker(&log->m_mutex);
        if (type == QtInfoMsg)
            log->m_infos.append(message);
        else if (type == QtWarningMsg)
            log->m_warnings.append(message);
    }
    // Called outside the lock, so a previous handler that logs again does not block on m_mutex.
    if (log->m_previous)
        log->m_previous(type, context, message);
}

#ifndef MESSAGELOG_H
#define MESSAGELOG_H

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the information and warning messages logged, from any thread,
// while it exists; passes everything on to the handler it replaced.
class MessageLog
{
public:
    MessageLog();
    ~MessageLog();

    QStringList infos() const;
    QStringList warnings() const;

    // A text as the message logger receives it from `qInfo() << text`.
    static QString streamed(const QString &text);

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);

    static MessageLog *s_log;
    QtMessageHandler m_previous;
    mutable QMutex m_mutex;
    QStringList m_infos;
    QStringList m_warnings;
};

#endif // MESSAGELOG_H

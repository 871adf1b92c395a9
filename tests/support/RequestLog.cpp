#include "RequestLog.h"

#include <QChildEvent>
#include <QNetworkReply>
#include <QPointer>

RequestLog::RequestLog(QObject *parent)
    : QObject(parent)
{
}

void RequestLog::watch(QObject *manager)
{
    manager->installEventFilter(this);
}

QStringList RequestLog::paths() const
{
    QMutexLocker locker(&m_mutex);
    return m_paths;
}

bool RequestLog::eventFilter(QObject *, QEvent *event)
{
    if (event->type() != QEvent::ChildAdded)
        return false;
    // A reply is announced from its base constructor; read it once it is
    // built. Queued calls run in order, so the order is kept.
    QPointer<QObject> child = static_cast<QChildEvent *>(event)->child();
    QMetaObject::invokeMethod(
        this, [this, child]() { record(child); }, Qt::QueuedConnection);
    return false;
}

void RequestLog::record(QObject *child)
{
    const auto *reply = qobject_cast<QNetworkReply *>(child);
    if (!reply)
        return;
    QMutexLocker locker(&m_mutex);
    m_paths << QString::fromLatin1(reply->operation() == QNetworkAccessManager::PutOperation ? "PUT " : "GET ")
                   + reply->url().path();
}

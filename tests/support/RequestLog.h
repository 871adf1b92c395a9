#ifndef REQUESTLOG_H
#define REQUESTLOG_H

#include <QMutex>
#include <QObject>
#include <QStringList>

// The paths of the requests a network manager makes, in the order it makes
// them: what arrives at a server over parallel connections may be reordered.
// Lives in the manager's thread; read from any thread.
class RequestLog : public QObject
{
public:
    explicit RequestLog(QObject *parent);

    // Called in the manager's thread.
    void watch(QObject *manager);

    QStringList paths() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void record(QObject *child);

    mutable QMutex m_mutex;
    QStringList m_paths;
};

#endif // REQUESTLOG_H

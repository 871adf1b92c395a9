#ifndef STALLEDLISTENER_H
#define STALLEDLISTENER_H

#include <QHostAddress>
#include <QString>
#include <QtGlobal>

// A port that takes no connection: a listener whose backlog (of none) is
// filled by one connection that is never accepted, so that every further
// connect hangs, as to an address whose packets are dropped.
class StalledListener
{
public:
    StalledListener() = default;
    ~StalledListener();
    StalledListener(const StalledListener &) = delete;
    StalledListener &operator=(const StalledListener &) = delete;

    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const { return m_error; }

private:
    bool fail(const char *what);

    int m_listener = -1;
    int m_filler = -1;
    QString m_error;
};

#endif // STALLEDLISTENER_H

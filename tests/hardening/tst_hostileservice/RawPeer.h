#ifndef RAWPEER_H
#define RAWPEER_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

QT_BEGIN_NAMESPACE
class QHostAddress;
class QTcpServer;
QT_END_NAMESPACE

// A peer that speaks broken HTTP: each request, whatever it asks, gets the
// next of a round of malformed answers (cut off in the head or in the body,
// lying about lengths, bad chunks and compression, not HTTP at all), and the
// connection is closed or reset right after.
class RawPeer : public QObject
{
    Q_OBJECT

public:
    explicit RawPeer(QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const;
    int answered() const { return m_answered; }

Q_SIGNALS:
    // A request has arrived, and its answer is on its way.
    void requestAnswered();

private:
    struct Answer
    {
        QByteArray bytes;
        bool reset; // RST instead of an orderly close
    };

    void accept();

    QTcpServer *const m_server;
    QList<Answer> m_answers;
    int m_answered = 0;
};

#endif // RAWPEER_H

#ifndef ORVEL_DELAYEDPIPE_H
#define ORVEL_DELAYEDPIPE_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QTimer>

class QTcpSocket;

namespace orvel {
namespace relay {

// One direction of a relayed connection: what arrives is written to the
// other socket once its due time has come, in order, and the end of the
// stream closes the other socket as late as its last byte.
class DelayedPipe : public QObject
{
    Q_OBJECT

public:
    // `clock` is shared by both directions of a connection.
    DelayedPipe(const QElapsedTimer &clock, QTcpSocket *to, QObject *parent);

    // Queues `bytes` to be written at `dueMs` on the clock; dues are kept in
    // order, so a later chunk never overtakes an earlier one.
    void send(const QByteArray &bytes, qint64 dueMs);
    // Queues the end of the stream.
    void close(qint64 dueMs);

    bool isDrained() const { return m_queue.isEmpty(); }

Q_SIGNALS:
    void drained();

private:
    struct Item
    {
        qint64 dueMs;
        QByteArray bytes;
        bool end;
    };

    void enqueue(Item item);
    void deliverDue();
    void schedule();

    const QElapsedTimer &m_clock;
    QPointer<QTcpSocket> m_to;
    QQueue<Item> m_queue;
    QTimer m_timer;
    qint64 m_lastDueMs = 0;
};

} // namespace relay
} // namespace orvel

#endif // ORVEL_DELAYEDPIPE_H

/*
 * Queues chunks and an end marker with due times; a single-shot timer aimed at the head writes
 * every due item, then reschedules or signals drained.
 */
#include "DelayedPipe.h"

#include <QTcpSocket>

namespace orvel {
namespace relay {

DelayedPipe::DelayedPipe(const QElapsedTimer &clock, QTcpSocket *to, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_to(to)
{
    // A coarse timer would add up to 5 % of the delay to every hop.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DelayedPipe::deliverDue);
}

void DelayedPipe::send(const QByteArray &bytes, qint64 dueMs)
{
    enqueue({dueMs, bytes, false});
}

void DelayedPipe::close(qint64 dueMs)
{
    enqueue({dueMs, QByteArray(), true});
}

void DelayedPipe::enqueue(Item item)
{
    // Raising each due to the previous one keeps the queue sorted, so only the head needs a timer.
    item.dueMs = qMax(item.dueMs, m_lastDueMs);
    m_lastDueMs = item.dueMs;
    m_queue.enqueue(item);
    // A non-empty queue already has its timer running, started for its head.
    if (m_queue.size() == 1)
        schedule();
}

void DelayedPipe::deliverDue()
{
    const qint64 now = m_clock.elapsed();
    while (!m_queue.isEmpty() && m_queue.head().dueMs <= now) {
        const Item item = m_queue.dequeue();
        if (!m_to)
            continue;
        if (item.end)
            m_to->disconnectFromHost(); // after what is still buffered
        else
            m_to->write(item.bytes);
    }
    if (m_queue.isEmpty())
        Q_EMIT drained();
    else
        schedule();
}

void DelayedPipe::schedule()
{
    // A due already past gives 0, firing on the next event loop turn.
    m_timer.start(int(qMax<qint64>(0, m_queue.head().dueMs - m_clock.elapsed())));
}

} // namespace relay
} // namespace orvel

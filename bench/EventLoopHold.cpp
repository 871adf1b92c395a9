/*
 * Measures how long this thread's event loop was kept from a repeating precise timer, and how much
 * thread processor time passed between ticks. start clears the maxima and takes the first reading.
 * Each tick compares the gap since the previous tick against the maxima. While the timer runs,
 * longest and longestBusy also count the gap that is still open. stop freezes both values, that
 * open gap included.
 */
#include "EventLoopHold.h"

#include <time.h>

namespace orvel {
namespace bench {

EventLoopHold::EventLoopHold(int intervalMs, QObject *parent)
    : QObject(parent)
{
    // A coarse timer may fire up to 5 % late by design; that is no hold.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &EventLoopHold::onTick);
}

void EventLoopHold::start()
{
    m_clock.start();
    m_last_tick = now();
    m_longest = 0;
    m_longest_busy = 0;
    m_timer.start();
}

void EventLoopHold::stop()
{
    // The values are read before the timer stops, while the open gap still counts.
    m_longest = longest();
    m_longest_busy = longestBusy();
    m_timer.stop();
}

qint64 EventLoopHold::longest() const
{
    return m_timer.isActive() ? qMax(m_longest, overrun(now())) : m_longest;
}

qint64 EventLoopHold::longestBusy() const
{
    return m_timer.isActive() ? qMax(m_longest_busy, now().busy - m_last_tick.busy) : m_longest_busy;
}

EventLoopHold::Reading EventLoopHold::now() const
{
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    // Before start, m_clock is invalid and the wall reading is 0.
    return {m_clock.isValid() ? m_clock.nsecsElapsed() : 0, qint64(cpu.tv_sec) * 1000000000 + cpu.tv_nsec};
}

void EventLoopHold::onTick()
{
    const Reading at = now();
    m_longest = qMax(m_longest, overrun(at));
    m_longest_busy = qMax(m_longest_busy, at.busy - m_last_tick.busy);
    m_last_tick = at;
}

qint64 EventLoopHold::overrun(const Reading &at) const
{
    // With a 10 ms interval, a 35 ms gap gives a 25 ms overrun. A tick that comes early gives 0,
    // not a negative value.
    return qMax<qint64>(0, at.wall - m_last_tick.wall - qint64(m_timer.interval()) * 1000000);
}

} // namespace bench
} // namespace orvel

#ifndef ORVEL_BENCH_EVENTLOOPHOLD_H
#define ORVEL_BENCH_EVENTLOOPHOLD_H

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace orvel {
namespace bench {

// The longest time this thread's event loop was kept from its timers: a
// repeating timer asks for a tick every interval, and whatever a gap between
// two ticks (or between the last tick and now) lasts beyond the interval,
// the loop spent on something else in one go. On a loaded machine part of
// that may be a wait for a processor; the processor time the thread used
// within a gap is the part that was its own work.
class EventLoopHold : public QObject
{
    Q_OBJECT

public:
    explicit EventLoopHold(int intervalMs = 10, QObject *parent = nullptr);

    // Starts measuring afresh from now.
    void start();
    void stop();
    // Both in nanoseconds, up to now: the longest gap beyond the interval,
    // and the most processor time the thread used between two ticks.
    qint64 longest() const;
    qint64 longestBusy() const;

private:
    struct Reading
    {
        qint64 wall;
        qint64 busy;
    };

    Reading now() const;
    void onTick();
    qint64 overrun(const Reading &at) const;

    QTimer m_timer;
    QElapsedTimer m_clock;
    Reading m_last_tick{0, 0};
    qint64 m_longest = 0;
    qint64 m_longest_busy = 0;
};

} // namespace bench
} // namespace orvel

#endif // ORVEL_BENCH_EVENTLOOPHOLD_H

#ifndef TICKGATE_H
#define TICKGATE_H

#include <QObject>

#include <atomic>

// Watches the timer events of one object from its own thread: counts them,
// and swallows them while paused. Lets a test wait for poll ticks instead of
// sleeping, and hold the poll still.
class TickGate : public QObject
{
public:
    // Becomes a child of the watched object, so it follows it to its thread.
    explicit TickGate(QObject *watched);

    int ticks() const { return m_ticks.load(); }
    void setPaused(bool paused) { m_paused.store(paused); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::atomic<int> m_ticks{0};
    std::atomic<bool> m_paused{false};
};

#endif // TICKGATE_H

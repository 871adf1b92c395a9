/*
 * Filters only its parent's timer events: while paused it swallows them, otherwise it counts each
 * one and lets it through.
 */
#include "TickGate.h"

#include <QEvent>

TickGate::TickGate(QObject *watched)
    : QObject(watched)
{
    watched->installEventFilter(this);
}

bool TickGate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != parent() || event->type() != QEvent::Timer)
        return false;
    if (m_paused.load())
        return true;
    ++m_ticks;
    return false;
}

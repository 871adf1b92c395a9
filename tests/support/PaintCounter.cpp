/*
 * Counts paint events of filtered widgets in a public field, never consuming any event.
 */
#include "PaintCounter.h"

#include <QEvent>

bool PaintCounter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint)
        ++paints;
    return QObject::eventFilter(watched, event);
}

#ifndef PAINTCOUNTER_H
#define PAINTCOUNTER_H

#include <QObject>

// Counts the paint events of the widgets it filters.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

#endif // PAINTCOUNTER_H

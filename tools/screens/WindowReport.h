#ifndef ORVEL_WINDOWREPORT_H
#define ORVEL_WINDOWREPORT_H

#include <QStringList>

QT_BEGIN_NAMESPACE
class QLabel;
class QWidget;
QT_END_NAMESPACE

namespace orvel {

// What an operator sees of a window, measured from its live widgets:
//   the window's size, e.g. "800×600";
//   its minimum size;
//   whether its frame lies wholly on its screen ("yes", or where it lies);
//   every shown label that has less room than its text needs whole, or
//     shows less than its text, except the free texts below, as what it
//     shows, its room and its need: "name "Geo co" 41×20 < 62×20";
//   the free texts of the service (version, source, port, servers) that a
//     value label shortens, as it does on purpose, in the same form;
//   the labels whose lines break inside words, with the widest of those
//     words and the width of a line: "name "timekeep|er.net" (widest 173 px,
//     line 156 px)".
// Sizes are in the toolkit's device-independent pixels.
class WindowReport
{
public:
    explicit WindowReport(const QWidget *window);

    QStringList cells() const;

private:
    QString frameCell() const;
    void measureLabels();

    const QWidget *const m_window;
    QStringList m_cut;
    QStringList m_shortened;
    QStringList m_broken;
};

} // namespace orvel

#endif // ORVEL_WINDOWREPORT_H

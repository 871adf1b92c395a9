#ifndef ORVEL_DRAWNTEXT_H
#define ORVEL_DRAWNTEXT_H

#include <QStringList>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace orvel {

// The text that a widget's paint event draws, caught by rendering the widget
// onto a paint device of our own: what an operator reads of a label whatever
// its class does, shortened texts and wrapped lines included. A character
// counts where its middle lies inside the widget, a line where the middle of
// its height does.
class DrawnText
{
public:
    explicit DrawnText(QWidget *widget);

    // The lines shown, top to bottom.
    QStringList lines() const;

private:
    QStringList m_lines;
};

} // namespace orvel

#endif // ORVEL_DRAWNTEXT_H

#ifndef ORVEL_SCREENFITFILTER_H
#define ORVEL_SCREENFITFILTER_H

#include <QHash>
#include <QObject>
#include <QSize>

QT_BEGIN_NAMESPACE
class QScreen;
class QWidget;
QT_END_NAMESPACE

namespace orvel {

class ValueLabel;

// Keeps a window on its screen. A window's layout asks for as much room as
// its widgets need, and the window grows to it, past the edge of the screen
// if need be. This filter sets the window's minimum size in place of its
// layout: what the layout needs, wrapped texts included, but no more than
// the screen it is on; where that is less than the page needs, the page
// scrolls (PageScrollArea). A window larger than its screen, at its first
// show, as restored or after a change of scale, is made to fit it.
//
// The service's free texts ask the layout for little room at least
// (ValueLabel), so a long one does not make the minimum larger. Instead,
// when one grows longer than its label shows, the window grows to show it
// whole, as far as the screen has room; the operator can make it smaller
// again.
class ScreenFitFilter : public QObject
{
public:
    // Filters the events of `window`, and goes with it.
    explicit ScreenFitFilter(QWidget *window);
    ~ScreenFitFilter() override;

    // Makes the window fit its screen where it is larger; one that fits
    // stays where it is, partly off the screen too.
    void keepOnScreen();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fit();
    void growForValues();
    QSize wanted() const;
    QSize room() const;
    const QScreen *screen() const;

    QWidget *const m_window;
    // The width at which each value label last showed its text whole.
    QHash<const ValueLabel *, int> m_whole_widths;
};

} // namespace orvel

#endif // ORVEL_SCREENFITFILTER_H

#ifndef ORVEL_SCREENFITFILTER_H
#define ORVEL_SCREENFITFILTER_H

#include <QObject>
#include <QSize>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace orvel {

// A window's layout asks for as much room as its widgets' texts need, and
// the window grows to it, past the edge of the screen if need be. This filter
// sets the window's minimum size in place of its layout: what the layout
// needs, wrapped texts included, but no more than the screen it is on, so
// that the window never has to be larger than the screen. Where the texts
// need more, the layouts give less than that to the largest rows and columns
// first, and the labels there shorten what they show.
class ScreenFitFilter : public QObject
{
public:
    // Filters the events of `window`, and goes with it.
    explicit ScreenFitFilter(QWidget *window);
    ~ScreenFitFilter() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fit();
    QSize wanted() const;

    QWidget *const m_window;
};

} // namespace orvel

#endif // ORVEL_SCREENFITFILTER_H

#ifndef ORVEL_TABLAYOUTFILTER_H
#define ORVEL_TABLAYOUTFILTER_H

#include <QObject>
#include <QSize>

QT_BEGIN_NAMESPACE
class QTabWidget;
QT_END_NAMESPACE

namespace orvel {

// A tab widget lays itself out again and repaints itself whole on every
// layout request that reaches it, also when the layout comes out as it was.
// Every value label that changes its text sends one up through its page, so
// a page whose values change each second would be repainted whole each
// second, the better part of the panel's steady work. This filter lets a
// layout request through to the tab widget only when something its layout
// is made from has changed since it was last laid out: its own size hints,
// its tab bar's, the current tab or the direction of layout. A label whose
// text changes while its size hint stays is then repainted alone.
// The filter leans on QTabWidget's own relayout: which events of Qt 5.15 lay
// it out, and what its layout is made from. Check it again on every upgrade
// of Qt, with the main window test that sets pages that followed a service
// beside fresh ones (pageAsFreshAfterUpdates).
class TabLayoutFilter : public QObject
{
public:
    // Filters the events of `tabs`, and goes with it.
    explicit TabLayoutFilter(QTabWidget *tabs);
    ~TabLayoutFilter() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Inputs
    {
        QSize size_hint;
        QSize minimum_size_hint;
        int height_for_width = -1;
        QSize tab_bar_size_hint;
        bool tab_bar_shown = false;
        int current_index = -1;
        Qt::LayoutDirection direction = Qt::LeftToRight;

        bool operator==(const Inputs &other) const;
    };

    Inputs inputs() const;

    QTabWidget *const m_tabs;
    Inputs m_laid_out;
    bool m_ever_laid_out = false;
};

} // namespace orvel

#endif // ORVEL_TABLAYOUTFILTER_H

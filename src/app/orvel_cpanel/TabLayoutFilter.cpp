/*
 * Lets a tab widget's layout requests through only when a snapshot of what its layout is made from
 * differs from the one taken when it was last laid out. inputs() takes that snapshot; eventFilter
 * compares it on each LayoutRequest and swallows the request when nothing changed. Show and Resize
 * also store a fresh snapshot, since the widget lays itself out on those too.
 */
#include "TabLayoutFilter.h"

#include <QEvent>
#include <QTabBar>
#include <QTabWidget>

namespace orvel {

TabLayoutFilter::TabLayoutFilter(QTabWidget *tabs)
    : QObject(tabs)
    , m_tabs(tabs)
{
    // The QObject parent set above deletes the filter together with the tab widget.
    tabs->installEventFilter(this);
}

TabLayoutFilter::~TabLayoutFilter() = default;

bool TabLayoutFilter::Inputs::operator==(const Inputs &other) const
{
    return size_hint == other.size_hint && minimum_size_hint == other.minimum_size_hint
           && height_for_width == other.height_for_width && tab_bar_size_hint == other.tab_bar_size_hint
           && tab_bar_shown == other.tab_bar_shown && current_index == other.current_index
           && direction == other.direction;
}

TabLayoutFilter::Inputs TabLayoutFilter::inputs() const
{
    Inputs now;
    now.size_hint = m_tabs->sizeHint();
    now.minimum_size_hint = m_tabs->minimumSizeHint();
    // Stays -1 for a widget without height-for-width, so two such snapshots still compare equal on
    // it.
    if (m_tabs->hasHeightForWidth())
        now.height_for_width = m_tabs->heightForWidth(m_tabs->width());
    now.tab_bar_size_hint = m_tabs->tabBar()->sizeHint();
    now.tab_bar_shown = m_tabs->tabBar()->isVisibleTo(m_tabs);
    now.current_index = m_tabs->currentIndex();
    now.direction = m_tabs->layoutDirection();
    return now;
}

bool TabLayoutFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::LayoutRequest: {
        const Inputs now = inputs();
        // The first request always passes, because there is no earlier layout to compare with.
        const bool unchanged = m_ever_laid_out && now == m_laid_out;
        m_laid_out = now;
        m_ever_laid_out = true;
        // Returning true stops the event, so QTabWidget neither relays out nor repaints; the
        // snapshot is stored either way.
        return unchanged;
    }
    case QEvent::Show:
    case QEvent::Resize:
        // The tab widget lays itself out on these too.
        m_laid_out = inputs();
        m_ever_laid_out = true;
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace orvel

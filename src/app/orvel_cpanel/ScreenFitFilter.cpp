#include "ScreenFitFilter.h"

#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>

namespace orvel {

ScreenFitFilter::ScreenFitFilter(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    window->installEventFilter(this);
    // From now on the window's minimum size is set here, not by its layout:
    // a layout grows its window to what it needs before anyone else hears of it.
    fit();
}

ScreenFitFilter::~ScreenFitFilter() = default;

bool ScreenFitFilter::eventFilter(QObject *watched, QEvent *event)
{
    // The window's layout has taken the request before its event filters.
    // The height that wrapped texts need changes with the window's width.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)
        fit();
    return QObject::eventFilter(watched, event);
}

void ScreenFitFilter::fit()
{
    const QLayout *layout = m_window->layout();
    const QScreen *screen = m_window->screen();
    if (!layout || !screen)
        return;
    // The window manager's frame takes room of its own.
    const QSize frame = m_window->frameGeometry().size() - m_window->size();
    const QSize room = screen->availableGeometry().size() - frame;
    m_window->setMinimumSize(wanted().boundedTo(room));
}

// What the window's layout needs. A main window's layout leaves out the
// height that its central widget's wrapped texts take at the width they get.
QSize ScreenFitFilter::wanted() const
{
    QSize size = m_window->layout()->totalMinimumSize();
    const auto *main = qobject_cast<const QMainWindow *>(m_window);
    const QWidget *central = main ? main->centralWidget() : nullptr;
    if (central && central->hasHeightForWidth()) {
        const int around = m_window->height() - central->height();
        size.setHeight(qMax(size.height(), central->heightForWidth(central->width()) + around));
    }
    return size;
}

} // namespace orvel

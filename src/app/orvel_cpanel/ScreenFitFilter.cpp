#include "ScreenFitFilter.h"

#include "ValueLabel.h"

#include <QEvent>
#include <QGuiApplication>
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
    switch (event->type()) {
    // The window's layout has taken these before its event filters. The
    // height that wrapped texts need changes with the window's width.
    case QEvent::LayoutRequest:
    case QEvent::Resize:
        fit();
        growForValues();
        break;
    // The frame that a window manager adds is known only once the window is shown.
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::ScreenChangeInternal:
        fit();
        keepOnScreen();
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void ScreenFitFilter::keepOnScreen()
{
    if (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    const QSize room = this->room();
    if (m_window->width() <= room.width() && m_window->height() <= room.height())
        return;
    const QRect available = screen->availableGeometry();
    const QSize frame = m_window->frameGeometry().size() - m_window->size();
    const QSize size = m_window->size().boundedTo(room);
    const QPoint place(qBound(available.left(), m_window->x(), available.right() + 1 - size.width() - frame.width()),
                       qBound(available.top(), m_window->y(), available.bottom() + 1 - size.height() - frame.height()));
    m_window->resize(size);
    m_window->move(place);
}

void ScreenFitFilter::fit()
{
    if (!m_window->layout() || !screen())
        return;
    m_window->setMinimumSize(wanted().boundedTo(room()));
}

// Where a free text of the service has grown wider than its label shows it,
// the window grows to what its page would take with every text whole, as
// far as the screen has room, and moves back onto the screen where growing
// took it off. Only a text that grows does this: the operator can make the
// window smaller again.
void ScreenFitFilter::growForValues()
{
    bool grown = false;
    const QList<ValueLabel *> labels = m_window->findChildren<ValueLabel *>();
    for (const ValueLabel *label : labels) {
        // The others ask for their whole width; one on a hidden page is judged once it shows.
        if (!label->isShortenable() || !label->isVisible())
            continue;
        const int whole = label->wholeWidth();
        int &seen = m_whole_widths[label];
        grown = grown || (whole > seen && whole > label->width());
        seen = whole;
    }
    const auto *main = qobject_cast<const QMainWindow *>(m_window);
    const QWidget *central = main ? main->centralWidget() : nullptr;
    const QScreen *screen = this->screen();
    if (!grown || !central || !screen || (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    // A value label asks for its whole text as its size hint.
    const int width = qMin(m_window->width() + central->sizeHint().width() - central->width(), room().width());
    if (width <= m_window->width())
        return;
    const QRect available = screen->availableGeometry();
    const int frame = m_window->frameGeometry().width() - m_window->width();
    const int right = m_window->x() + width + frame;
    m_window->resize(width, m_window->height());
    if (right > available.right() + 1)
        m_window->move(qMax(available.left(), m_window->x() - (right - available.right() - 1)), m_window->y());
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

// The room that the window's screen leaves for it, less the window manager's frame.
QSize ScreenFitFilter::room() const
{
    const QSize frame = m_window->frameGeometry().size() - m_window->size();
    return screen()->availableGeometry().size() - frame;
}

const QScreen *ScreenFitFilter::screen() const
{
    return m_window->screen();
}

} // namespace orvel

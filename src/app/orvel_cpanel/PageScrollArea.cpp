#include "PageScrollArea.h"

#include <QEvent>

namespace orvel {

PageScrollArea::PageScrollArea(QWidget *page, QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(page->objectName() + QStringLiteral("_scroll_area"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setSizePolicy(page->sizePolicy());
    setWidget(page);
    // The tab's own background shows through, as it did behind the page alone.
    viewport()->setAutoFillBackground(false);
    page->setAutoFillBackground(false);
}

PageScrollArea::~PageScrollArea() = default;

QSize PageScrollArea::sizeHint() const
{
    return widget()->sizeHint();
}

QSize PageScrollArea::minimumSizeHint() const
{
    return widget()->minimumSizeHint();
}

bool PageScrollArea::hasHeightForWidth() const
{
    return widget()->hasHeightForWidth();
}

int PageScrollArea::heightForWidth(int width) const
{
    return widget()->heightForWidth(width);
}

bool PageScrollArea::event(QEvent *event)
{
    // The page's hints changed: the layouts around the area ask it again.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::event(event);
}

} // namespace orvel

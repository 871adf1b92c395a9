#ifndef ORVEL_PAGESCROLLAREA_H
#define ORVEL_PAGESCROLLAREA_H

#include <QScrollArea>

namespace orvel {

// Holds a page of the main window's tabs, so that on a screen too small for
// the page's minimum size the page scrolls inside the window instead of its
// labels being cut. It is drawn as the page alone: no frame and no
// background of its own, and it asks its layout for what the page asks for,
// so that where the page fits, the window looks and sizes as without it.
class PageScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    // Takes `page` as its widget; goes with `parent`.
    PageScrollArea(QWidget *page, QWidget *parent);
    ~PageScrollArea() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
};

} // namespace orvel

#endif // ORVEL_PAGESCROLLAREA_H

#include "ValueLabel.h"

#include <QPainter>
#include <QStyle>

namespace orvel {

namespace {

// In characters of the label's font. The widest ordinary value, a serial port
// with its rate and pin, takes about 36.
const int WIDEST_VALUE = 40;
// A longer value is elided to the room it gets, down to this: it never makes
// the window wider than its other values do.
const int NARROWEST_LONG_VALUE = 8;

} // namespace

ValueLabel::ValueLabel(QWidget *parent)
    : QLabel(parent)
{
}

ValueLabel::~ValueLabel() = default;

int ValueLabel::widestValue() const
{
    return fontMetrics().averageCharWidth() * WIDEST_VALUE;
}

QSize ValueLabel::sizeHint() const
{
    QSize size = QLabel::sizeHint();
    size.setWidth(qMin(size.width(), widestValue()));
    return size;
}

QSize ValueLabel::minimumSizeHint() const
{
    QSize size = QLabel::minimumSizeHint();
    if (size.width() > widestValue())
        size.setWidth(fontMetrics().averageCharWidth() * NARROWEST_LONG_VALUE);
    return size;
}

// Where the label draws its text: the contents less the margin and, on the
// side the text is aligned to, the indent the label keeps from its frame.
QRect ValueLabel::textArea() const
{
    QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    int indent = this->indent();
    if (indent < 0 && frameWidth() > 0)
        indent = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin();
    if (indent > 0) {
        const Qt::Alignment aligned = QStyle::visualAlignment(layoutDirection(), alignment());
        if (aligned & Qt::AlignLeft)
            area.setLeft(area.left() + indent);
        if (aligned & Qt::AlignRight)
            area.setRight(area.right() - indent);
    }
    return area;
}

void ValueLabel::paintEvent(QPaintEvent *event)
{
    const QRect area = textArea();
    // A wrapping label breaks a long value into lines of its own width.
    if (wordWrap() || fontMetrics().horizontalAdvance(text()) <= area.width()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                          isEnabled(), shown, foregroundRole());
}

} // namespace orvel

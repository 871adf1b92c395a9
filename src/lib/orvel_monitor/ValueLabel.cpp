#include "ValueLabel.h"

#include "BoundedText.h"

#include <QEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>

namespace orvel {

namespace {

// The room that the screen the widget's window is on leaves for windows.
QSize availableScreenSize(const QWidget *widget)
{
    const QScreen *screen = widget->screen();
    return screen ? screen->availableGeometry().size() : QSize();
}

} // namespace

ValueLabel::ValueLabel(QWidget *parent)
    : QLabel(parent)
{
}

ValueLabel::~ValueLabel() = default;

void ValueLabel::setTextKeepingEnd(const QString &text, int count)
{
    m_kept_end = count;
    setText(text);
}

QSize ValueLabel::sizeHint() const
{
    return fitsScreen() ? QLabel::sizeHint() : emptyLineHint();
}

QSize ValueLabel::minimumSizeHint() const
{
    return fitsScreen() ? QLabel::minimumSizeHint() : emptyLineHint();
}

int ValueLabel::heightForWidth(int width) const
{
    return fitsScreen() ? QLabel::heightForWidth(width) : emptyLineHint().height();
}

bool ValueLabel::fitsScreen() const
{
    const QSize screen = availableScreenSize(this);
    const QString text = this->text();
    if (screen != m_judged_screen || text != m_judged_text) {
        m_judged_text = text;
        m_judged_screen = screen;
        m_fits_screen = judgeFit(screen);
    }
    return m_fits_screen;
}

// Whether the text as the toolkit lays it out fits on `screen`; measured
// only where no character is narrower than a pixel would still let it fit.
bool ValueLabel::judgeFit(const QSize &screen) const
{
    if (!screen.isValid())
        return true;
    const QString text = this->text();
    const int max_lines = screen.height() / fontMetrics().lineSpacing() + 1;
    if (wordWrap()) {
        if (qint64(text.size()) > qint64(screen.width()) * max_lines)
            return false;
        return QLabel::minimumSizeHint().width() <= screen.width()
               && QLabel::heightForWidth(screen.width()) <= screen.height();
    }
    int lines = 1;
    int line_length = 0;
    for (const QChar c : text) {
        if (isLineBreak(c)) {
            if (++lines > max_lines)
                return false;
            line_length = 0;
        } else if (++line_length > screen.width()) {
            return false;
        }
    }
    const QSize natural = QLabel::sizeHint();
    return natural.width() <= screen.width() && natural.height() <= screen.height();
}

// Whether the label shows its text whole where it stands.
bool ValueLabel::fitsHere() const
{
    if (!fitsScreen())
        return false;
    const QSize need = QLabel::minimumSizeHint();
    if (width() < need.width())
        return false;
    return height() >= (wordWrap() ? QLabel::heightForWidth(width()) : need.height());
}

// As the toolkit sizes a label of one line whose text takes no width: its
// frame, margins and indent around the height of a line.
QSize ValueLabel::emptyLineHint() const
{
    const QFontMetrics metrics = fontMetrics();
    int indent = this->indent();
    if (indent < 0 && frameWidth() > 0)
        indent = metrics.horizontalAdvance(QLatin1Char('x')) - 2 * margin();
    int extra_width = 2 * margin();
    int extra_height = 2 * margin();
    if (indent > 0) {
        const Qt::Alignment aligned = QStyle::visualAlignment(layoutDirection(), alignment());
        if (aligned & (Qt::AlignLeft | Qt::AlignRight))
            extra_width += indent;
        if (aligned & (Qt::AlignTop | Qt::AlignBottom))
            extra_height += indent;
    }
    const QMargins margins = contentsMargins();
    return QSize(extra_width + margins.left() + margins.right(),
                 metrics.height() + extra_height + margins.top() + margins.bottom());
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
    if (fitsHere()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = textArea();
    const QString shown = fittedText(text(), m_kept_end, font(), area.size(), wordWrap());
    style()->drawItemText(&painter, area, int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                          isEnabled(), shown, foregroundRole());
}

void ValueLabel::changeEvent(QEvent *event)
{
    // What fits depends on the font.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_judged_screen = QSize();
    QLabel::changeEvent(event);
}

} // namespace orvel

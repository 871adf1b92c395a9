#include "ValueLabel.h"

#include "BoundedText.h"
#include "PlainToolTip.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>

#include <limits>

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

void ValueLabel::setShortenable(const QString &sample)
{
    m_sample = sample;
    updateGeometry();
}

bool ValueLabel::isShortenable() const
{
    return !m_sample.isEmpty();
}

void ValueLabel::setItemSeparator(const QString &separator)
{
    m_separator = separator;
    m_items_text.clear();
    m_item_widths.clear();
    updateGeometry();
}

void ValueLabel::setTextKeepingEnd(const QString &text, int count)
{
    m_kept_end = count;
    setText(text);
}

int ValueLabel::wholeWidth() const
{
    if (!fitsScreen())
        return minimumSizeHint().width();
    const int whole = QLabel::minimumSizeHint().width();
    return wrapsItems() ? qMax(whole, emptyLineHint().width() + widestItem()) : whole;
}

// The text whole: a page laid out at its size hint shows every value whole.
QSize ValueLabel::sizeHint() const
{
    if (!fitsScreen())
        return isShortenable() ? minimumSizeHint() : emptyLineHint();
    const QSize natural = QLabel::sizeHint();
    // The toolkit's would be as wide as some lines of the list, not as its widest item.
    return wrapsItems() ? QSize(wholeWidth(), natural.height()) : natural;
}

QSize ValueLabel::minimumSizeHint() const
{
    const QSize empty_line = emptyLineHint();
    if (!fitsScreen())
        return isShortenable() ? QSize(empty_line.width() + shortenedWidth(), empty_line.height()) : empty_line;
    QSize hint = QLabel::minimumSizeHint();
    // Never narrower than an item: lines break between items only.
    if (wrapsItems())
        hint.setWidth(qMax(hint.width(), empty_line.width() + widestItem()));
    if (isShortenable())
        hint.setWidth(qMin(hint.width(), empty_line.width() + shortenedWidth()));
    return hint;
}

int ValueLabel::heightForWidth(int width) const
{
    if (!fitsScreen())
        return emptyLineHint().height();
    return wrapsItems() ? itemLinesHeight(width) : QLabel::heightForWidth(width);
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

// Whether the text as the label lays it out fits on `screen`; measured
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
        if (wrapsItems())
            return itemLinesHeight(screen.width()) <= screen.height();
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
    if (width() < wholeWidth())
        return false;
    return height() >= (wordWrap() ? heightForWidth(width()) : QLabel::minimumSizeHint().height());
}

bool ValueLabel::wrapsItems() const
{
    return wordWrap() && !m_separator.isEmpty() && !text().isEmpty();
}

const QVector<qreal> &ValueLabel::itemWidths() const
{
    const QString text = this->text();
    if (text != m_items_text || m_item_widths.isEmpty()) {
        m_items_text = text;
        m_item_widths = orvel::itemWidths(text, m_separator, QFontMetricsF(font()));
    }
    return m_item_widths;
}

// The width of the widest item with the mark that ends its line.
int ValueLabel::widestItem() const
{
    const QVector<qreal> &widths = itemWidths();
    const qreal mark = QFontMetricsF(font()).horizontalAdvance(separatorMark(m_separator));
    qreal widest = 0;
    for (int i = 0; i < widths.size(); ++i)
        widest = qMax(widest, widths.at(i) + (i + 1 < widths.size() ? mark : 0));
    return qRound(widest);
}

// The height of the items in lines of the label's `width`, as the toolkit
// sizes a label of that many lines.
int ValueLabel::itemLinesHeight(int width) const
{
    const QFontMetricsF metrics(font());
    const int text_width = width - emptyLineHint().width();
    const int lines = int(itemLineStarts(itemWidths(), metrics.horizontalAdvance(m_separator),
                                         metrics.horizontalAdvance(separatorMark(m_separator)), text_width,
                                         std::numeric_limits<int>::max() - 1)
                              .size());
    return emptyLineHint().height() + (qMax(1, lines) - 1) * fontMetrics().lineSpacing();
}

// Whether the toolkit's own wrapping breaks the text between items only, as
// this label would: then the label draws it as any label does.
bool ValueLabel::breaksAsItems() const
{
    const QString text = this->text();
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const int width = textArea().width();
    bool between_items = true;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        const int start = line.textStart();
        if (start > 0 && !QStringView(text).left(start).endsWith(m_separator))
            between_items = false;
    }
    layout.endLayout();
    return between_items;
}

// The width of the sample and the end kept whole.
int ValueLabel::shortenedWidth() const
{
    return fontMetrics().horizontalAdvance(m_sample + rightWhole(text(), m_kept_end));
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

bool ValueLabel::event(QEvent *event)
{
    // A value shown shortened shows whole in the tool tip, as far as the screen has room.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const auto *help = static_cast<QHelpEvent *>(event);
        if (!text().isEmpty() && !fitsHere()) {
            QToolTip::showText(help->globalPos(), plainToolTip(text(), this), this, rect());
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QLabel::event(event);
}

void ValueLabel::paintEvent(QPaintEvent *event)
{
    if (fitsHere() && (!wrapsItems() || breaksAsItems())) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = textArea();
    const QString shown = fittedText(text(), m_kept_end, font(), area.size(),
                                     wordWrap() ? QStringView(m_separator) : QStringView());
    style()->drawItemText(&painter, area, int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                          isEnabled(), shown, foregroundRole());
}

void ValueLabel::changeEvent(QEvent *event)
{
    // What fits depends on the font.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_judged_screen = QSize();
        m_items_text.clear();
        m_item_widths.clear();
    }
    QLabel::changeEvent(event);
}

} // namespace orvel

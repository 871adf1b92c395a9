#include "BoundedText.h"

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QStringList>

namespace orvel {

namespace {

const QChar ELLIPSIS(0x2026);
// The first characters of a port's name that show beside its rate and pin;
// where even these do not fit, the rate and pin give way to the name's start.
const int SHOWN_START = 5;

int leftWholeCount(QStringView text, int count)
{
    if (count < text.size() && count > 0 && text.at(count - 1).isHighSurrogate())
        --count;
    return qBound(0, count, int(text.size()));
}

// A line of no more characters than a line `width` pixels wide can show of
// it: no character is narrower than a pixel. What is left out lies in the
// middle, where eliding the line cuts it anyway.
QString withinWidth(QStringView line, int width)
{
    if (line.size() <= 2 * qsizetype(width))
        return line.toString();
    return line.left(leftWholeCount(line, width)).toString() + rightWhole(line, width);
}

// How many of the first (or, with `from_end`, the last) characters of `text` fit `width`.
int fittingCount(const QString &text, const QFontMetrics &metrics, int width, bool from_end)
{
    int fits = 0;
    int over = int(text.size()) + 1;
    while (over - fits > 1) {
        const int count = (fits + over) / 2;
        const QString part = from_end ? text.right(count) : text.left(count);
        if (metrics.horizontalAdvance(part) <= width)
            fits = count;
        else
            over = count;
    }
    return fits;
}

// `text` without its middle, `mark` in its place, within `width`.
QString middleElided(const QString &text, const QString &mark, const QFontMetrics &metrics, int width)
{
    const int room = width - metrics.horizontalAdvance(mark);
    if (room < 0)
        return QString();
    const QString head = leftWhole(text, fittingCount(text, metrics, (room + 1) / 2, false));
    int tail_count = fittingCount(text, metrics, room - metrics.horizontalAdvance(head), true);
    QString shown = head + mark + rightWhole(text, tail_count);
    // Parts measured apart can come out a pixel wider together.
    while (tail_count > 0 && metrics.horizontalAdvance(shown) > width)
        shown = head + mark + rightWhole(text, --tail_count);
    return shown;
}

// The start of `text` that fits `width` with `mark` after it.
QString startKept(const QString &text, const QString &mark, const QFontMetrics &metrics, int width)
{
    const int room = width - metrics.horizontalAdvance(mark);
    if (room < 0)
        return QString();
    return leftWhole(text, fittingCount(text, metrics, room, false)) + mark;
}

// `line` within `width`, its middle left out for `mark`. Its last `kept_end`
// characters stay whole where its first characters and the mark fit beside
// them, the first characters before the middle where the room is narrow;
// otherwise its start stays, and the end goes.
QString elidedLine(const QString &line, int kept_end, const QFontMetrics &metrics, int width, const QString &mark)
{
    if (metrics.horizontalAdvance(line) <= width)
        return line;
    const QString tail = rightWhole(line, qMin(kept_end, int(line.size())));
    const QString head = line.left(line.size() - tail.size());
    if (tail.isEmpty() || head.isEmpty())
        return middleElided(line, mark, metrics, width);
    const int room = width - metrics.horizontalAdvance(tail);
    const int start = metrics.horizontalAdvance(leftWhole(head, SHOWN_START));
    const int mark_width = metrics.horizontalAdvance(mark);
    if (room >= 2 * start + mark_width)
        return middleElided(head, mark, metrics, room) + tail;
    if (room >= start + mark_width)
        return startKept(head, mark, metrics, room) + tail;
    return startKept(line, mark, metrics, width);
}

// The first lines of `text` that fit, each elided to `width`; where more
// lines follow, the last of the text joins the last of those after `mark`.
QStringList fittedLines(QStringView text, int kept_end, const QFontMetrics &metrics, int width, int max_lines,
                        const QString &mark)
{
    QStringList lines;
    int start = 0;
    while (start >= 0 && lines.size() < max_lines) {
        int end = start;
        while (end < text.size() && !isLineBreak(text.at(end)))
            ++end;
        lines << withinWidth(text.mid(start, end - start), width);
        start = end < text.size() ? end + 1 : -1;
    }
    if (start >= 0) {
        int last = int(text.size());
        while (last > start && !isLineBreak(text.at(last - 1)))
            --last;
        lines.last() += mark + withinWidth(text.mid(last), width);
    }
    for (int i = 0; i < lines.size(); ++i)
        lines[i] = elidedLine(lines.at(i), i == lines.size() - 1 ? kept_end : 0, metrics, width, mark);
    return lines;
}

// The items of `text` up to those that a box of `max_lines` lines of `width`
// can show, each shortened to what a line can show of it; `more` tells
// whether items were left unread.
QStringList shownItems(QStringView text, QStringView separator, int width, int max_lines, bool *more)
{
    // No line shows more characters than it is pixels wide.
    const qint64 most = qint64(max_lines) * width + 1;
    QStringList items;
    qint64 read = 0;
    int start = 0;
    *more = false;
    while (true) {
        if (read > most) {
            *more = true;
            return items;
        }
        const int found = separator.isEmpty() ? -1 : int(text.indexOf(separator, start));
        const int end = found < 0 ? int(text.size()) : found;
        const QStringView item = text.mid(start, end - start);
        items << withinWidth(item, width);
        if (found < 0)
            return items;
        read += qMin(qint64(item.size()), 2 * qint64(width)) + separator.size();
        start = end + int(separator.size());
    }
}

// `text`, a list of items joined by `separator`, in lines of `width` that
// break between items only; where items are left out, the last line shown
// ends in an ellipsis.
QStringList itemLines(QStringView text, QStringView separator, const QFont &font, int width, int max_lines)
{
    bool more = false;
    const QStringList items = shownItems(text, separator, width, max_lines, &more);
    const QFontMetrics metrics(font);
    const QFontMetricsF exact(font);
    const QString mark = separatorMark(separator);
    QVector<qreal> widths;
    widths.reserve(items.size());
    for (const QString &item : items)
        widths << exact.horizontalAdvance(item);
    const QVector<int> starts = itemLineStarts(widths, exact.horizontalAdvance(separator.toString()),
                                               exact.horizontalAdvance(mark), width, max_lines);

    const bool cut = starts.size() > max_lines || more;
    const int shown_lines = qMin(int(starts.size()), max_lines);
    QStringList lines;
    for (int k = 0; k < shown_lines; ++k) {
        const int end = k + 1 < starts.size() ? starts.at(k + 1) : int(items.size());
        QString line = items.mid(starts.at(k), end - starts.at(k)).join(separator);
        if (cut && k + 1 == shown_lines) {
            const QString more_follow = line + mark + ELLIPSIS;
            lines << (metrics.horizontalAdvance(more_follow) <= width
                          ? more_follow
                          : startKept(line, QString(ELLIPSIS), metrics, width));
        } else {
            lines << elidedLine(line + (end < items.size() ? mark : QString()), int(mark.size()), metrics, width,
                                ELLIPSIS);
        }
    }
    return lines;
}

} // namespace

QString leftWhole(const QString &text, int count)
{
    return text.left(leftWholeCount(text, count));
}

QString rightWhole(QStringView text, int count)
{
    count = qBound(0, count, int(text.size()));
    const int start = int(text.size()) - count;
    if (count > 0 && start > 0 && text.at(start).isLowSurrogate())
        --count;
    return text.right(count).toString();
}

QString fittedText(const QString &text, int kept_end, const QFont &font, const QSize &box, QStringView separator)
{
    const QFontMetrics metrics(font);
    const int width = qMax(1, box.width());
    const int max_lines = qMax(1, (box.height() + metrics.leading()) / metrics.lineSpacing());
    const QStringList lines = separator.isEmpty()
                                  ? fittedLines(text, kept_end, metrics, width, max_lines, QString(ELLIPSIS))
                                  : itemLines(text, separator, font, width, max_lines);
    return lines.join(QChar::LineFeed);
}

QString toolTipWithin(const QString &text, const QFont &font, const QSize &room)
{
    const QFontMetrics metrics(font);
    const int width = qMax(1, room.width());
    const int max_lines = qMax(1, (room.height() + metrics.leading()) / metrics.lineSpacing());
    const QString mark = QStringLiteral("...(%1 characters)...").arg(text.size());
    const QString shown = fittedLines(text, 0, metrics, width, max_lines, mark).join(QChar::LineFeed);
    // Unchanged but for the kind of its line breaks: the text as it came.
    return shown == QString(text).replace(QChar::LineSeparator, QChar::LineFeed) ? text : shown;
}

QVector<qreal> itemWidths(QStringView text, QStringView separator, const QFontMetricsF &metrics)
{
    QVector<qreal> widths;
    int start = 0;
    while (true) {
        const int found = separator.isEmpty() ? -1 : int(text.indexOf(separator, start));
        const int end = found < 0 ? int(text.size()) : found;
        widths << metrics.horizontalAdvance(text.mid(start, end - start).toString());
        if (found < 0)
            return widths;
        start = end + int(separator.size());
    }
}

QVector<int> itemLineStarts(const QVector<qreal> &widths, qreal separator_width, qreal mark_width, qreal width,
                            int max_lines)
{
    QVector<int> starts;
    qreal line = 0;
    for (int i = 0; i < widths.size(); ++i) {
        const qreal end = i + 1 < widths.size() ? mark_width : 0;
        if (!starts.isEmpty() && line + separator_width + widths.at(i) + end <= width) {
            line += separator_width + widths.at(i);
            continue;
        }
        starts << i;
        if (starts.size() > max_lines)
            break;
        line = widths.at(i);
    }
    return starts;
}

QString separatorMark(QStringView separator)
{
    return separator.trimmed().toString();
}

} // namespace orvel

#include "BoundedText.h"

#include <QFont>
#include <QFontMetrics>
#include <QStringList>
#include <QTextLayout>

namespace orvel {

namespace {

const QChar ELLIPSIS(0x2026);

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

// `line` elided in its middle to `width`, its last `kept_end` characters
// kept whole where they fit alone.
QString elidedLine(const QString &line, int kept_end, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(line) <= width)
        return line;
    const QString tail = rightWhole(line, qMin(kept_end, int(line.size())));
    const int tail_width = metrics.horizontalAdvance(tail);
    if (!tail.isEmpty() && tail_width < width)
        return metrics.elidedText(line.left(line.size() - tail.size()), Qt::ElideMiddle, width - tail_width) + tail;
    return metrics.elidedText(line, Qt::ElideMiddle, width);
}

// The first lines of `text` that fit, each elided to `width`; where more
// lines follow, the last of the text joins the last of those.
QStringList fittedLines(QStringView text, int kept_end, const QFontMetrics &metrics, int width, int max_lines)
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
        lines.last() += ELLIPSIS + withinWidth(text.mid(last), width);
    }
    for (int i = 0; i < lines.size(); ++i)
        lines[i] = elidedLine(lines.at(i), i == lines.size() - 1 ? kept_end : 0, metrics, width);
    return lines;
}

// `text` broken into lines of `width`, anywhere in a word too long for one;
// the last line that fits ends in an ellipsis where more follows.
QStringList wrappedLines(const QString &text, const QFont &font, int width, int max_lines)
{
    // No line holds more characters than it is pixels wide.
    const qint64 most = qint64(max_lines) * width + 1;
    QString shown = text.left(leftWholeCount(text, int(qMin(most, qint64(text.size())))));
    shown.replace(QChar::LineFeed, QChar::LineSeparator);

    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    int last_start = 0;
    bool more = shown.size() < text.size();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == max_lines) {
            more = true;
            break;
        }
        last_start = line.textStart();
        lines << shown.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();

    if (more && !lines.isEmpty()) {
        QString rest = shown.mid(last_start) + ELLIPSIS;
        rest.replace(QChar::LineSeparator, QLatin1Char(' '));
        lines.last() = QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
    }
    for (QString &line : lines) {
        line.remove(QChar::LineSeparator);
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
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

QString fittedText(const QString &text, int kept_end, const QFont &font, const QSize &box, bool wrap)
{
    const QFontMetrics metrics(font);
    const int width = qMax(1, box.width());
    const int max_lines = qMax(1, (box.height() + metrics.leading()) / metrics.lineSpacing());
    const QStringList lines = wrap ? wrappedLines(text, font, width, max_lines)
                                   : fittedLines(text, kept_end, metrics, width, max_lines);
    return lines.join(QChar::LineFeed);
}

} // namespace orvel

#ifndef ORVEL_BOUNDEDTEXT_H
#define ORVEL_BOUNDEDTEXT_H

#include <QSize>
#include <QString>
#include <QStringView>
#include <QVector>

QT_BEGIN_NAMESPACE
class QFont;
class QFontMetricsF;
QT_END_NAMESPACE

namespace orvel {

// Whether a label starts a new line at `c`.
inline bool isLineBreak(QChar c)
{
    return c == QChar::LineFeed || c == QChar::LineSeparator;
}

// The first `count` code units of `text`, one fewer where the last of them
// would be the first half of a character that takes two.
QString leftWhole(const QString &text, int count);
// The last `count` code units of `text`, one fewer where the first of them
// would be the second half of a character that takes two.
QString rightWhole(QStringView text, int count);

// How `text` is shown in a box of `box` pixels that it does not fit: no more
// lines than fit, each no wider than the box. Lines beyond the room are left
// out between the first ones and the last one, and a line too wide loses its
// middle. The text's last `kept_end` characters stay whole where the start
// of the line and an ellipsis fit beside them; where they do not, the line
// keeps its start and loses its end. With a `separator`, the text is a list
// of items joined by it, broken into lines between items only; an item too
// wide for a line has one of its own and loses its middle, and what does not
// fit is cut at the end. An ellipsis marks each cut. The text is read
// through once at most; what is measured and laid out depends on the box,
// not on the length of the text.
QString fittedText(const QString &text, int kept_end, const QFont &font, const QSize &box,
                   QStringView separator = QStringView());

// `text` shortened to what a tool tip can show within `room` in `font`: the
// middle of a line too wide and the lines beyond the room left out, each cut
// marked with the text's full length, "...(31000 characters)...".
QString toolTipWithin(const QString &text, const QFont &font, const QSize &room);

// The widths of the items of `text`, a list joined by `separator`: each item
// alone, without the separator.
QVector<qreal> itemWidths(QStringView text, QStringView separator, const QFontMetricsF &metrics);

// Where a list of items of `widths` breaks into lines of `width` pixels, only
// between items: the index of the first item of each line, at most
// `max_lines` + 1 of them (one more than fit says that more follow). Items
// are joined by a separator of `separator_width`, and a line that more items
// follow ends in the separator's mark (its comma) of `mark_width`. An item too
// wide for a line has a line of its own.
QVector<int> itemLineStarts(const QVector<qreal> &widths, qreal separator_width, qreal mark_width, qreal width,
                            int max_lines);

// What ends a line of items where the list goes on: the separator without its blanks.
QString separatorMark(QStringView separator);

} // namespace orvel

#endif // ORVEL_BOUNDEDTEXT_H

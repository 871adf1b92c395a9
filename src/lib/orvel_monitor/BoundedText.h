#ifndef ORVEL_BOUNDEDTEXT_H
#define ORVEL_BOUNDEDTEXT_H

#include <QSize>
#include <QString>
#include <QStringView>

QT_BEGIN_NAMESPACE
class QFont;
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
// middle, except for the text's last `kept_end` characters, which stay whole
// as long as they fit alone. With `wrap`, the text is broken into lines of
// the box's width, and what does not fit is cut at the end. An ellipsis marks
// each cut. The text is read through once at most; what is measured and laid
// out depends on the box, not on the length of the text.
QString fittedText(const QString &text, int kept_end, const QFont &font, const QSize &box, bool wrap);

} // namespace orvel

#endif // ORVEL_BOUNDEDTEXT_H

#include "BoundedText.h"

namespace orvel {

QString boundedText(const QString &text)
{
    QString shown = text;
    if (shown.size() > MAX_SHOWN_CHARACTERS)
        shown = leftWhole(shown, MAX_SHOWN_CHARACTERS - 1) + QChar(0x2026);
    // A label breaks its lines at these, and grows as tall as the text has lines.
    shown.replace(QChar::LineFeed, QLatin1Char(' '));
    shown.replace(QChar::LineSeparator, QLatin1Char(' '));
    return shown;
}

QString leftWhole(const QString &text, int count)
{
    if (count < text.size() && count > 0 && text.at(count - 1).isHighSurrogate())
        --count;
    return text.left(count);
}

} // namespace orvel

#include "BoundedText.h"

namespace orvel {

QString boundedText(const QString &text)
{
    QString shown = text;
    if (shown.size() > MAX_SHOWN_CHARACTERS) {
        int kept = MAX_SHOWN_CHARACTERS - 1;
        // Never half of a character that takes two code units.
        if (shown.at(kept - 1).isHighSurrogate())
            --kept;
        shown = shown.left(kept) + QChar(0x2026);
    }
    // A label breaks its lines at these, and grows as tall as the text has lines.
    shown.replace(QChar::LineFeed, QLatin1Char(' '));
    shown.replace(QChar::LineSeparator, QLatin1Char(' '));
    return shown;
}

} // namespace orvel

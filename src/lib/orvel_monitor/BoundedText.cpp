#include "BoundedText.h"

namespace orvel {

QString boundedText(const QString &text)
{
    if (text.size() <= MAX_SHOWN_CHARACTERS)
        return text;
    int kept = MAX_SHOWN_CHARACTERS - 1;
    // Never half of a character that takes two code units.
    if (text.at(kept - 1).isHighSurrogate())
        --kept;
    return text.left(kept) + QChar(0x2026);
}

} // namespace orvel

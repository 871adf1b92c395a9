#ifndef ORVEL_BOUNDEDTEXT_H
#define ORVEL_BOUNDEDTEXT_H

#include <QString>

namespace orvel {

// The views show at most this many characters of a text that the service
// chose, however long the text is.
constexpr int MAX_SHOWN_CHARACTERS = 256;

// `text` as the views show it: on one line, and a longer text cut and ended
// with an ellipsis, so that neither its length nor its lines cost anything to
// measure, lay out or paint.
QString boundedText(const QString &text);

// The first `count` code units of `text`, one fewer where the last of them
// would be the first half of a character that takes two.
QString leftWhole(const QString &text, int count);

} // namespace orvel

#endif // ORVEL_BOUNDEDTEXT_H

#ifndef LABELLOOK_H
#define LABELLOOK_H

#include <QtGlobal>

QT_BEGIN_NAMESPACE
class QLabel;
QT_END_NAMESPACE

// Gives `copy` the look of `original`: its font, frame, alignment,
// background, palette, state and size, so that the two draw alike what
// they show alike.
void dressAs(QLabel *copy, const QLabel *original);

#endif // LABELLOOK_H

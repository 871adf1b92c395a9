/*
 * Copies one label's font, frame, alignment, background, palette, enabled state and size onto
 * another, so both draw the same text alike.
 */
#include "LabelLook.h"

#include <QLabel>

void dressAs(QLabel *copy, const QLabel *original)
{
    copy->setFont(original->font());
    copy->setFrameShape(original->frameShape());
    copy->setFrameShadow(original->frameShadow());
    copy->setAlignment(original->alignment());
    copy->setAutoFillBackground(original->autoFillBackground());
    copy->setPalette(original->palette());
    copy->setEnabled(original->isEnabled());
    copy->resize(original->size());
}

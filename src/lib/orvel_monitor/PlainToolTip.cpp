#include "PlainToolTip.h"

#include "BoundedText.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QTextDocument>
#include <QToolTip>

namespace orvel {

QString plainToolTip(const QString &text, const QScreen *screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QFont font = QToolTip::font();
    QSize room = screen ? screen->availableGeometry().size() : QSize(640, 480);
    // The tip's own margins and its paragraph's, a few characters and lines at most.
    const QFontMetrics metrics(font);
    room -= QSize(4 * metrics.averageCharWidth(), 3 * metrics.lineSpacing());
    return Qt::convertFromPlainText(toolTipWithin(text, font, room));
}

} // namespace orvel

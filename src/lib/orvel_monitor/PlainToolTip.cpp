#include "PlainToolTip.h"

#include "BoundedText.h"

#include <QFontMetrics>
#include <QScreen>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

namespace orvel {

QString plainToolTip(const QString &text, const QWidget *widget)
{
    // Measured as the tip draws it: at the resolution of the widget's screen.
    const QFont font(QToolTip::font(), widget);
    const QScreen *screen = widget->screen();
    QSize room = screen ? screen->availableGeometry().size() : QSize(640, 480);
    // The tip's own margins and its paragraph's, a few characters and lines at most.
    const QFontMetrics metrics(font);
    room -= QSize(4 * metrics.averageCharWidth(), 3 * metrics.lineSpacing());
    const QString shown = toolTipWithin(text, font, room);
    // A tip that looks like markup is read as markup; any other, as plain
    // text, one line per line. Converted, the text would be wrapped to a
    // width of the tip's own.
    return Qt::mightBeRichText(shown) ? Qt::convertFromPlainText(shown) : shown;
}

} // namespace orvel

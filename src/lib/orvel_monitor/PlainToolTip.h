#ifndef ORVEL_PLAINTOOLTIP_H
#define ORVEL_PLAINTOOLTIP_H

#include <QString>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace orvel {

// A tool tip for `widget` that shows `text`, a service's or an operator's, as
// plain text: a tool tip that read markup would load any file an <img>
// names. The toolkit bounds a tool tip by nothing, so the text is shortened
// to the room of the screen the widget is on (see toolTipWithin).
QString plainToolTip(const QString &text, const QWidget *widget);

} // namespace orvel

#endif // ORVEL_PLAINTOOLTIP_H

/*
 * Creates a probe only when the requested name is orvelscreens, in any case; otherwise null.
 */
#include "ScreensProbePlugin.h"

#include "ScreensProbe.h"

namespace orvel {

QObject *ScreensProbePlugin::create(const QString &name, const QString &)
{
    if (name.compare(QLatin1String("orvelscreens"), Qt::CaseInsensitive) != 0)
        return nullptr;
    return new ScreensProbe;
}

} // namespace orvel

/*
 * Creates the probe for the generic-plugin key "orvelprobe" only.
 */
#include "PanelProbePlugin.h"

#include "PanelProbe.h"

QObject *PanelProbePlugin::create(const QString &name, const QString &)
{
    // Case-insensitive, so "OrvelProbe" matches too; the parameters are ignored.
    if (name.compare(QLatin1String("orvelprobe"), Qt::CaseInsensitive) != 0)
        return nullptr;
    return new PanelProbe;
}

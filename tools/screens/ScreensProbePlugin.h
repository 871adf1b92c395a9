/*
 * Declares a Qt generic plugin, described by probe.json, whose create makes the ScreensProbe that
 * runs inside the application loading it.
 */
#ifndef ORVEL_SCREENSPROBEPLUGIN_H
#define ORVEL_SCREENSPROBEPLUGIN_H

#include <QGenericPlugin>

namespace orvel {

class ScreensProbePlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "probe.json")

public:
    QObject *create(const QString &name, const QString &parameters) override;
};

} // namespace orvel

#endif // ORVEL_SCREENSPROBEPLUGIN_H

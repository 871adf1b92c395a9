/*
 * A Qt generic plugin whose metadata comes from probe.json; Qt loads it when
 * QT_QPA_GENERIC_PLUGINS names its key.
 */
#ifndef PANELPROBEPLUGIN_H
#define PANELPROBEPLUGIN_H

#include <QGenericPlugin>

class PanelProbePlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "probe.json")

public:
    QObject *create(const QString &name, const QString &parameters) override;
};

#endif // PANELPROBEPLUGIN_H

#ifndef ORVEL_SETTINGSWIDGET_H
#define ORVEL_SETTINGSWIDGET_H

#include <QVariantMap>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QUndoStack;
QT_END_NAMESPACE

namespace Ui {
class SettingsWidget;
}

namespace orvel {

class Controller;

// The "Settings" page: shows eight values of the service's configuration and
// turns every finished edit into an undoable command that sends the whole
// configuration, with that one value changed, through the controller. The
// editors follow only what the service reports back.
class SettingsWidget : public QWidget
{
    Q_OBJECT

public:
    SettingsWidget(orvel::Controller *controller, QWidget *parent);
    ~SettingsWidget() override;

private Q_SLOTS:
    void onConnected();
    void onDisconnected();
    void onConfigChanged(const QVariantMap &current, const QVariantMap &previous);
    void onServerListChanged();
    void onOffsetLimitChanged();
    void onCorrectionStepChanged();
    void onGnssPortNameChanged();
    void onGnssPortBaudRateChanged();
    void onDebugLogEnabledChanged();
    void onAdjtimexTuningEnabledChanged();
    void onDisableGPS();

private:
    void recordChange(const QString &key, const QVariant &value, const QString &text);

    orvel::Controller *const m_controller;
    Ui::SettingsWidget *const m_ui;
    QUndoStack *const m_changes_stack;
};

} // namespace orvel

#endif // ORVEL_SETTINGSWIDGET_H

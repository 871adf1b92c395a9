#ifndef ORVEL_SETTINGSWIDGET_H
#define ORVEL_SETTINGSWIDGET_H

#include <QHash>
#include <QVariantMap>
#include <QWidget>

#include <functional>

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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showChoice(QWidget *editor, const std::function<void()> &show);
    void recordChange(const QString &key, const QVariant &value, const QString &text);

    orvel::Controller *const m_controller;
    Ui::SettingsWidget *const m_ui;
    QUndoStack *const m_changes_stack;
    // What a check box or the baud-rate box was not shown while it had the focus.
    QHash<QObject *, std::function<void()>> m_unshown_choices;
};

} // namespace orvel

#endif // ORVEL_SETTINGSWIDGET_H

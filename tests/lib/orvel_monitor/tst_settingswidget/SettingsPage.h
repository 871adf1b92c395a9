#ifndef SETTINGSPAGE_H
#define SETTINGSPAGE_H

#include "Controller.h"
#include "ControllerRig.h"
#include "ServiceFixture.h"
#include "ServiceSim.h"
#include "SettingsWidget.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolBar>
#include <QUndoStack>

#include <memory>

namespace fixture {

// Every key the service knows, and one it does not.
QVariantMap serviceConfig();

QJsonObject jsonOf(const QVariantMap &map);
QJsonObject jsonOf(const QByteArray &body);

// Records every configuration the page was told about. Connected after the
// page, so when it has seen one, the page has too.
class ConfigWatch : public QObject
{
    Q_OBJECT

public:
    bool seen(const QString &tag) const;

public Q_SLOTS:
    void onConfigChanged(const QVariantMap &current, const QVariantMap &previous);

private:
    QList<QVariantMap> m_seen;
};

// The page, shown and active so that its editors can take the keyboard
// focus, on a controller that runs on a thread of its own, with a stand-in
// service.
class Page
{
public:
    Page();

    // Serves `config` marked with `tag` on `address` (from LoopbackBlock)
    // and waits until the page shows it.
    bool connectWith(const QString &address, const QVariantMap &config, const QString &tag);
    // Serves a changed configuration and waits until the page has been told.
    bool serve(const QVariantMap &config, const QString &tag);
    // The configuration the controller holds, as the service sent it, with one key changed.
    QJsonObject heldWith(const QString &key, const QVariant &value) const;
    QList<orvel::sim::HttpRequest> puts() const { return service.requests(orvel::sim::ServiceSim::ConfigPut); }

    // Hands the page a configuration as if the controller had reported it.
    void feed(const QVariantMap &config);

    template<typename T>
    T *child(const char *name) const
    {
        return view->findChild<T *>(QLatin1String(name));
    }

    QLineEdit *servers() const { return child<QLineEdit>("ntp_servers_lineedit"); }
    QLineEdit *portName() const { return child<QLineEdit>("gnss_port_name_lineedit"); }
    QComboBox *baudRate() const { return child<QComboBox>("gnss_port_baud_rate_combobox"); }
    QSpinBox *offsetLimit() const { return child<QSpinBox>("time_corrector_offset_limit_sec_spinbox"); }
    QSpinBox *correctionStep() const { return child<QSpinBox>("time_corrector_correction_step_ms_spinbox"); }
    QCheckBox *adjtimex() const { return child<QCheckBox>("time_corrector_adjtimex_tuning_enabled_checkbox"); }
    QCheckBox *disableGps() const { return child<QCheckBox>("disable_gps"); }
    QCheckBox *debugLogging() const { return child<QCheckBox>("debug_logging_checkbox"); }
    QToolBar *toolbar() const { return child<QToolBar>("toolbar"); }
    QUndoStack *history() const { return view->findChild<QUndoStack *>(); }
    QAction *undoAction() const { return toolbar()->actions().value(0); }
    QAction *redoAction() const { return toolbar()->actions().value(1); }

    // Every editor's content, in one line that a comparison can show.
    QString editors() const;

    // Torn down in reverse: the page, the controller's thread, the stand-in.
    orvel::sim::ServiceSim service;
    ControllerRig controllerRig;
    ConfigWatch watch;
    orvel::Controller *controller;
    std::unique_ptr<orvel::SettingsWidget> view;
};

bool takeFocus(QWidget *editor);

// What the operator does with an editor, the focus taken first.
enum Action {
    TypeAndReturn,
    PasteAndReturn,
    KeyDown,
    Space
};
bool operate(QWidget *editor, Action action, const QString &text = QString());

} // namespace fixture

Q_DECLARE_METATYPE(fixture::Action)

#endif // SETTINGSPAGE_H

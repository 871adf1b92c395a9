#include "SettingsWidget.h"
#include "ui_SettingsWidget.h"

#include "ChangeConfigCommand.h"
#include "ConfigData.h"
#include "Controller.h"
#include "NetAddressData.h"
#include "PlainToolTip.h"

#include <QAction>
#include <QIcon>
#include <QUndoStack>

#include <functional>
#include <utility>

namespace orvel {

namespace {

const QVariantMap no_config;

// Shows a value in an editor without it being taken for an edit. An editor
// that has the focus keeps what it shows: the operator may be working in it.
void showSilently(QWidget *editor, bool already_shown, const std::function<void()> &show)
{
    if (editor->hasFocus() || already_shown)
        return;
    editor->blockSignals(true);
    show();
    editor->blockSignals(false);
}

void setEditorValueSilently(QLineEdit *editor, const QString &value)
{
    showSilently(editor, editor->text() == value, [&] { editor->setText(value); });
}

void setEditorValueSilently(QSpinBox *editor, int value)
{
    showSilently(editor, editor->value() == value, [&] { editor->setValue(value); });
}

void setEditorValueSilently(QCheckBox *editor, bool checked)
{
    showSilently(editor, editor->isChecked() == checked, [&] { editor->setChecked(checked); });
}

// A rate that no item carries leaves the box as it is.
void setBaudRateSilently(QComboBox *rates, int rate)
{
    const int index = rates->findData(rate);
    showSilently(rates, index < 0 || rates->currentData().toInt() == rate, [&] { rates->setCurrentIndex(index); });
}

void addPortBaudRateValueToCombobox(QComboBox *combobox, int value)
{
    combobox->addItem(SettingsWidget::tr("%1 baud").arg(value), value);
}

// The undo and redo texts carry what the operator typed and what the service
// sent, whole; their tool tips show it as plain text, within the screen.
void showTextAsPlainToolTip(QAction *action, const QWidget *page)
{
    const auto show = [action, page] { action->setToolTip(plainToolTip(action->text(), page)); };
    QObject::connect(action, &QAction::changed, action, show);
    show();
}

// Valid addresses in their text form, each once, in the order typed; a
// missing or unreadable port becomes the NTP port.
QStringList normalisedServerList(const QString &text)
{
    QStringList servers;
    const QStringList parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts, Qt::CaseSensitive);
    for (const QString &part : parts) {
        NetAddressData address = NetAddressData::fromString(part.trimmed(), NetAddressData::NTP_DEFAULT_PORT);
        if (address.port() == 0)
            address.setPort(NetAddressData::NTP_DEFAULT_PORT);
        const QString server = address.toString();
        if (address.isValid() && !servers.contains(server))
            servers.append(server);
    }
    return servers;
}

int checkedDigit(const QCheckBox *box)
{
    return box->isChecked() ? 1 : 0;
}

} // namespace

SettingsWidget::SettingsWidget(Controller *controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_ui(new Ui::SettingsWidget)
    , m_changes_stack(new QUndoStack(this))
{
    m_ui->setupUi(this);

    for (int rate : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
        addPortBaudRateValueToCombobox(m_ui->gnss_port_baud_rate_combobox, rate);

    QAction *undo = m_changes_stack->createUndoAction(this, QString());
    undo->setIcon(QIcon(QStringLiteral(":/icons/undo.png")));
    showTextAsPlainToolTip(undo, this);
    m_ui->toolbar->addAction(undo);
    QAction *redo = m_changes_stack->createRedoAction(this, QString());
    redo->setIcon(QIcon(QStringLiteral(":/icons/redo.png")));
    showTextAsPlainToolTip(redo, this);
    m_ui->toolbar->addAction(redo);

    connect(m_controller, SIGNAL(connected()), this, SLOT(onConnected()));
    connect(m_controller, SIGNAL(disconnected()), this, SLOT(onDisconnected()));
    connect(m_controller, SIGNAL(configChanged(QVariantMap,QVariantMap)), this,
                                 SLOT(onConfigChanged(QVariantMap,QVariantMap)));

    onDisconnected();

    // Connected last, so that neither filling the box nor the first emptying is taken for an edit.
    connect(m_ui->ntp_servers_lineedit, SIGNAL(editingFinished()), this, SLOT(onServerListChanged()));
    connect(m_ui->time_corrector_offset_limit_sec_spinbox, SIGNAL(editingFinished()), this,
                                                                  SLOT(onOffsetLimitChanged()));
    connect(m_ui->time_corrector_correction_step_ms_spinbox, SIGNAL(editingFinished()), this,
                                                                    SLOT(onCorrectionStepChanged()));
    connect(m_ui->gnss_port_name_lineedit, SIGNAL(editingFinished()), this, SLOT(onGnssPortNameChanged()));
    connect(m_ui->gnss_port_baud_rate_combobox, SIGNAL(currentIndexChanged(int)), this,
                                                       SLOT(onGnssPortBaudRateChanged()));
    connect(m_ui->debug_logging_checkbox, &QAbstractButton::clicked, this, &SettingsWidget::onDebugLogEnabledChanged);
    connect(m_ui->time_corrector_adjtimex_tuning_enabled_checkbox, &QAbstractButton::clicked, this,
            &SettingsWidget::onAdjtimexTuningEnabledChanged);
    connect(m_ui->disable_gps, &QAbstractButton::clicked, this, &SettingsWidget::onDisableGPS);

    for (QWidget *choice : {static_cast<QWidget *>(m_ui->gnss_port_baud_rate_combobox),
                            static_cast<QWidget *>(m_ui->debug_logging_checkbox),
                            static_cast<QWidget *>(m_ui->time_corrector_adjtimex_tuning_enabled_checkbox),
                            static_cast<QWidget *>(m_ui->disable_gps)})
        choice->installEventFilter(this);
}

SettingsWidget::~SettingsWidget()
{
    delete m_ui;
}

void SettingsWidget::onConnected()
{
    setEnabled(true);
}

void SettingsWidget::onDisconnected()
{
    onConfigChanged(no_config, no_config);
    // A check box or the baud-rate box with the focus keeps what it shows,
    // also once disabling the page takes the focus from it.
    m_unshown_choices.clear();
    setEnabled(false);
    m_changes_stack->clear();
}

void SettingsWidget::onConfigChanged(const QVariantMap &current, const QVariantMap &)
{
    setEditorValueSilently(m_ui->ntp_servers_lineedit,
                           current.value(config::NTP_SERVERS).toStringList().join(QStringLiteral(", ")));
    setEditorValueSilently(m_ui->time_corrector_offset_limit_sec_spinbox,
                           current.value(config::OFFSET_LIMIT_MS).toInt() / 1000);
    setEditorValueSilently(m_ui->time_corrector_correction_step_ms_spinbox,
                           current.value(config::CORRECTION_STEP_MS).toInt());
    setEditorValueSilently(m_ui->gnss_port_name_lineedit, current.value(config::GNSS_SERIAL_PORT_NAME).toString());

    QComboBox *rates = m_ui->gnss_port_baud_rate_combobox;
    const int rate = current.value(config::GNSS_SERIAL_PORT_BAUD_RATE).toInt();
    showChoice(rates, [rates, rate] { setBaudRateSilently(rates, rate); });

    const std::pair<QCheckBox *, QString> boxes[] = {
        {m_ui->debug_logging_checkbox, config::DEBUG_LOGGING},
        {m_ui->time_corrector_adjtimex_tuning_enabled_checkbox, config::ADJTIMEX_TUNING},
        {m_ui->disable_gps, config::DISABLE_GPS}};
    for (const auto &box : boxes) {
        QCheckBox *editor = box.first;
        const bool checked = current.value(box.second).toBool();
        showChoice(editor, [editor, checked] { setEditorValueSilently(editor, checked); });
    }
}

// Leaving a line edit or a spin box is a finished edit: what it shows is sent.
// Leaving a check box or the baud-rate box finishes nothing, so a
// configuration that it did not show while it had the focus is shown as soon
// as it loses the focus.
void SettingsWidget::showChoice(QWidget *editor, const std::function<void()> &show)
{
    if (editor->hasFocus()) {
        m_unshown_choices.insert(editor, show);
    } else {
        m_unshown_choices.remove(editor);
        show();
    }
}

bool SettingsWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && !static_cast<QWidget *>(watched)->hasFocus()) {
        const std::function<void()> show = m_unshown_choices.take(watched);
        if (show)
            show();
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsWidget::onServerListChanged()
{
    const QStringList servers = normalisedServerList(m_ui->ntp_servers_lineedit->text());
    recordChange(config::NTP_SERVERS, servers, tr("Change servers to '%1'").arg(servers.join(QStringLiteral(", "))));
}

void SettingsWidget::onOffsetLimitChanged()
{
    const QSpinBox *limit = m_ui->time_corrector_offset_limit_sec_spinbox;
    recordChange(config::OFFSET_LIMIT_MS, int(limit->value() * 1000),
                 tr("Change the correction threshold maximum to '%1'").arg(limit->text()));
}

void SettingsWidget::onCorrectionStepChanged()
{
    const QSpinBox *step = m_ui->time_corrector_correction_step_ms_spinbox;
    recordChange(config::CORRECTION_STEP_MS, int(step->value()),
                 tr("Change correction step (max.) to '%1'").arg(step->text()));
}

void SettingsWidget::onGnssPortNameChanged()
{
    const QString name = m_ui->gnss_port_name_lineedit->text();
    recordChange(config::GNSS_SERIAL_PORT_NAME, name, tr("Change GPS port name to '%1'").arg(name));
}

void SettingsWidget::onGnssPortBaudRateChanged()
{
    const QComboBox *rates = m_ui->gnss_port_baud_rate_combobox;
    recordChange(config::GNSS_SERIAL_PORT_BAUD_RATE, rates->currentData(),
                 tr("Change GPS port baud rate to '%1'").arg(rates->currentText()));
}

void SettingsWidget::onDebugLogEnabledChanged()
{
    const QCheckBox *box = m_ui->debug_logging_checkbox;
    recordChange(config::DEBUG_LOGGING, box->isChecked(), tr("Change debug logging to '%1'").arg(checkedDigit(box)));
}

void SettingsWidget::onAdjtimexTuningEnabledChanged()
{
    const QCheckBox *box = m_ui->time_corrector_adjtimex_tuning_enabled_checkbox;
    recordChange(config::ADJTIMEX_TUNING, box->isChecked(),
                 tr("Change adjtimex tuning to '%1'").arg(checkedDigit(box)));
}

void SettingsWidget::onDisableGPS()
{
    const QCheckBox *box = m_ui->disable_gps;
    recordChange(config::DISABLE_GPS, box->isChecked(), tr("Change disable gps to '%1'").arg(checkedDigit(box)));
}

void SettingsWidget::recordChange(const QString &key, const QVariant &value, const QString &text)
{
    // Without a configuration from the service there is nothing to edit: a
    // command built on none would later send a key or two as its whole
    // configuration. The editors show the next configuration that arrives.
    QVariantMap changed = m_controller->config();
    if (changed.isEmpty())
        return;
    changed.insert(key, value);
    auto *command = new ChangeConfigCommand(m_controller, changed);
    if (command->originalConfig().isEmpty()) {
        delete command;
        return;
    }
    command->setText(text);
    m_changes_stack->push(command);
}

} // namespace orvel

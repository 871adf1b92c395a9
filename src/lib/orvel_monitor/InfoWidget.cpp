#include "InfoWidget.h"
#include "ui_InfoWidget.h"

#include "ConfigData.h"
#include "Controller.h"
#include "GnssWidget.h"

#include <QCursor>
#include <QDateTime>
#include <QLocale>
#include <QPalette>
#include <QTimeZone>

namespace orvel {

namespace {

// A span of milliseconds, days first where there are any.
QString timeToString(qint64 msecs)
{
    // Taken unsigned: the most negative count has no signed magnitude.
    const quint64 a = msecs < 0 ? 0 - quint64(msecs) : quint64(msecs);
    const quint64 days = a / 86400000;
    quint64 rest = a % 86400000;
    const quint64 hours = rest / 3600000;
    rest %= 3600000;
    const quint64 minutes = rest / 60000;
    rest %= 60000;
    const quint64 seconds = rest / 1000;
    const quint64 ms = rest % 1000;

    QString text = msecs < 0 ? QStringLiteral("-") : QString();
    if (days > 0) {
        text += days == 1 ? InfoWidget::tr("1 day ") : InfoWidget::tr("%1 days ").arg(days);
        text += QString::asprintf("%02llu:%02llu:%02llu.%03llu", hours, minutes, seconds, ms);
    } else if (hours > 0) {
        text += QString::asprintf("%02llu:%02llu:%02llu.%03llu", hours, minutes, seconds, ms);
    } else if (minutes > 0) {
        text += QString::asprintf("00:%02llu:%02llu.%03llu", minutes, seconds, ms);
    } else if (seconds > 0) {
        text += QString::asprintf("%02llu.%03llu", seconds, ms) + QLatin1Char(' ') + InfoWidget::tr("secs.");
    } else {
        text += QString::asprintf("%llu", ms) + QLatin1Char(' ') + InfoWidget::tr("ms.");
    }
    return text;
}

// QString::number ignores the locale, so the decimal point is always a full stop.
QString offsetSec2string(double seconds)
{
    if (qAbs(seconds) > 0.7)
        return QStringLiteral("%1 ").arg(QString::number(seconds, 'f', 1)) + InfoWidget::tr("secs.");
    return QStringLiteral("%1 ").arg(QString::number(seconds * 1000, 'f', 3)) + InfoWidget::tr("ms.");
}

QString dateTimeText(const QDateTime &utc)
{
    return QLocale::c().toString(utc, QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

// "UTC+03:00" for a valid UTC offset in seconds, a null text otherwise.
QString offsetName(qint32 offset_sec, const QDateTime &at)
{
    if (!QTimeZone(offset_sec).isValid())
        return QString();
    // The toolkit would append the seconds of an odd offset; the page shows minutes.
    return QTimeZone(offset_sec - offset_sec % 60).displayName(at, QTimeZone::OffsetName);
}

QPalette withWindow(QPalette palette, Qt::GlobalColor colour)
{
    palette.setBrush(QPalette::Window, QBrush(colour));
    return palette;
}

const qint64 required_precition = 1000;  // ms
const qint64 max_sync_age = 20000;       // ms

} // namespace

InfoWidget::InfoWidget(orvel::Controller *controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_ui(new Ui::InfoWidget)
{
    m_ui->setupUi(this);
    onDisconnected();

    // The first four signals are private to the controller: reachable by signature only.
    connect(m_controller, SIGNAL(connected()), this, SLOT(onConnected()));
    connect(m_controller, SIGNAL(disconnected()), this, SLOT(onDisconnected()));
    connect(m_controller, SIGNAL(stateChanged(orvel::StateData,orvel::StateData)),
            this, SLOT(onStateChanged(orvel::StateData,orvel::StateData)));
    connect(m_controller, SIGNAL(configChanged(QVariantMap,QVariantMap)),
            this, SLOT(onConfigChanged(QVariantMap,QVariantMap)));
    connect(m_controller, &Controller::satsReveived, this, &InfoWidget::onSatsReceived);
    connect(this, &InfoWidget::setNeedSats, m_controller, &Controller::setNeedSats);
    connect(m_ui->sats_button, SIGNAL(clicked()), this, SLOT(showGnssWidget()));
}

InfoWidget::~InfoWidget()
{
    delete m_ui;
}

void InfoWidget::onConnected()
{
    setEnabled(true);
}

void InfoWidget::onDisconnected()
{
    setEnabled(false);

    // Emptied, but left open: satellites come back with the next connection.
    if (m_gnss_widget) {
        m_gnss_widget->setSats(visible_satellite_list());
        m_gnss_widget->setSatsInfo(QMap<SatelliteSystem, QPair<int, int>>());
    }

    static const QPalette normal_palette = m_ui->version_value->palette();
    const QList<QLabel *> labels = findChildren<QLabel *>();
    for (QLabel *label : labels) {
        if (label->objectName().endsWith(QLatin1String("_value"))) {
            label->clear();
            label->setPalette(normal_palette);
        }
    }
}

void InfoWidget::onStateChanged(const orvel::StateData &current, const orvel::StateData &)
{
    m_ui->version_value->setText(current.version());
    m_ui->uptime_value->setText(timeToString(current.uptime()));
    m_ui->stratum_value->setText(QString::number(current.stratum()));

    const QDateTime t = QDateTime::fromMSecsSinceEpoch(current.systemTime(), Qt::UTC);
    m_ui->system_time_value->setText(dateTimeText(t));

    // Set once to what it ends as: clearing and disabling first, only to show
    // the same again, would repaint the group and the page beneath these
    // labels on every record.
    QString local_time;
    if (current.initValues().contains(QStringLiteral("timeISO8601_offset")))
        local_time = offsetName(current.localTimeOffset(), t);
    if (local_time.isNull())
        m_ui->local_time_value->clear();
    else
        m_ui->local_time_value->setText(local_time);
    m_ui->local_time_value->setEnabled(!local_time.isNull());
    m_ui->local_time_label->setEnabled(!local_time.isNull());

    const QPalette normal_palette = m_ui->version_value->palette();
    const QPalette ok_palette = withWindow(normal_palette, Qt::green);
    const QPalette error_palette = withWindow(normal_palette, Qt::red);
    const QPalette warning_palette = withWindow(normal_palette, Qt::yellow);

    const QVariantMap cfg = m_controller->config();
    // Unsigned, so that the most negative offset has a magnitude too.
    const qint64 last_offset = current.lastOffsetMs();
    const quint64 offset = last_offset < 0 ? 0 - quint64(last_offset) : quint64(last_offset);
    const qint64 limit = cfg.value(config::OFFSET_LIMIT_MS).toLongLong();
    const bool limit_active = cfg.contains(config::OFFSET_LIMIT_MS) && limit > 0;
    if (limit_active && offset > quint64(limit)) {
        m_ui->system_time_value->setPalette(error_palette);
        m_ui->last_offset_value->setPalette(error_palette);
        m_ui->offset_limit_value->setPalette(warning_palette);
    } else if (offset > quint64(required_precition)) {
        m_ui->system_time_value->setPalette(warning_palette);
        m_ui->last_offset_value->setPalette(warning_palette);
        m_ui->offset_limit_value->setPalette(normal_palette);
    } else {
        m_ui->system_time_value->setPalette(ok_palette);
        m_ui->last_offset_value->setPalette(normal_palette);
        m_ui->offset_limit_value->setPalette(normal_palette);
    }

    m_ui->sync_age_value->setText(timeToString(current.syncAge()));

    const bool is_standalone_state = current.stratum() == StateData::StandaloneStratum;
    const bool is_no_sources_in_config = cfg.value(config::GNSS_SERIAL_PORT_NAME).toString().isEmpty()
            && cfg.value(config::NTP_SERVERS).toStringList().isEmpty();
    if (is_standalone_state) {
        m_ui->source_time_value->clear();
        if (is_no_sources_in_config) {
            m_ui->sync_age_value->setText(QStringLiteral("---"));
            m_ui->sync_age_value->setPalette(ok_palette);
        } else {
            m_ui->sync_age_value->setPalette(error_palette);
        }
    } else {
        qint64 source_ms = 0;
        if (__builtin_sub_overflow(current.systemTime(), last_offset, &source_ms))
            m_ui->source_time_value->clear();  // no instant to show
        else
            m_ui->source_time_value->setText(dateTimeText(QDateTime::fromMSecsSinceEpoch(source_ms, Qt::UTC)));
        m_ui->sync_age_value->setPalette(current.syncAge() <= max_sync_age ? ok_palette : error_palette);
    }

    m_ui->correction_sum_value->setText(timeToString(current.correctionSum()));
    m_ui->last_offset_value->setText(offsetSec2string(current.lastOffsetSec()));
    m_ui->peak_offset_value->setText(offsetSec2string(current.peakOffsetSec()));
    m_ui->source_value->setText(current.currentSource());

    const auto showGnssState = [this](const QString &text, const QPalette &palette) {
        m_ui->gnss_state_value->setText(text);
        m_ui->gnss_state_value->setPalette(palette);
    };
    switch (current.gpsState()) {
    case StateData::GnssStateOk: showGnssState(tr("Serviceable"), ok_palette); break;
    case StateData::GnssStateErrorOpen: showGnssState(tr("COM-port open error"), error_palette); break;
    case StateData::GnssStateErrorNoData: showGnssState(tr("No data"), error_palette); break;
    case StateData::GnssStateErrorParsing: showGnssState(tr("Data analysis error"), error_palette); break;
    case StateData::GnssStateErrorInvalidData: showGnssState(tr("Incorrect data"), error_palette); break;
    case StateData::GnssStateErrorNoOnePPS: showGnssState(tr("No 1PPS"), error_palette); break;
    case StateData::GnssStateDisabled: showGnssState(tr("Disabled"), normal_palette); break;
    default: break;  // no such state: the label keeps what it showed
    }

    if (current.gpsState() == StateData::GnssStateOk) {
        m_ui->gnss_geo_coords_value->setText(QStringLiteral("%1, %2").arg(
                QString::number(current.gpsLatitude(), 'f', 5), QString::number(current.gpsLongitude(), 'f', 5)));
    } else {
        m_ui->gnss_geo_coords_value->clear();
    }

    switch (current.timeCorrectorState()) {
    case StateData::TimeKeeperOk:
        m_ui->time_corrector_state_value->setText(tr("Normal"));
        m_ui->time_corrector_state_value->setPalette(ok_palette);
        break;
    case StateData::TimeKeeperErrorNoPermission:
        m_ui->time_corrector_state_value->setText(tr("No permission"));
        m_ui->time_corrector_state_value->setPalette(error_palette);
        break;
    default:
        m_ui->time_corrector_state_value->setText(tr("Internal error"));
        m_ui->time_corrector_state_value->setPalette(error_palette);
        break;
    }

    const auto showPort = [&](QLabel *label, bool bound) {
        label->setText(bound ? tr("OK") : tr("FAIL"));
        label->setPalette(bound ? ok_palette : error_palette);
    };
    showPort(m_ui->ntp_resp_primary_value, current.isNtpPrimaryPortBound());
    showPort(m_ui->ntp_resp_secondary_value, current.isNtpAdditionalPortBound());
    showPort(m_ui->kestal_resp_value, current.isKestalPortBound());

    if (m_gnss_widget) {
        QMap<SatelliteSystem, QPair<int, int>> sats_used_total;
        sats_used_total.insert(satellite_gps,
                               qMakePair(current.gpsSatelliteCount(), current.gpsVisibleSatelliteCount()));
        sats_used_total.insert(satellite_glonass,
                               qMakePair(current.glonassSatelliteCount(), current.glonassVisibleSatelliteCount()));
        m_gnss_widget->setSatsInfo(sats_used_total);
    }
}

void InfoWidget::onConfigChanged(const QVariantMap &current, const QVariantMap &)
{
    const QString port = current.value(config::GNSS_SERIAL_PORT_NAME).toString();
    if (port.isEmpty()) {
        m_ui->gnss_port_value->clear();
    } else {
        QString pin;
        if (current.contains(config::GNSS_SERIAL_PORT_PPS_PINOUT))
            pin = QStringLiteral(";PPS=%3 pin").arg(current.value(config::GNSS_SERIAL_PORT_PPS_PINOUT).toInt());
        // Filled in one step: a port name holding "%2" stays as it is.
        m_ui->gnss_port_value->setText(tr("%1 (%2 baud%3)").arg(
                port, QString::number(current.value(config::GNSS_SERIAL_PORT_BAUD_RATE).toInt()), pin));
    }

    m_ui->server_list_value->setText(current.value(config::NTP_SERVERS).toStringList().join(QStringLiteral(", ")));
    m_ui->offset_limit_value->setText(tr("%1 sec.").arg(current.value(config::OFFSET_LIMIT_MS).toUInt() / 1000));
    m_ui->correction_step_value->setText(tr("%1 ms.").arg(current.value(config::CORRECTION_STEP_MS).toUInt()));
    m_ui->debug_log_value->setText(current.value(config::DEBUG_LOGGING).toBool() ? tr("enabled") : tr("disabled"));
    m_ui->adjtimex_tuning_value->setText(current.value(config::ADJTIMEX_TUNING).toBool() ? tr("enabled")
                                                                                          : tr("disabled"));
}

void InfoWidget::onSatsReceived(const orvel::visible_satellite_list &sats)
{
    if (m_gnss_widget)
        m_gnss_widget->setSats(sats);
}

void InfoWidget::showGnssWidget()
{
    if (!m_gnss_widget) {
        m_gnss_widget = new GnssWidget(this);
        connect(m_gnss_widget.data(), &GnssWidget::visibleChanged, this, &InfoWidget::setNeedSats);
    }
    m_gnss_widget->show();
    m_gnss_widget->move(QCursor::pos() + QPoint(2, 2));
    Q_EMIT setNeedSats(true);
}

} // namespace orvel

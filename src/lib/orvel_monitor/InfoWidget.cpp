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

// The backgrounds that judge a value, made from the one that judges nothing.
struct Palettes
{
    explicit Palettes(const QPalette &normal_palette)
        : normal(normal_palette)
        , ok(withWindow(normal_palette, Qt::green))
        , error(withWindow(normal_palette, Qt::red))
        , warning(withWindow(normal_palette, Qt::yellow))
    {
    }

    const QPalette normal;
    const QPalette ok;
    const QPalette error;
    const QPalette warning;
};

// The room a free text of the service asks for at least, where it is
// longer: that of an ordinary value. The widest address of a server with its
// port, or the name of a serial port on a USB adapter, beside which the
// port's rate and pin come.
const QString ADDRESS_ROOM = QStringLiteral("255.255.255.255:65535");
const QString PORT_NAME_ROOM = QStringLiteral("/dev/ttyUSB0");
const QString SERVER_SEPARATOR = QStringLiteral(", ");

const qint64 required_precition = 1000; // ms
const qint64 max_sync_age = 20000;      // ms

// Version, uptime, stratum, the peer's system time and its UTC offset.
void showCommon(Ui::InfoWidget &ui, const StateData &current, const QDateTime &t)
{
    ui.version_value->setText(current.version());
    ui.uptime_value->setText(timeToString(current.uptime()));
    ui.stratum_value->setText(QString::number(current.stratum()));
    ui.system_time_value->setText(dateTimeText(t));

    // Set once to what it ends as: clearing and disabling first, only to show
    // the same again, would repaint these labels on every record. For the
    // same reason labels are emptied with an empty text, which leaves an
    // empty label alone, where clear() would repaint it.
    QString local_time;
    if (current.initValues().contains(QStringLiteral("timeISO8601_offset")))
        local_time = offsetName(current.localTimeOffset(), t);
    ui.local_time_value->setText(local_time);
    ui.local_time_value->setEnabled(!local_time.isNull());
    ui.local_time_label->setEnabled(!local_time.isNull());
}

void showOffsetColours(Ui::InfoWidget &ui, qint64 last_offset, const QVariantMap &cfg, const Palettes &palettes)
{
    // Unsigned, so that the most negative offset has a magnitude too.
    const quint64 offset = last_offset < 0 ? 0 - quint64(last_offset) : quint64(last_offset);
    const qint64 limit = cfg.value(config::OFFSET_LIMIT_MS).toLongLong();
    const bool limit_active = cfg.contains(config::OFFSET_LIMIT_MS) && limit > 0;
    if (limit_active && offset > quint64(limit)) {
        ui.system_time_value->setPalette(palettes.error);
        ui.last_offset_value->setPalette(palettes.error);
        ui.offset_limit_value->setPalette(palettes.warning);
    } else if (offset > quint64(required_precition)) {
        ui.system_time_value->setPalette(palettes.warning);
        ui.last_offset_value->setPalette(palettes.warning);
        ui.offset_limit_value->setPalette(palettes.normal);
    } else {
        ui.system_time_value->setPalette(palettes.ok);
        ui.last_offset_value->setPalette(palettes.normal);
        ui.offset_limit_value->setPalette(palettes.normal);
    }
}

// The age of the last synchronisation, and the source's time where there is a source.
void showSyncAge(Ui::InfoWidget &ui, const StateData &current, const QVariantMap &cfg, const Palettes &palettes)
{
    ui.sync_age_value->setText(timeToString(current.syncAge()));

    const bool is_standalone_state = current.stratum() == StateData::StandaloneStratum;
    const bool is_no_sources_in_config = cfg.value(config::GNSS_SERIAL_PORT_NAME).toString().isEmpty()
                                         && cfg.value(config::NTP_SERVERS).toStringList().isEmpty();
    if (is_standalone_state) {
        ui.source_time_value->setText(QString());
        if (is_no_sources_in_config) {
            ui.sync_age_value->setText(QStringLiteral("---"));
            ui.sync_age_value->setPalette(palettes.ok);
        } else {
            ui.sync_age_value->setPalette(palettes.error);
        }
        return;
    }
    qint64 source_ms = 0;
    if (__builtin_sub_overflow(current.systemTime(), current.lastOffsetMs(), &source_ms))
        ui.source_time_value->setText(QString()); // no instant to show
    else
        ui.source_time_value->setText(dateTimeText(QDateTime::fromMSecsSinceEpoch(source_ms, Qt::UTC)));
    ui.sync_age_value->setPalette(current.syncAge() <= max_sync_age ? palettes.ok : palettes.error);
}

// The receiver's state, and its position while it is serviceable.
void showReceiver(Ui::InfoWidget &ui, const StateData &current, const Palettes &palettes)
{
    const auto showState = [&ui](const QString &text, const QPalette &palette) {
        ui.gnss_state_value->setText(text);
        ui.gnss_state_value->setPalette(palette);
    };
    switch (current.gpsState()) {
    case StateData::GnssStateOk: showState(InfoWidget::tr("Serviceable"), palettes.ok); break;
    case StateData::GnssStateErrorOpen: showState(InfoWidget::tr("COM-port open error"), palettes.error); break;
    case StateData::GnssStateErrorNoData: showState(InfoWidget::tr("No data"), palettes.error); break;
    case StateData::GnssStateErrorParsing: showState(InfoWidget::tr("Data analysis error"), palettes.error); break;
    case StateData::GnssStateErrorInvalidData: showState(InfoWidget::tr("Incorrect data"), palettes.error); break;
    case StateData::GnssStateErrorNoOnePPS: showState(InfoWidget::tr("No 1PPS"), palettes.error); break;
    case StateData::GnssStateDisabled: showState(InfoWidget::tr("Disabled"), palettes.normal); break;
    default: break; // no such state: the label keeps what it showed
    }

    if (current.gpsState() == StateData::GnssStateOk) {
        ui.gnss_geo_coords_value->setText(QStringLiteral("%1, %2").arg(
            QString::number(current.gpsLatitude(), 'f', 5), QString::number(current.gpsLongitude(), 'f', 5)));
    } else {
        ui.gnss_geo_coords_value->setText(QString());
    }
}

void showCorrector(Ui::InfoWidget &ui, int state, const Palettes &palettes)
{
    switch (state) {
    case StateData::TimeKeeperOk:
        ui.time_corrector_state_value->setText(InfoWidget::tr("Normal"));
        ui.time_corrector_state_value->setPalette(palettes.ok);
        break;
    case StateData::TimeKeeperErrorNoPermission:
        ui.time_corrector_state_value->setText(InfoWidget::tr("No permission"));
        ui.time_corrector_state_value->setPalette(palettes.error);
        break;
    default:
        ui.time_corrector_state_value->setText(InfoWidget::tr("Internal error"));
        ui.time_corrector_state_value->setPalette(palettes.error);
        break;
    }
}

void showPort(QLabel *label, bool bound, const Palettes &palettes)
{
    label->setText(bound ? InfoWidget::tr("OK") : InfoWidget::tr("FAIL"));
    label->setPalette(bound ? palettes.ok : palettes.error);
}

// Per system, the satellites used and the satellites visible.
QMap<SatelliteSystem, QPair<int, int>> satelliteCounts(const StateData &current)
{
    QMap<SatelliteSystem, QPair<int, int>> counts;
    counts.insert(satellite_gps, qMakePair(current.gpsSatelliteCount(), current.gpsVisibleSatelliteCount()));
    counts.insert(satellite_glonass,
                  qMakePair(current.glonassSatelliteCount(), current.glonassVisibleSatelliteCount()));
    return counts;
}

} // namespace

InfoWidget::InfoWidget(orvel::Controller *controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_ui(new Ui::InfoWidget)
{
    m_ui->setupUi(this);
    // Only the service's free texts give way where the window has less room
    // than they need; fixed captions, times, numbers and states show whole.
    m_ui->version_value->setShortenable(ADDRESS_ROOM);
    m_ui->source_value->setShortenable(ADDRESS_ROOM);
    m_ui->gnss_port_value->setShortenable(PORT_NAME_ROOM);
    m_ui->server_list_value->setShortenable(ADDRESS_ROOM);
    m_ui->server_list_value->setItemSeparator(SERVER_SEPARATOR);
    onDisconnected();

    // The first four signals are private to the controller: reachable by signature only.
    connect(m_controller, SIGNAL(connected()), this, SLOT(onConnected()));
    connect(m_controller, SIGNAL(disconnected()), this, SLOT(onDisconnected()));
    connect(m_controller, SIGNAL(stateChanged(orvel::StateData,orvel::StateData)), this,
                                 SLOT(onStateChanged(orvel::StateData,orvel::StateData)));
    connect(m_controller, SIGNAL(configChanged(QVariantMap,QVariantMap)), this,
                                 SLOT(onConfigChanged(QVariantMap,QVariantMap)));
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
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(current.systemTime(), Qt::UTC);
    showCommon(*m_ui, current, t);

    const Palettes palettes(m_ui->version_value->palette());
    const QVariantMap cfg = m_controller->config();
    showOffsetColours(*m_ui, current.lastOffsetMs(), cfg, palettes);
    showSyncAge(*m_ui, current, cfg, palettes);

    m_ui->correction_sum_value->setText(timeToString(current.correctionSum()));
    m_ui->last_offset_value->setText(offsetSec2string(current.lastOffsetSec()));
    m_ui->peak_offset_value->setText(offsetSec2string(current.peakOffsetSec()));
    m_ui->source_value->setText(current.currentSource());

    showReceiver(*m_ui, current, palettes);
    showCorrector(*m_ui, current.timeCorrectorState(), palettes);
    showPort(m_ui->ntp_resp_primary_value, current.isNtpPrimaryPortBound(), palettes);
    showPort(m_ui->ntp_resp_secondary_value, current.isNtpAdditionalPortBound(), palettes);
    showPort(m_ui->kestal_resp_value, current.isKestalPortBound(), palettes);

    if (m_gnss_widget)
        m_gnss_widget->setSatsInfo(satelliteCounts(current));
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
        const QString text = tr("%1 (%2 baud%3)")
                                 .arg(port, QString::number(current.value(config::GNSS_SERIAL_PORT_BAUD_RATE).toInt()),
                                      pin);
        // Where the port name comes first, a name too long to show loses
        // part of itself, not the rate and pin after it.
        m_ui->gnss_port_value->setTextKeepingEnd(text, text.startsWith(port) ? text.size() - port.size() : 0);
    }

    m_ui->server_list_value->setText(current.value(config::NTP_SERVERS).toStringList().join(SERVER_SEPARATOR));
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

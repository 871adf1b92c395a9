/*
 * Runs a ServiceSim that serves made-up but moving data. It starts from a fixed configuration and
 * a set of satellite tracks, then once a second moves the satellites and rebuilds the state from
 * the current configuration. Because the state is derived from that configuration, changing the
 * serial port or the server list through the sim changes the source, stratum and satellite counts
 * at the next tick. hold lets a caller fix the status or the satellites, and the timer leaves a
 * fixed part alone until hold is called again without it.
 */
#include "DemoService.h"

#include "ConfigData.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTimer>

#include <cmath>

namespace orvel {
namespace sim {

namespace {

double jitter(double amplitude)
{
    return (QRandomGenerator::global()->generateDouble() * 2.0 - 1.0) * amplitude;
}

} // namespace

QVariantMap DemoService::initialConfig()
{
    return {
        {config::OFFSET_LIMIT_MS, 120000},
        {config::CORRECTION_STEP_MS, 100},
        {config::NTP_SERVERS, QStringList{QStringLiteral("192.168.10.1:123"), QStringLiteral("192.168.10.2:123")}},
        {config::GNSS_SERIAL_PORT_NAME, QStringLiteral("/dev/ttyS0")},
        {config::GNSS_SERIAL_PORT_BAUD_RATE, 9600},
        {config::GNSS_SERIAL_PORT_PROTO, QStringLiteral("nmea")},
        {config::GNSS_SERIAL_PORT_STOPBITS, 1},
        {config::GNSS_SERIAL_PORT_PARITY, false},
        {config::GNSS_SERIAL_PORT_FLOWCONTROL, false},
        {config::GNSS_SERIAL_PORT_PPS_PINOUT, 1},
        {config::GNSS_SENDER_SERIAL_PORT_NAME, QString()},
        {config::GNSS_SENDER_SERIAL_PORT_BAUD_RATE, 9600},
        {config::DEBUG_LOGGING, false},
        {config::ADJTIMEX_TUNING, true},
        {config::DISABLE_GPS, false},
    };
}

DemoService::DemoService(QObject *parent)
    : QObject(parent)
    , m_sim(new ServiceSim(this))
    , m_boot_uptime_ms(3 * 24 * 3600 * 1000LL + 5 * 3600 * 1000LL)
{
    // Twelve fixed tracks: five GPS, four GLONASS and three SBAS.
    m_tracks = {
        {satellite_gps, 3, 127, 62, 41, 0.004, 0.008, 44},      {satellite_gps, 7, 127, 35, 128, -0.003, 0.006, 39},
        {satellite_gps, 12, 127, 18, 203, 0.002, -0.005, 33},   {satellite_gps, 19, 127, 77, 300, -0.002, 0.010, 47},
        {satellite_gps, 25, 127, 9, 349, 0.003, 0.004, 27},     {satellite_glonass, 2, -4, 48, 95, -0.004, 0.007, 41},
        {satellite_glonass, 9, 1, 23, 170, 0.003, 0.005, 36},   {satellite_glonass, 15, 6, 56, 262, 0.002, -0.006, 43},
        {satellite_glonass, 21, -2, 12, 15, -0.001, 0.004, 30}, {satellite_sbas, 120, 127, 28, 190, 0.0, 0.0, 38},
        {satellite_sbas, 124, 127, 31, 160, 0.0, 0.0, 37},      {satellite_sbas, 126, 127, 22, 205, 0.0, 0.0, 35},
    };
    // The configuration is set before the first tick, because updateState reads it to choose
    // between GNSS, servers and the local clock.
    m_sim->setConfig(initialConfig());
    m_clock.start();
    // One tick right away, so that satellites and state exist before the first request instead of
    // a second later.
    tick();

    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &DemoService::tick);
    timer->start(1000);
}

bool DemoService::listen(const QHostAddress &address, quint16 port)
{
    return m_sim->listen(address, port);
}

QString DemoService::errorString() const
{
    return m_sim->errorString();
}

void DemoService::hold(const HeldValues &values)
{
    if (values.config)
        m_sim->setConfig(*values.config);
    if (values.status)
        m_sim->setStatusMap(*values.status);
    if (values.satellites)
        m_sim->setSatelliteMaps(*values.satellites);
    // Each flag follows the latest call, so a hold without status lets the timer update the state
    // again. The configuration is never held; it is only replaced, and later ticks read it.
    m_status_held = values.status.has_value();
    m_satellites_held = values.satellites.has_value();
}

void DemoService::tick()
{
    if (!m_satellites_held)
        moveSatellites();
    if (!m_status_held)
        updateState();
}

void DemoService::moveSatellites()
{
    visible_satellite_list satellites;
    for (Track &track : m_tracks) {
        // Elevation is kept within 1 to 89 degrees and snr within 20 to 50, so a track stops at a
        // bound instead of setting. Azimuth wraps, e.g. 359.5 + 1.0 gives 0.5, and adding 360
        // keeps fmod's argument positive when the rate is negative.
        track.elevation = qBound(1.0, track.elevation + track.elevationRate, 89.0);
        track.azimuth = std::fmod(track.azimuth + track.azimuthRate + 360.0, 360.0);
        track.snr = qBound(20.0, track.snr + jitter(0.5), 50.0);
        // The % 360 catches an azimuth that rounds up; e.g. 359.6 rounds to 360 and is sent as 0.
        satellites.append(visible_satellite(track.system, track.number, track.slot,
                                            quint8(std::lround(track.elevation)),
                                            quint16(std::lround(track.azimuth)) % 360, quint8(std::lround(track.snr))));
    }
    m_sim->setSatellites(satellites);
}

void DemoService::updateState()
{
    const QVariantMap config = m_sim->config();
    // GNSS counts as present only when it is not disabled and a serial port is named. An empty
    // server list together with no GNSS leaves only the local clock.
    const bool gnss = !config.value(config::DISABLE_GPS).toBool()
                      && !config.value(config::GNSS_SERIAL_PORT_NAME).toString().isEmpty();
    const bool servers = !config.value(config::NTP_SERVERS).toList().isEmpty();

    StateData state;
    const qint64 uptime = m_boot_uptime_ms + m_clock.elapsed();
    state.setUptime(uptime);
    state.setSystemTime(QDateTime::currentMSecsSinceEpoch());
    state.setVersion(QStringLiteral("2.4.1"));
    state.setTimeKeeperState(StateData::TimeKeeperOk);
    state.setNtpPrimaryPortBound(true);
    state.setNtpAdditionalPortBound(true);
    state.setKestalPortBound(true);

    // Offset figures are set only while something synchronises the clock. The peak keeps the
    // offset of largest magnitude together with its sign, and the correction sum grows by each
    // offset's size in milliseconds, e.g. 0.0003 s adds 0.3 ms, and is truncated when stored.
    if (gnss || servers) {
        // A synchronised clock wanders by a fraction of a millisecond.
        const double offset = jitter(gnss ? 0.0004 : 0.003);
        m_peak_offset_sec = std::abs(offset) > std::abs(m_peak_offset_sec) ? offset : m_peak_offset_sec;
        m_correction_sum_ms += std::abs(offset) * 1000.0;
        // The last sync lies 200 to 899 ms before now, because bounded excludes its upper limit.
        state.setLastSyncUptime(uptime - QRandomGenerator::global()->bounded(200, 900));
        state.setLastOffsetSec(offset);
        state.setPeakOffsetSec(m_peak_offset_sec);
        state.setCorrectionSum(qint64(m_correction_sum_ms));
    }

    if (gnss) {
        int used[2] = {0, 0};
        int visible[2] = {0, 0};
        for (const Track &track : qAsConst(m_tracks)) {
            // Only systems up to GLONASS are counted, so SBAS tracks are skipped; the system value
            // indexes the two-element arrays.
            if (track.system > satellite_glonass)
                continue;
            ++visible[track.system];
            // A satellite counts as used at 15 degrees or higher with an snr of at least 32; e.g.
            // a track at 12 degrees is visible but not used.
            if (track.elevation >= 15.0 && track.snr >= 32.0)
                ++used[track.system];
        }
        state.setGpsState(StateData::GnssStateOk);
        state.setGpsSatelliteCount(used[satellite_gps]);
        state.setGpsVisibleSatelliteCount(visible[satellite_gps]);
        state.setGlonassSatelliteCount(used[satellite_glonass]);
        state.setGlonassVisibleSatelliteCount(visible[satellite_glonass]);
        state.setGpsLatitude(52.5163 + jitter(0.00002));
        state.setGpsLongitude(13.3777 + jitter(0.00002));
        state.setStratum(StateData::GpsStratum);
        state.setCurrentSource(QStringLiteral("gps"));
    } else {
        state.setGpsState(StateData::GnssStateDisabled);
        // Without GNSS, a server list gives stratum 2 and makes the first server the source.
        // first() is reached only when servers is true, so the list is not empty there.
        state.setStratum(servers ? 2 : int(StateData::StandaloneStratum));
        state.setCurrentSource(servers ? config.value(config::NTP_SERVERS).toList().first().toString()
                                       : QStringLiteral("local"));
    }
    m_sim->setState(state);
}

} // namespace sim
} // namespace orvel

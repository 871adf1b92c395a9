#ifndef ORVEL_SIM_DEMOSERVICE_H
#define ORVEL_SIM_DEMOSERVICE_H

#include "HeldValues.h"
#include "ServiceSim.h"

#include <QElapsedTimer>
#include <QObject>
#include <QVector>

namespace orvel {
namespace sim {

// A plausible running ORVEL Service for demonstrations: its state moves every
// second, its configuration holds every key, and a dozen satellites drift
// slowly across its sky.
class DemoService : public QObject
{
    Q_OBJECT

public:
    explicit DemoService(QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const;

    // Serves what `values` holds as it stands from then on; what it leaves
    // out keeps moving.
    void hold(const HeldValues &values);

    // The configuration the demonstration starts with: every key, believable values.
    static QVariantMap initialConfig();

private:
    struct Track
    {
        quint8 system;
        quint8 number;
        qint8 slot;
        double elevation;
        double azimuth;
        double elevationRate; // degrees per second
        double azimuthRate;
        double snr;
    };

    void tick();
    void moveSatellites();
    void updateState();

    ServiceSim *const m_sim;
    QVector<Track> m_tracks;
    QElapsedTimer m_clock;
    qint64 m_boot_uptime_ms;
    double m_correction_sum_ms = 0.0;
    double m_peak_offset_sec = 0.0;
    bool m_status_held = false;
    bool m_satellites_held = false;
};

} // namespace sim
} // namespace orvel

#endif // ORVEL_SIM_DEMOSERVICE_H

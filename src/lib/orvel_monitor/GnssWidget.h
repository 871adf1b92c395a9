#ifndef ORVEL_GNSSWIDGET_H
#define ORVEL_GNSSWIDGET_H

#include <QDialog>
#include <QImage>
#include <QMap>
#include <QPair>

#include "Satellite.h"

class QPainter;

namespace orvel {

// Sky plot of the satellites in the receiver's view: north up, zenith in the middle,
// symbol shape by system, colour by signal-to-noise ratio, plus a legend per system.
class GnssWidget : public QDialog
{
    Q_OBJECT

public:
    explicit GnssWidget(QWidget *parent);
    ~GnssWidget() override;

    void setSats(visible_satellite_list sats);
    // Per system: first = satellites used, second = satellites visible.
    void setSatsInfo(QMap<SatelliteSystem, QPair<int, int> > sats_used_total);

Q_SIGNALS:
    void visibleChanged(bool is_visible);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QImage m_background;
    visible_satellite_list m_sats;
    QMap<SatelliteSystem, QPair<int, int> > m_sats_used_total;
};

// A satellite's symbol, centred on `center` and `size` across: its shape tells the system, and
// it is filled with `color`. The sky plot and its legend both draw with it.
void drawSatIcon(QPainter *painter, SatelliteSystem system, QPoint center, int size, QColor color);

} // namespace orvel

#endif // ORVEL_GNSSWIDGET_H

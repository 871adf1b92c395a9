#include "GnssWidget.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPointF>

#include <cmath>
#include <utility>

namespace orvel {

inline QColor snr2color(int x)
{
    if (x <= 0)
        return QColor(112, 112, 112);
    switch (x / 10) {
    case 0: return QColor(223, 0, 0);
    case 1: return QColor(255, 160, 32);
    case 2: return QColor(224, 224, 0);
    case 3: return QColor(160, 240, 0);
    default: return QColor(0, 224, 0);
    }
}

void drawSatIcon(QPainter *painter, SatelliteSystem system, QPoint center, int size, const QColor &color)
{
    painter->setPen(Qt::black);
    painter->setBrush(QBrush(color));

    const int cx = center.x();
    const int cy = center.y();
    switch (system) {
    case satellite_gps: {
        const int d = int(size * 0.43);
        painter->drawEllipse(QRect(cx - d, cy - d, 2 * d, 2 * d));
        break;
    }
    case satellite_glonass: {
        const int h = int(size * 0.5);
        // Cosine and sine of 120 degrees, in single precision.
        const int dx = int(0.8660254f * h);
        const int dy = int(-0.5f * h);
        const QPoint points[] = {{cx, cy - h}, {cx + dx, cy - dy}, {cx - dx, cy - dy}};
        painter->drawPolygon(points, 3, Qt::OddEvenFill);
        break;
    }
    case satellite_sbas: {
        const int h = int(size * 0.5);
        const QPoint points[] = {{cx, cy - h}, {cx + h, cy}, {cx, cy + h}, {cx - h, cy}};
        painter->drawPolygon(points, 4, Qt::OddEvenFill);
        break;
    }
    default: {
        const int h = int(size * 0.5);
        const QPoint points[] = {{cx - h, cy - h}, {cx + h, cy - h}, {cx + h, cy + h}, {cx - h, cy + h}};
        painter->drawPolygon(points, 4, Qt::OddEvenFill);
        break;
    }
    }
}

namespace {

const double grad2rad = 0.017453292519943295;
const int line_spacing = 5;

bool isKnownSystem(int value)
{
    return value >= satellite_gps && value <= satellite_undef;
}

// A value outside the enumeration must not be held in the enumeration type; it is drawn
// like satellite_undef anyway.
SatelliteSystem toSystem(int value)
{
    return isKnownSystem(value) ? static_cast<SatelliteSystem>(value) : satellite_undef;
}

// The static part of the plot. The image painter keeps the default font on purpose; only
// the centring of the labels follows the widget's font.
QImage drawBackground(const QSize &size, const QPoint &sat_center, int ellipse_radius, int border, int symbol_size,
                      const QFontMetrics &fm)
{
    QImage background(size, QImage::Format_ARGB32);
    background.fill(Qt::white);
    QPainter painter(&background);

    for (const int grad : {30, 60, 90}) {
        const int radius = ellipse_radius * grad / 90;
        painter.setPen(grad == 90 ? Qt::black : Qt::gray);
        painter.drawEllipse(QRect(QPoint(sat_center.x() - radius, sat_center.y() - radius),
                                  QPoint(sat_center.x() + radius, sat_center.y() + radius)));
    }

    const QMap<int, QString> grad2str{
        {0, QStringLiteral("N")}, {90, QStringLiteral("E")}, {180, QStringLiteral("S")}, {270, QStringLiteral("W")}};
    painter.setPen(Qt::gray);
    const double text_radius = ellipse_radius + border * 0.55;
    for (int grad = 0; grad < 360; grad += 30) {
        const double rad = grad * grad2rad;
        const QPoint line_point(int(sat_center.x() + ellipse_radius * std::sin(rad)),
                                int(sat_center.y() - ellipse_radius * std::cos(rad)));
        QPoint text_point(int(sat_center.x() + text_radius * std::sin(rad)),
                          int(sat_center.y() - text_radius * std::cos(rad)));
        const QString text = grad2str.value(grad, QString::number(grad));
        painter.drawLine(sat_center, line_point);
        text_point -= QPoint(fm.horizontalAdvance(text), -fm.height()) / 2;
        painter.drawText(text_point, text);
    }

    const int s = symbol_size;
    const int height = size.height();
    painter.setPen(Qt::black);
    int prev_y = 0;
    for (const int snr : {0, 10, 20, 30, 40, 99}) {
        // A band is coloured like the ratios just below its upper tick.
        painter.setBrush(QBrush(snr2color(snr - 1)));
        const int y = s * snr / 10;
        painter.drawRect(s, height - s - y, s, y - prev_y);
        painter.drawText(int(2.5 * s), height - s / 2 - y, QString::number(snr));
        prev_y = y;
    }
    painter.drawText(int(0.7 * s), int(height - prev_y - 1.5 * s), QStringLiteral("SNR"));

    return background;
}

} // namespace

GnssWidget::GnssWidget(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Satellite Info"));
    setMinimumSize(350, 300);
}

GnssWidget::~GnssWidget() = default;

void GnssWidget::setSats(visible_satellite_list sats)
{
    // Painted with the next paint rather than at once: where lists come
    // faster than they are painted, each one replaces the one before, and
    // the newest is drawn.
    m_sats = std::move(sats);
    update();
}

void GnssWidget::setSatsInfo(QMap<SatelliteSystem, QPair<int, int> > sats_used_total)
{
    if (sats_used_total == m_sats_used_total)
        return;
    m_sats_used_total = std::move(sats_used_total);
    repaint();
}

void GnssWidget::paintEvent(QPaintEvent *)
{
    // Shared by all views: where symbols overlap, the one on top changes from paint to paint.
    static bool reverse = false;

    QPainter painter(this);
    const QFontMetrics fm(font());
    const int border = int(fm.height() * 1.5);
    const QPoint sat_center = rect().center();
    const int ellipse_radius = qMin(width(), height()) / 2 - border;
    const int s = fm.height();

    if (m_background.size() != size())
        m_background = drawBackground(size(), sat_center, ellipse_radius, border, s, fm);
    painter.drawImage(0, 0, m_background);

    reverse = !reverse;

    // Keyed by the raw value, so that a system outside the enumeration keeps a line of its own.
    QMap<int, int> sats_system_count;
    const auto drawSat = [&](const visible_satellite &sat) {
        ++sats_system_count[sat.satellite_system];
        const double r = (90 - sat.height_mask_degrees) / 90.0;
        const double a = sat.azimuth_degrees * grad2rad;
        const QPoint position = (QPointF(sat_center)
                                 + QPointF(r * std::sin(a) * ellipse_radius, -r * std::cos(a) * ellipse_radius))
                                    .toPoint();
        drawSatIcon(&painter, toSystem(sat.satellite_system), position, s, snr2color(sat.signal_noise_ratio));
    };
    if (reverse) {
        for (auto it = m_sats.crbegin(); it != m_sats.crend(); ++it)
            drawSat(*it);
    } else {
        for (const visible_satellite &sat : qAsConst(m_sats))
            drawSat(sat);
    }

    painter.setPen(Qt::black);
    int line = line_spacing;
    for (auto it = sats_system_count.cbegin(); it != sats_system_count.cend(); ++it) {
        const SatelliteSystem system = toSystem(it.key());
        const int count = it.value();
        drawSatIcon(&painter, system, QPoint(s, line + s), s, Qt::white);

        // The used number means something only while the state record agrees with the list.
        QString used = QStringLiteral("?");
        const auto total = isKnownSystem(it.key()) ? m_sats_used_total.constFind(system) : m_sats_used_total.constEnd();
        if (total != m_sats_used_total.constEnd() && total->second == count)
            used = QString::number(total->first);

        const QString name = isKnownSystem(it.key()) ? satSystemName(system) : QString();
        painter.drawText(QPoint(int(1.8 * s), int(1.3 * s + line)),
                         QStringLiteral("%1 - %2/%3").arg(name, used, QString::number(count)));
        line += s + line_spacing;
    }
}

void GnssWidget::showEvent(QShowEvent *event)
{
    // Past QDialog's handler, which would centre the window on its parent: the creator
    // places it itself.
    QWidget::showEvent(event); // NOLINT(bugprone-parent-virtual-call)
    Q_EMIT visibleChanged(true);
}

void GnssWidget::hideEvent(QHideEvent *event)
{
    Q_EMIT visibleChanged(false);
    QWidget::hideEvent(event);
}

} // namespace orvel

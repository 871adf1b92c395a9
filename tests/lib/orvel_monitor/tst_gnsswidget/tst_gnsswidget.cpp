#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QSignalSpy>
#include <QtMath>
#include <QtTest>

#include <cmath>

#include "GnssWidget.h"
#include "PaintCounter.h"
#include "Waiting.h"

using orvel::GnssWidget;
using orvel::visible_satellite;
using orvel::visible_satellite_list;

typedef QMap<orvel::SatelliteSystem, QPair<int, int> > SatsInfo;
Q_DECLARE_METATYPE(SatsInfo)

namespace {

const QColor grey(112, 112, 112);
const QColor red(223, 0, 0);
const QColor orange(255, 160, 32);
const QColor yellow(224, 224, 0);
const QColor yellowGreen(160, 240, 0);
const QColor green(0, 224, 0);
const QColor white(Qt::white);
const QColor gray(Qt::gray);
const QColor black(Qt::black);

// Where the plot puts things for the view's present size and font.
struct Layout
{
    explicit Layout(const QWidget &view)
        : s(QFontMetrics(view.font()).height())
        , border(int(s * 1.5))
        , radius(qMin(view.width(), view.height()) / 2 - border)
        , centre((view.width() - 1) / 2, (view.height() - 1) / 2)
    {
    }

    QPointF polar(double distance, double azimuth) const
    {
        const double a = qDegreesToRadians(azimuth);
        return QPointF(centre.x() + distance * std::sin(a), centre.y() - distance * std::cos(a));
    }

    QPoint sky(double elevation, double azimuth) const
    {
        return polar((90 - elevation) / 90.0 * radius, azimuth).toPoint();
    }

    // Top-left of legend line `index`, counted from 0.
    int legendLine(int index) const { return 5 + index * (s + 5); }

    int s;
    int border;
    int radius;
    QPoint centre;
};

QImage render(GnssWidget &view)
{
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    view.render(&image);
    return image;
}

QColor colourAt(const QImage &image, const QPoint &point)
{
    return QColor(image.pixel(point));
}

bool regionHolds(const QImage &image, const QRect &region, const QColor &colour)
{
    const QRect clipped = region & image.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (colourAt(image, QPoint(x, y)) == colour)
                return true;
    return false;
}

bool regionIsOnly(const QImage &image, const QRect &region, const QColor &colour)
{
    const QRect clipped = region & image.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (colourAt(image, QPoint(x, y)) != colour)
                return false;
    return true;
}

QRect around(const QPoint &point, int half)
{
    return QRect(point - QPoint(half, half), point + QPoint(half, half));
}

// Bounding box of the pixels in `window` where the two images differ.
QRect changedRect(const QImage &a, const QImage &b, const QRect &window)
{
    QRect changed;
    const QRect clipped = window & a.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    return changed;
}

// `text` as a painter with `font` and `pen` draws it onto `base` at `origin`, the left end of
// the baseline, laid out at the resolution of `device`; `box` receives the text's box.
QImage withText(QImage base, const QPaintDevice &device, const QFont &font, const QColor &pen, const QPoint &origin,
                const QString &text, QRect *box)
{
    base.setDotsPerMeterX(qRound(device.logicalDpiX() / 0.0254));
    base.setDotsPerMeterY(qRound(device.logicalDpiY() / 0.0254));
    QPainter painter(&base);
    painter.setFont(font);
    painter.setPen(pen);
    painter.drawText(origin, text);
    *box = painter.fontMetrics().boundingRect(text).translated(origin).adjusted(-2, -2, 2, 2);
    return base;
}

// The pixels of the text's box in `image` equal those of the text drawn onto `background`.
bool showsText(const QImage &image, const QImage &background, const QPaintDevice &device, const QFont &font,
               const QColor &pen, const QPoint &origin, const QString &text)
{
    QRect box;
    const QImage expected = withText(background, device, font, pen, origin, text, &box);
    return image.copy(box) == expected.copy(box);
}

// Share of the text's own pixels, as drawn onto white, that `image` shows alike: for texts that
// other lines may cross.
double textMatch(const QImage &image, const QColor &pen, const QPoint &origin, const QString &text)
{
    QImage blank(image.size(), QImage::Format_ARGB32);
    blank.fill(Qt::white);
    QRect box;
    const QImage expected = withText(blank, blank, QFont(), pen, origin, text, &box);
    int inked = 0;
    int alike = 0;
    box &= image.rect();
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            if (expected.pixel(x, y) != blank.pixel(x, y)) {
                ++inked;
                alike += expected.pixel(x, y) == image.pixel(x, y);
            }
        }
    }
    return inked ? double(alike) / inked : 0;
}

visible_satellite sat(int system, int elevation, int azimuth, int snr)
{
    return visible_satellite(quint8(system), 1, 0, quint8(elevation), quint16(azimuth), quint8(snr));
}

visible_satellite_list atZenith(int system, int count)
{
    visible_satellite_list sats;
    while (sats.size() < count)
        sats << sat(system, 90, 0, 45);
    return sats;
}

} // namespace

class tst_GnssWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Must stay the first function: it relies on no paint having happened in this process.
    void overlappingSymbolsAlternate();
    void background_data();
    void background();
    void emptyListDrawsBackgroundOnly();
    void satellitePlacement_data();
    void satellitePlacement();
    void symbolShapes_data();
    void symbolShapes();
    void snrColours_data();
    void snrColours();
    void legend_data();
    void legend();
    void paintsTheNewestList_data();
    void paintsTheNewestList();
    void repaintsOnNewCounts();
    void visibleChangedFollowsShowAndHide();
};

void tst_GnssWidget::overlappingSymbolsAlternate()
{
    GnssWidget view(nullptr);
    view.resize(350, 300);
    view.setSats({sat(orvel::satellite_gps, 90, 0, 5), sat(orvel::satellite_gps, 90, 0, 45)});
    const QPoint centre = Layout(view).centre;

    // The first paint draws from the last satellite to the first, so the first one ends on top.
    QCOMPARE(colourAt(render(view), centre), red);
    QCOMPARE(colourAt(render(view), centre), green);
    QCOMPARE(colourAt(render(view), centre), red);
}

void tst_GnssWidget::background_data()
{
    QTest::addColumn<QSize>("size");

    QTest::newRow("minimum size") << QSize(350, 300);
    QTest::newRow("portrait") << QSize(400, 520);
    QTest::newRow("full hd") << QSize(1920, 1080);
}

void tst_GnssWidget::background()
{
    QFETCH(QSize, size);

    // Painted once at the minimum size first, so that every other row sees a rebuilt cache.
    GnssWidget view(nullptr);
    view.resize(350, 300);
    render(view);
    view.resize(size);
    const QImage image = render(view);
    const Layout layout(view);
    const int r = layout.radius;

    // Circles, looked for between the spokes, where nothing else may be met on the way out.
    const struct
    {
        int radius;
        QColor colour;
    } circles[] = {{r * 30 / 90, gray}, {r * 60 / 90, gray}, {r, black}};
    for (int azimuth = 15; azimuth < 360; azimuth += 90) {
        for (const auto &circle : circles) {
            QVERIFY2(regionHolds(image, around(layout.polar(circle.radius, azimuth).toPoint(), 2), circle.colour),
                     qPrintable(QStringLiteral("radius %1 at %2").arg(circle.radius).arg(azimuth)));
        }
        for (double distance = 8; distance <= r + 3; distance += 0.25) {
            const QColor colour = colourAt(image, layout.polar(distance, azimuth).toPoint());
            bool expected = colour == white;
            for (const auto &circle : circles)
                expected = expected || (qAbs(distance - circle.radius) <= 3 && colour == circle.colour);
            QVERIFY2(
                expected,
                qPrintable(QStringLiteral("%1 at distance %2 at %3").arg(colour.name()).arg(distance).arg(azimuth)));
        }
    }

    // Twelve gray spokes, nothing between them.
    for (int grad = 0; grad < 360; grad += 30) {
        QVERIFY2(regionHolds(image, around(layout.polar(r / 2.0, grad).toPoint(), 1), gray),
                 qPrintable(QString::number(grad)));
        QVERIFY(regionIsOnly(image, around(layout.polar(r / 2.0, grad + 15).toPoint(), 1), white));
    }

    // Direction labels in the default font, centred with the view's font metrics on a circle
    // just outside the horizon, where the horizon may touch them. In a small window the scale's
    // numbers may cover one.
    const QFontMetrics fm(view.font());
    const int s = layout.s;
    const int height = size.height();
    const QRect scale(QPoint(0, height - 12 * s), QPoint(int(2.5 * s) + fm.horizontalAdvance("99"), height));
    const QStringList labels{"N", "30", "60", "E", "120", "150", "S", "210", "240", "W", "300", "330"};
    for (int i = 0; i < labels.size(); ++i) {
        const QPointF anchor = layout.polar(r + layout.border * 0.55, i * 30);
        const QPoint origin = QPoint(int(anchor.x()), int(anchor.y()))
                              - QPoint(fm.horizontalAdvance(labels[i]), -fm.height()) / 2;
        if (scale.intersects(QRect(origin.x(), origin.y() - fm.ascent(), fm.horizontalAdvance(labels[i]), fm.height())))
            continue;
        const double match = textMatch(image, gray, origin, labels[i]);
        QVERIFY2(match > 0.9, qPrintable(QStringLiteral("%1: %2").arg(labels[i]).arg(match)));
    }

    // Signal-to-noise scale: black-edged bands stacked upwards from height - s.
    const struct
    {
        int tick;
        QColor colour;
    } bands[] = {{10, red}, {20, orange}, {30, yellow}, {40, yellowGreen}, {99, green}};
    int prev_y = 0;
    for (const auto &band : bands) {
        const int y = s * band.tick / 10;
        const int top = height - s - y;
        const int middle = top + (y - prev_y) / 2;
        QCOMPARE(colourAt(image, QPoint(s + s / 2, top)), black);
        QCOMPARE(colourAt(image, QPoint(s + s / 2, top + 1)), band.colour);
        QCOMPARE(colourAt(image, QPoint(s + s / 2, middle)), band.colour);
        QCOMPARE(colourAt(image, QPoint(s, middle)), black);
        prev_y = y;
    }
    const QPoint snrLabel(int(0.7 * s), int(height - prev_y - 1.5 * s));
    QVERIFY(textMatch(image, black, snrLabel, "SNR") > 0.9);
}

void tst_GnssWidget::emptyListDrawsBackgroundOnly()
{
    GnssWidget fresh(nullptr);
    fresh.resize(350, 300);
    const QImage background = render(fresh);
    QCOMPARE(render(fresh), background);

    // As after the link went offline: the list and the counts are emptied.
    GnssWidget view(nullptr);
    view.resize(350, 300);
    view.setSats({sat(orvel::satellite_gps, 45, 180, 30), sat(orvel::satellite_sbas, 90, 0, 20)});
    view.setSatsInfo({{orvel::satellite_gps, qMakePair(1, 1)}});
    const QImage withSats = render(view);
    view.setSats({});
    view.setSatsInfo({});
    QCOMPARE(render(view), background);

    // The legend that was there is gone with the list.
    const Layout layout(view);
    const QRect legendSymbol = around(QPoint(layout.s, layout.legendLine(0) + layout.s), layout.s / 2);
    QVERIFY(regionHolds(withSats, legendSymbol, black));
    QVERIFY(regionIsOnly(background, legendSymbol, white));
}

void tst_GnssWidget::satellitePlacement_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("system");
    QTest::addColumn<int>("elevation");
    QTest::addColumn<int>("azimuth");
    QTest::addColumn<double>("drawnElevation");
    QTest::addColumn<double>("drawnAzimuth");
    QTest::addColumn<int>("snr");
    QTest::addColumn<QColor>("colour");

    const QSize small(350, 300);
    QTest::newRow("gps, south at 45") << small << 0 << 45 << 180 << 45.0 << 180.0 << 45 << green;
    QTest::newRow("glonass, east on the horizon") << small << 1 << 0 << 90 << 0.0 << 90.0 << 15 << orange;
    QTest::newRow("sbas, zenith") << small << 2 << 90 << 0 << 90.0 << 0.0 << 25 << yellow;
    QTest::newRow("undef, north-west at 30") << small << 3 << 30 << 300 << 30.0 << 300.0 << 35 << yellowGreen;
    QTest::newRow("system 7 like undef") << small << 7 << 60 << 210 << 60.0 << 210.0 << 5 << red;
    QTest::newRow("azimuth 65535 lands at 15") << small << 0 << 20 << 65535 << 20.0 << 15.0 << 0 << grey;
    // Mirrored through the centre, 1.83 R away, where an elevation of -75 would be: only a
    // wide window still shows it.
    QTest::newRow("elevation 255 mirrored") << QSize(1920, 1080) << 0 << 255 << 90 << -75.0 << 270.0 << 40 << green;
}

void tst_GnssWidget::satellitePlacement()
{
    QFETCH(QSize, size);
    QFETCH(int, system);
    QFETCH(int, elevation);
    QFETCH(int, azimuth);
    QFETCH(double, drawnElevation);
    QFETCH(double, drawnAzimuth);
    QFETCH(int, snr);
    QFETCH(QColor, colour);

    GnssWidget view(nullptr);
    view.resize(size);
    const QImage background = render(view);
    view.setSats({sat(system, elevation, azimuth, snr)});
    const QImage image = render(view);

    const Layout layout(view);
    const QPoint expected = layout.sky(drawnElevation, drawnAzimuth);
    QVERIFY(image.rect().contains(expected));
    QCOMPARE(colourAt(image, expected), colour);

    // The symbol's outline as an offset from its centre: left/right, up and down.
    const int s = layout.s;
    const int h = int(s * 0.5);
    int side = h, up = h, down = h;
    if (system == orvel::satellite_gps) {
        side = up = down = int(s * 0.43);
    } else if (system == orvel::satellite_glonass) {
        side = int(0.8660254f * h);
        down = h / 2;
    }
    const QRect changed = changedRect(background, image, around(expected, s + 2));
    const QRect outline(QPoint(expected.x() - side, expected.y() - up),
                        QPoint(expected.x() + side, expected.y() + down));
    QVERIFY2(qAbs(changed.left() - outline.left()) <= 1 && qAbs(changed.right() - outline.right()) <= 1
                 && qAbs(changed.top() - outline.top()) <= 1 && qAbs(changed.bottom() - outline.bottom()) <= 1,
             qPrintable(QStringLiteral("drawn in %1,%2 %3x%4, expected %5,%6 %7x%8")
                            .arg(changed.x())
                            .arg(changed.y())
                            .arg(changed.width())
                            .arg(changed.height())
                            .arg(outline.x())
                            .arg(outline.y())
                            .arg(outline.width())
                            .arg(outline.height())));
}

void tst_GnssWidget::symbolShapes_data()
{
    QTest::addColumn<int>("system");
    // Whether the fill shows at the centre, the upper left corner, below and left of the
    // centre, the last three at 0.8, 0.75 and 0.95 of half the symbol size.
    QTest::addColumn<QVector<bool> >("filled");

    QTest::newRow("gps: circle") << 0 << QVector<bool>{true, false, true, false};
    QTest::newRow("glonass: triangle, apex up") << 1 << QVector<bool>{true, false, false, false};
    QTest::newRow("sbas: diamond") << 2 << QVector<bool>{true, false, true, true};
    QTest::newRow("undef: square") << 3 << QVector<bool>{true, true, true, true};
    QTest::newRow("system 7: square") << 7 << QVector<bool>{true, true, true, true};
}

void tst_GnssWidget::symbolShapes()
{
    QFETCH(int, system);
    QFETCH(QVector<bool>, filled);

    // A large font makes large symbols, so the probes stay clear of the outlines.
    GnssWidget view(nullptr);
    QFont font = view.font();
    font.setPixelSize(100);
    view.setFont(font);
    view.resize(800, 800);
    view.setSats({sat(system, 90, 0, 45)});
    const QImage image = render(view);

    const Layout layout(view);
    const double h = int(layout.s * 0.5);
    const QPointF probes[] = {{0, 0}, {-0.8 * h, -0.8 * h}, {0, 0.75 * h}, {-0.95 * h, 0}};
    for (int i = 0; i < 4; ++i) {
        const QPoint p = layout.centre + probes[i].toPoint();
        QVERIFY2((colourAt(image, p) == green) == filled[i], qPrintable(QString::number(i)));
    }
}

void tst_GnssWidget::snrColours_data()
{
    QTest::addColumn<int>("snr");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("0") << 0 << grey;
    QTest::newRow("1") << 1 << red;
    QTest::newRow("9") << 9 << red;
    QTest::newRow("10") << 10 << orange;
    QTest::newRow("19") << 19 << orange;
    QTest::newRow("20") << 20 << yellow;
    QTest::newRow("29") << 29 << yellow;
    QTest::newRow("30") << 30 << yellowGreen;
    QTest::newRow("39") << 39 << yellowGreen;
    QTest::newRow("40") << 40 << green;
    QTest::newRow("no value (255)") << 255 << green;
}

void tst_GnssWidget::snrColours()
{
    QFETCH(int, snr);
    QFETCH(QColor, colour);

    GnssWidget view(nullptr);
    view.resize(350, 300);
    view.setSats({sat(orvel::satellite_gps, 90, 0, snr)});
    QCOMPARE(colourAt(render(view), Layout(view).centre), colour);
}

void tst_GnssWidget::legend_data()
{
    QTest::addColumn<visible_satellite_list>("sats");
    QTest::addColumn<SatsInfo>("counts");
    QTest::addColumn<QStringList>("lines");

    const SatsInfo gps79{{orvel::satellite_gps, qMakePair(7, 9)}};
    QTest::newRow("counts agree") << atZenith(0, 9) << gps79 << QStringList{"gps - 7/9"};
    QTest::newRow("counts disagree") << atZenith(0, 8) << gps79 << QStringList{"gps - ?/8"};
    QTest::newRow("no counts") << atZenith(1, 3) << SatsInfo() << QStringList{"glonass - ?/3"};
    QTest::newRow("counts for a system not in the list")
        << atZenith(0, 2)
        << SatsInfo{{orvel::satellite_gps, qMakePair(2, 2)}, {orvel::satellite_glonass, qMakePair(5, 6)}}
        << QStringList{"gps - 2/2"};
    QTest::newRow("systems in ascending order")
        << atZenith(7, 1) + atZenith(3, 1) + atZenith(2, 1) + atZenith(1, 2) + atZenith(0, 1)
        << SatsInfo{{orvel::satellite_gps, qMakePair(1, 1)}, {orvel::satellite_glonass, qMakePair(0, 2)}}
        << QStringList{"gps - 1/1", "glonass - 0/2", "sbas - ?/1", "undef - ?/1", " - ?/1"};
}

void tst_GnssWidget::legend()
{
    QFETCH(visible_satellite_list, sats);
    QFETCH(SatsInfo, counts);
    QFETCH(QStringList, lines);

    GnssWidget view(nullptr);
    view.resize(350, 300);
    const QImage background = render(view);
    view.setSats(sats);
    view.setSatsInfo(counts);
    const QImage image = render(view);

    // Each line is compared with its expected text drawn in the view's font onto the bare
    // background at the line's place.
    const Layout layout(view);
    const int s = layout.s;
    for (int i = 0; i <= lines.size(); ++i) {
        const int line = layout.legendLine(i);
        const QPoint symbol(s, line + s);
        if (i == lines.size()) {
            QVERIFY(image.copy(around(symbol, s / 2)) == background.copy(around(symbol, s / 2)));
            break;
        }
        QCOMPARE(colourAt(image, symbol), white);

        const QPoint origin(int(1.8 * s), int(1.3 * s + line));
        QVERIFY2(showsText(image, background, view, view.font(), black, origin, lines[i]), qPrintable(lines[i]));
    }
}

void tst_GnssWidget::paintsTheNewestList_data()
{
    QTest::addColumn<int>("lists");      // handed to the view before it paints, each a new one
    QTest::addColumn<bool>("paintEach"); // the view paints after each list

    QTest::newRow("one list") << 1 << false;
    QTest::newRow("lists as fast as the view paints") << 3 << true;
    QTest::newRow("lists faster than the view paints") << 3 << false;
}

// Each list is painted once the window thread gets to it; a list that a
// newer one replaces before then is never painted, and the newest is.
void tst_GnssWidget::paintsTheNewestList()
{
    QFETCH(int, lists);
    QFETCH(bool, paintEach);

    GnssWidget view(nullptr);
    PaintCounter counter;
    view.installEventFilter(&counter);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view, fixture::WAIT_MS));
    QCoreApplication::processEvents();
    counter.paints = 0;

    visible_satellite_list sats;
    for (int i = 0; i < lists; ++i) {
        sats = {sat(orvel::satellite_gps, 45, 30 * i, 30), sat(orvel::satellite_glonass, 10, 200 - 30 * i, 40)};
        view.setSats(sats);
        QCOMPARE(counter.paints, paintEach ? i : 0);
        if (paintEach)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, paintEach ? lists : 1);

    GnssWidget newest(nullptr);
    newest.resize(view.size());
    newest.setSats(sats);
    QCOMPARE(render(view), render(newest));
}

// The counts change what the legend says: the view repaints at once when they
// change, and not for the same counts again.
void tst_GnssWidget::repaintsOnNewCounts()
{
    GnssWidget view(nullptr);
    PaintCounter counter;
    view.installEventFilter(&counter);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view, fixture::WAIT_MS));
    view.setSats({sat(orvel::satellite_gps, 45, 180, 30)});
    QCoreApplication::processEvents();
    counter.paints = 0;

    const SatsInfo counts{{orvel::satellite_gps, qMakePair(1, 1)}};
    view.setSatsInfo(counts);
    QCOMPARE(counter.paints, 1);
    view.setSatsInfo(counts);
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 1);
    view.setSatsInfo(SatsInfo());
    QCOMPARE(counter.paints, 2);
}

void tst_GnssWidget::visibleChangedFollowsShowAndHide()
{
    GnssWidget view(nullptr);
    QCOMPARE(view.windowTitle(), QStringLiteral("Satellite Info"));
    QCOMPARE(view.minimumSize(), QSize(350, 300));

    QSignalSpy spy(&view, &GnssWidget::visibleChanged);
    const auto next = [&spy]() { return spy.isEmpty() ? QVariant() : spy.takeFirst().at(0); };

    view.show();
    QCOMPARE(next(), QVariant(true));
    view.hide();
    QCOMPARE(next(), QVariant(false));
    view.show();
    QCOMPARE(next(), QVariant(true));
    QVERIFY(view.close());
    QCOMPARE(next(), QVariant(false));

    // Escape rejects the dialog, which only hides it; it can be shown again.
    view.show();
    QCOMPARE(next(), QVariant(true));
    QTest::keyClick(&view, Qt::Key_Escape);
    QVERIFY(!view.isVisible());
    QCOMPARE(next(), QVariant(false));
    QVERIFY(spy.isEmpty());
}

QTEST_MAIN(tst_GnssWidget)
#include "tst_gnsswidget.moc"

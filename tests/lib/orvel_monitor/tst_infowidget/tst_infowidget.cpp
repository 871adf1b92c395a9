/*
 * Tests the page that shows a time service's state record and configuration in value labels beside
 * their captions, along with a sky view that a button opens. A Page builds the page on a
 * controller from ControllerRig next to a ServiceSim service. Some tests serve a tagged
 * configuration, connect, and wait until that tag arrives. Others call the page's slots
 * onStateChanged, onConfigChanged and onSatsReceived directly, with no network involved. Labels
 * are read back by object name, and each background colour is classed by comparing all three
 * palette groups with the version label's palette. Data-driven rows pair each input with the exact
 * text and colour expected, and they run under a German default locale so that decimal points are
 * checked.
 */
#include "ConfigData.h"
#include "Controller.h"
#include "ControllerRig.h"
#include "GnssWidget.h"
#include "InfoWidget.h"
#include "LabelLook.h"
#include "LoopbackBlock.h"
#include "ServiceFixture.h"
#include "ServiceSim.h"

#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

#include <limits>
#include <memory>

using namespace orvel;
using fixture::WAIT_MS;

// The classes that colour() reports. Mixed covers three cases: a missing label, a colour that
// matches none of the four, or palette groups that disagree with one another.
enum Colour {
    Normal,
    Ok,
    Error,
    Warning,
    Mixed
};
// Registered with QMetaType so that Colour can serve as a QTest data column and as the element
// type of QList<Colour> columns.
Q_DECLARE_METATYPE(Colour)
// The field of a record that a row of a table sets.
enum Field {
    GpsState,
    CorrectorState,
    ErrorFlags,
    // Span sets both the uptime and the correction sum. Offset sets both the last and the peak
    // offset, given in seconds.
    Span,
    Offset
};
Q_DECLARE_METATYPE(Field)

namespace {

// Edge inputs for offsets, times and spans. The rows expect the page to format or colour even
// these, e.g. span kInt64Min as '-106751991167 days 07:12:55.808', or to leave a label empty.
const qint64 kInt64Min = std::numeric_limits<qint64>::min();
const qint64 kInt64Max = std::numeric_limits<qint64>::max();

// The page on a controller that runs on a thread of its own, with a stand-in
// service that listens once the page connects.
class Page
{
public:
    // Members are initialised in declaration order. The service and the rig therefore exist before
    // controller is taken from the rig, and the view is then built on that controller with no
    // parent, owned by the unique_ptr.
    Page()
        : controller(controllerRig.controller())
        , view(new InfoWidget(controller, nullptr))
    {
    }

    // Serves `config` (marked with `tag`) on `address` (from LoopbackBlock)
    // and connects; the reason when the controller does not come to hold it.
    QString connectWith(const QString &address, const QVariantMap &config, const QString &tag)
    {
        // serveTagged both starts listening and puts the tag into the served configuration. If
        // listening fails, the reason is returned at once and no connection is attempted.
        if (!fixture::serveTagged(service, address, config, tag))
            return QStringLiteral("cannot listen on %1: %2").arg(address, service.errorString());
        controller->connectToService(address);
        // Waits for this tag, not for any configuration at all, so a configuration left over from
        // another row cannot end the wait. The wait gives up after WAIT_MS.
        const bool held = QTest::qWaitFor([&] { return controller->config().value(fixture::TAG).toString() == tag; },
                                          WAIT_MS);
        // An empty string means success, which is why callers compare the result with QString().
        return held ? QString() : QStringLiteral("the configuration did not arrive");
    }

    // Searches all descendants of the view by object name and returns null when no label matches.
    QLabel *label(const char *name) const { return view->findChild<QLabel *>(QLatin1String(name)); }

    QString text(const char *name) const
    {
        const QLabel *found = label(name);
        // Returns a placeholder instead of dereferencing null, so a missing label fails a QCOMPARE
        // with a readable value.
        return found ? found->text() : QStringLiteral("<no such label>");
    }

    // The background a value label shows, judged in every colour group.
    Colour colour(const char *name) const
    {
        const QLabel *found = label(name);
        if (!found)
            return Mixed;
        // The version label's palette is the reference for an uncoloured background. All other
        // labels are judged against it group by group.
        const QPalette normal = label("version_value")->palette();
        // Checking every group catches a colour that was set for one group only, which would look
        // different once the window is inactive or disabled.
        const QPalette::ColorGroup groups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};
        QList<Colour> seen;
        for (QPalette::ColorGroup group : groups) {
            const QColor c = found->palette().color(group, QPalette::Window);
            if (c == normal.color(group, QPalette::Window))
                seen << Normal;
            else if (c == QColor(Qt::green))
                seen << Ok;
            else if (c == QColor(Qt::red))
                seen << Error;
            else if (c == QColor(Qt::yellow))
                seen << Warning;
            else
                seen << Mixed;
        }
        // The result is uniform only when the first class fills all three entries. For example,
        // {Ok, Ok, Normal} gives Mixed.
        return seen.count(seen.first()) == seen.size() ? seen.first() : Mixed;
    }

    // Every label whose object name ends in _value. form() expects 23 of them.
    QList<QLabel *> valueLabels() const
    {
        QList<QLabel *> values;
        for (QLabel *found : view->findChildren<QLabel *>()) {
            if (found->objectName().endsWith(QLatin1String("_value")))
                values << found;
        }
        return values;
    }

    void feedState(const StateData &state)
    {
        // Calls the slot synchronously by name, so the labels can be checked as soon as this
        // returns. The type name in Q_ARG must match the one registered in initTestCase. The
        // second StateData argument is passed default-constructed.
        QVERIFY(QMetaObject::invokeMethod(view.get(), "onStateChanged", Qt::DirectConnection,
                                          Q_ARG(orvel::StateData, state), Q_ARG(orvel::StateData, StateData())));
    }

    void feedConfig(const QVariantMap &config)
    {
        // Works like feedState, but for the configuration slot, with an empty map as its second
        // argument.
        QVERIFY(QMetaObject::invokeMethod(view.get(), "onConfigChanged", Qt::DirectConnection,
                                          Q_ARG(QVariantMap, config), Q_ARG(QVariantMap, QVariantMap())));
    }

    void feedSats(const visible_satellite_list &sats)
    {
        // Hands a satellite list straight to the page, bypassing the controller and the service.
        QVERIFY(QMetaObject::invokeMethod(view.get(), "onSatsReceived", Qt::DirectConnection,
                                          Q_ARG(orvel::visible_satellite_list, sats)));
    }

    // Calls a slot with no arguments, such as onConnected or showGnssWidget. A slot name the page
    // lacks makes QVERIFY fail.
    void invoke(const char *slot) { QVERIFY(QMetaObject::invokeMethod(view.get(), slot, Qt::DirectConnection)); }

    // Torn down in reverse: the page, the controller's thread, the stand-in.
    sim::ServiceSim service;
    ControllerRig controllerRig;
    // Borrowed from the rig. The rig is declared before the view, so it outlives the view.
    Controller *controller;
    std::unique_ptr<InfoWidget> view;
};

// A healthy service synchronised from its receiver.
StateData record()
{
    // A baseline record for every row. A 1000 ms gap between uptime and last sync, a 12 ms last
    // offset and GpsStratum all give unremarkable labels, and the coordinates read '10.50000,
    // -20.25000'.
    StateData state;
    state.setVersion(QStringLiteral("2.1.0"));
    state.setUptime(3600000);
    state.setLastSyncUptime(3599000);
    state.setSystemTime(1551443696789); // 2019-03-01 12:34:56.789 UTC
    state.setStratum(StateData::GpsStratum);
    state.setLastOffsetMs(12);
    state.setPeakOffsetMs(500);
    state.setCurrentSource(QStringLiteral("GNSS"));
    state.setGpsLatitude(10.5);
    state.setGpsLongitude(-20.25);
    return state;
}

QImage image(QWidget *widget)
{
    // Grabs the widget and converts the result to one pixel format, so two renderings compare
    // pixel for pixel with QImage equality.
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// What a sky view shows when fed directly.
QImage skyImage(const QSize &size, const visible_satellite_list &sats,
                const QMap<SatelliteSystem, QPair<int, int>> &counts)
{
    // A GnssWidget of the same size, fed directly, draws the expected picture. Tests therefore
    // compare against the widget's own drawing rather than a stored image.
    GnssWidget reference(nullptr);
    reference.resize(size);
    reference.setSats(sats);
    reference.setSatsInfo(counts);
    return image(&reference);
}

// The look of the page with no service: all 23 value labels empty and uncoloured. It is checked
// both before connecting and after disconnecting.
void verifyEmptyAndNormal(const Page &page)
{
    const QList<QLabel *> values = page.valueLabels();
    QCOMPARE(values.size(), 23);
    for (const QLabel *value : values) {
        const QByteArray name = value->objectName().toLatin1();
        QVERIFY2(value->text().isEmpty(), name);
        QVERIFY2(page.colour(name) == Normal, name);
    }
}

} // namespace

// Each private slot is a test function. A slot ending in _data supplies the rows for the slot of
// the same name, which reads them with QFETCH.
class tst_InfoWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void form();
    void captionTexts_data();
    void captionTexts();
    void emptyAndDisabledUntilConnected();
    void followsTheService();
    void markupShownAsText();
    void serviceTextsOfAnyLength_data();
    void serviceTextsOfAnyLength();
    void serverListBreaksBetweenServers_data();
    void serverListBreaksBetweenServers();
    void shortenedValueWholeInToolTip_data();
    void shortenedValueWholeInToolTip();

    void offsetColours_data();
    void offsetColours();
    void syncAge_data();
    void syncAge();
    void sourceTime_data();
    void sourceTime();
    void recordLabels_data();
    void recordLabels();
    void localTime_data();
    void localTime();
    void configLabels_data();
    void configLabels();

    void skyViewFedWhileOpen();
    void skyViewOnlyOnDemand();
};

void tst_InfoWidget::initTestCase()
{
    // As the program entry does, so that the controller's signals can be queued.
    qRegisterMetaType<StateData>("orvel::StateData");
    qRegisterMetaType<visible_satellite_list>("orvel::visible_satellite_list");
    // A comma as the decimal point: every number on the page must still use a full stop.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void tst_InfoWidget::form()
{
    // A fresh page that is never connected, so these checks concern construction alone.
    Page page;
    const QList<QLabel *> values = page.valueLabels();
    QCOMPARE(values.size(), 23);
    for (const QLabel *value : values) {
        const QByteArray name = value->objectName().toLatin1();
        // Texts come from the service: never read as markup.
        QVERIFY2(value->textFormat() == Qt::PlainText, name);
        // The palette's Window colour, which colour() reads, is painted only when the label fills
        // its background.
        QVERIFY2(value->autoFillBackground(), name);
        QVERIFY2(value->frameShape() == QFrame::StyledPanel && value->frameShadow() == QFrame::Sunken, name);
        QVERIFY2(value->alignment() == (Qt::AlignRight | Qt::AlignVCenter), name);
        // Only the server list may wrap; every other value stays on one line.
        QVERIFY2(value->wordWrap() == (name == "server_list_value"), name);
        QVERIFY2(value->toolTip().isEmpty(), name);
    }

    // Only these five captions are bold. The loop checks every caption both ways, so an extra bold
    // caption fails as well.
    const QStringList bold = {QStringLiteral("offset_limit_label"), QStringLiteral("correction_step_label"),
                              QStringLiteral("adjtimex_tuning_label"), QStringLiteral("server_list_label"),
                              QStringLiteral("gnss_port_label")};
    int captions = 0;
    for (const QLabel *caption : page.view->findChildren<QLabel *>()) {
        if (!caption->objectName().endsWith(QLatin1String("_label")))
            continue;
        ++captions;
        QVERIFY2(caption->font().bold() == bold.contains(caption->objectName()), qPrintable(caption->objectName()));
        QVERIFY2(!caption->toolTip().isEmpty(), qPrintable(caption->objectName()));
    }
    // The 23 captions match the 23 value labels one to one.
    QCOMPARE(captions, 23);

    const QToolButton *sats = page.view->findChild<QToolButton *>(QStringLiteral("sats_button"));
    QVERIFY(sats);
    QCOMPARE(sats->text(), QStringLiteral("Sats"));
}

// The catalogue keys on these texts as they stand, blanks and spelling included.
void tst_InfoWidget::captionTexts_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");

    // One tool tip text shared by two captions, kestal_resp_label and debug_log_label.
    const QString kestal = QStringLiteral(
        "It describes the status\nof the ZephKestal comunicator,\nwhich is listening to "
        "53808 TCP port,\nfor communication with the old network monitor.");
    // One case a line or two: clang-format would give each text of a row a line of its own.
    // clang-format off
    QTest::newRow("access") << "time_corrector_state_label" << "Access"
                            << "It shows that Time corrector\nhas sufficient permissions for\nchange the system  time, "
                               "or not.";
    QTest::newRow("limit") << "offset_limit_label" << "Correction limit"
                           << "The maximal absolute value\nfor the offset from the reference,\nwhen the correction "
                              "will be performed.\nIf  this value is 0, then it will be ignored\nand correction "
                              "will be performed anyway.\nRecommended value is 120 seconds.";
    QTest::newRow("stratum") << "stratum_label" << "Stratum" << "The Stratum of  the server.";
    QTest::newRow("sync age") << "sync_age_label" << "Sync. age" << "Time from the last syncrhonization.";
    QTest::newRow("geo coords") << "gnss_geo_coords_label" << "Geo coords"
                                << "he latitude returned by the GPS receiver.";
    QTest::newRow("source time") << "source_time_label" << "Source time" << "The peer's system time.";
    QTest::newRow("kestal") << "kestal_resp_label" << "Kestal resp." << kestal;
    QTest::newRow("debug log") << "debug_log_label" << "Debug log" << kestal;
    // clang-format on
}

void tst_InfoWidget::captionTexts()
{
    QFETCH(QString, label);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);

    Page page;
    const QLabel *caption = page.label(label.toLatin1());
    QVERIFY(caption);
    // Exact comparisons, so any change to the spacing, spelling or line breaks of a text fails the
    // row.
    QCOMPARE(caption->text(), text);
    QCOMPARE(caption->toolTip(), toolTip);
}

void tst_InfoWidget::emptyAndDisabledUntilConnected()
{
    Page page;
    // Until the controller connects, the whole page is disabled.
    QVERIFY(!page.view->isEnabled());
    verifyEmptyAndNormal(page);
    // Captions keep their text while the values are empty.
    QCOMPARE(page.text("version_label"), QStringLiteral("Version"));
}

void tst_InfoWidget::followsTheService()
{
    Page page;
    // The offset key is added to the status map by hand, under the key the record reads it from,
    // since record() does not set it.
    QVariantMap status = record().toVM();
    status.insert(QStringLiteral("timeISO8601_offset"), QStringLiteral("+03:00"));
    status.insert(QStringLiteral("errors"), 4); // primary NTP port not bound
    page.service.setStatusMap(status);
    const QVariantMap config = {
        {config::GNSS_SERIAL_PORT_NAME, QStringLiteral("/dev/ttyS0")},
        {config::GNSS_SERIAL_PORT_BAUD_RATE, 9600},
        {config::GNSS_SERIAL_PORT_PPS_PINOUT, 1},
        {config::NTP_SERVERS, QStringList{QStringLiteral("192.168.1.8:123"), QStringLiteral("ntp.example.org:123")}},
        {config::OFFSET_LIMIT_MS, 120000},
        {config::CORRECTION_STEP_MS, 25},
        {config::DEBUG_LOGGING, true},
        {config::ADJTIMEX_TUNING, false},
    };
    QCOMPARE(page.connectWith(LoopbackBlock::host(50), config, QStringLiteral("followsTheService")), QString());

    // QTRY_ macros poll while processing events, because state and configuration arrive through
    // queued signals from the controller's thread.
    QTRY_VERIFY_WITH_TIMEOUT(page.view->isEnabled(), WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(page.text("version_value"), QStringLiteral("2.1.0"), WAIT_MS);
    // The port text joins the name, baud rate and PPS pin: '/dev/ttyS0' followed by ' (9600
    // baud;PPS=1 pin)'.
    QTRY_COMPARE_WITH_TIMEOUT(page.text("gnss_port_value"), QStringLiteral("/dev/ttyS0 (9600 baud;PPS=1 pin)"),
                              WAIT_MS);
    QCOMPARE(page.text("system_time_value"), QStringLiteral("2019-03-01 12:34:56.789"));
    QCOMPARE(page.text("local_time_value"), QStringLiteral("UTC+03:00"));
    // The coordinates use five decimals and a full stop, even under the German default locale.
    QCOMPARE(page.text("gnss_geo_coords_value"), QStringLiteral("10.50000, -20.25000"));
    QCOMPARE(page.text("server_list_value"), QStringLiteral("192.168.1.8:123, ntp.example.org:123"));
    // The limit of 120000 ms is shown in whole seconds.
    QCOMPARE(page.text("offset_limit_value"), QStringLiteral("120 sec."));
    // Error flag 4 marks only the primary port: its label reads FAIL in red, while the secondary
    // stays green.
    QCOMPARE(page.text("ntp_resp_primary_value"), QStringLiteral("FAIL"));
    QCOMPARE(page.colour("ntp_resp_primary_value"), Error);
    QCOMPARE(page.colour("ntp_resp_secondary_value"), Ok);
    // Green because the last offset of 12 ms is within 1000 ms (see offsetColours).
    QCOMPARE(page.colour("system_time_value"), Ok);

    // After disconnecting, every value is cleared and its colour reset, rather than left showing
    // the last record.
    page.controller->disconnectFromService();
    QTRY_VERIFY_WITH_TIMEOUT(!page.view->isEnabled(), WAIT_MS);
    verifyEmptyAndNormal(page);
}

void tst_InfoWidget::markupShownAsText()
{
    // A real 400 by 400 picture saved on disk. A label that read the text as rich text would load
    // it and grow tall.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("big.png"));
    QImage big(400, 400, QImage::Format_RGB32);
    big.fill(Qt::red);
    QVERIFY(big.save(picture));

    Page page;
    StateData state = record();
    const QString markup = QStringLiteral("<img src=\"%1\"><b>2.1</b>").arg(picture);
    state.setVersion(markup);
    page.service.setState(state);
    QCOMPARE(page.connectWith(LoopbackBlock::host(51), {{config::DEBUG_LOGGING, false}}, QStringLiteral("markup")),
             QString());

    // The text must come back with its tags intact, just as the service sent it.
    QTRY_COMPARE_WITH_TIMEOUT(page.text("version_value"), markup, WAIT_MS);
    // Read as markup, the label would make room for the picture.
    QVERIFY(page.label("version_value")->sizeHint().height() < 100);
}

void tst_InfoWidget::serviceTextsOfAnyLength_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wider");  // the page would open wider than with an ordinary text
    QTest::addColumn<bool>("taller"); // the page's minimum is taller

    // 1 << 20 = 1,048,576 characters, far wider than any screen.
    const QString mebibyte(1 << 20, QLatin1Char('x'));
    QTest::newRow("version, long but ordinary") << "version"
                                                << "3.0.7-rc2+build.20190301.1234.5678" << true << false;
    QTest::newRow("version, 60") << "version" << QString(60, QLatin1Char('x')) << true << false;
    QTest::newRow("version, on two lines") << "version"
                                           << "3.0.7\nbuild 1234" << false << true;
    // At 4096 characters the text is too wide to show, so the page does not open wider for it,
    // unlike at 60.
    QTest::newRow("version, 4096") << "version" << QString(4096, QLatin1Char('x')) << false << false;
    QTest::newRow("version, 1 MiB") << "version" << mebibyte << false << false;
    // A text of line breaks only is too tall to make room for, so the page grows neither wider nor
    // taller.
    QTest::newRow("version, 1 MiB of line breaks")
        << "version" << QString(1 << 20, QLatin1Char('\n')) << false << false;
    QTest::newRow("source, a server") << "source"
                                      << "ntp01.pool.timekeeper.net:123" << true << false;
    // Too long for the screen, it asks for the room of an ordinary one: more than a short one takes.
    QTest::newRow("source, 1 MiB") << "source" << mebibyte << true << false;
    QTest::newRow("source, on two lines") << "source"
                                          << "GNSS\nPPS" << false << true;
    QTest::newRow("port, a receiver's name") << "port"
                                             << "/dev/serial/by-id/usb-u-blox_7-if00" << true << false;
    QTest::newRow("port, 1 MiB") << "port" << mebibyte << false << false;
    QStringList servers;
    // Eleven names, ntp01 to ntp11, padded to two digits by arg(i, 2, 10, '0').
    for (int i = 1; i <= 11; ++i)
        servers << QStringLiteral("ntp%1.pool.timekeeper.net:123").arg(i, 2, 10, QLatin1Char('0'));
    // Its lines wrapped at the page's minimum width take more height.
    QTest::newRow("servers, eleven") << "servers" << servers.join(QStringLiteral(", ")) << true << true;
    QTest::newRow("servers, 1 MiB") << "servers" << mebibyte << true << false;
}

// A label shows the service's text whole, and the page would open larger
// for it, where it fits on the screen. Yet a free text of any length makes
// the page's minimum no wider than an ordinary one does, give or take the
// room of a few characters; a text too large for the screen costs no more to
// lay out than an ordinary one.
void tst_InfoWidget::serviceTextsOfAnyLength()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, wider);
    QFETCH(bool, taller);

    // The texts against which the baseline sizes are measured. The port has a baud rate but no PPS
    // pin.
    const QVariantMap ordinary = {
        {config::GNSS_SERIAL_PORT_NAME, QStringLiteral("/dev/ttyS0")},
        {config::GNSS_SERIAL_PORT_BAUD_RATE, 9600},
        {config::NTP_SERVERS, QStringList{QStringLiteral("192.168.1.8:123"), QStringLiteral("time.example.org:123")}}};
    Page page;
    // Shown, as a hidden page does not lay itself out again; each step of a
    // layout is a posted event that posts the next.
    page.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.view.get(), WAIT_MS));
    // Twenty rounds of processEvents, since each layout step posts the next and one round would
    // leave the layout unfinished.
    const auto settle = [] {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    };
    page.feedState(record());
    page.feedConfig(ordinary);
    settle();
    // Wrapped lines count at the least width.
    const auto height = [&page](const QSize &least) {
        // heightForWidth accounts for a wrapped label that needs more height at the least width
        // than minimumSizeHint reports.
        return qMax(least.height(), page.view->heightForWidth(least.width()));
    };
    const QSize minimum = page.view->minimumSizeHint();
    const int leastHeight = height(minimum);
    // The size the page would open at with ordinary texts. The wider column is compared against
    // its width.
    const QSize natural = page.view->sizeHint();

    StateData state = record();
    QVariantMap config = ordinary;
    const char *label = "version_value";
    QString shown = text;
    if (field == QLatin1String("version")) {
        state.setVersion(text);
    } else if (field == QLatin1String("source")) {
        state.setCurrentSource(text);
        label = "source_value";
    } else if (field == QLatin1String("port")) {
        config.insert(config::GNSS_SERIAL_PORT_NAME, text);
        label = "gnss_port_value";
        // With no pin in the configuration, the port label appends only ' (9600 baud)' to the
        // name.
        shown += QStringLiteral(" (9600 baud)");
    } else {
        // Split back into a list, which the label joins again with ', ', so the shown text equals
        // the row's text.
        config.insert(config::NTP_SERVERS, text.split(QStringLiteral(", ")));
        label = "server_list_value";
    }
    page.feedState(state);
    page.feedConfig(config);
    // The label holds the whole text, even when it is far too long to display.
    QCOMPARE(page.text(label), shown);
    settle();
    // A strict comparison, so an equal width counts as not wider.
    QCOMPARE(page.view->sizeHint().width() > natural.width(), wider);
    const QSize now = page.view->minimumSizeHint();
    // The tolerance is five average character widths. With an average of 7 pixels, for example,
    // the minimum may grow by at most 35 pixels.
    const int few = 5 * page.view->fontMetrics().averageCharWidth();
    QVERIFY2(now.width() <= minimum.width() + few,
             qPrintable(QStringLiteral("%1 > %2 + %3").arg(now.width()).arg(minimum.width()).arg(few)));
    QCOMPARE(height(now) > leastHeight, taller);
}

void tst_InfoWidget::serverListBreaksBetweenServers_data()
{
    QTest::addColumn<int>("perLine"); // how many servers the label is wide for

    QTest::newRow("one a line") << 1;
    QTest::newRow("two a line") << 2;
    QTest::newRow("three a line") << 3;
}

// Where a server fits on a line, the list breaks between servers, never at a
// hyphen or a dot inside a name: the label looks as one that shows the
// servers with a line break after each comma where a line ends.
void tst_InfoWidget::serverListBreaksBetweenServers()
{
    QFETCH(int, perLine);

    QStringList servers;
    // Names containing hyphens and dots, ntp-01.pool.time-keeper.net:123 to ntp-07, so a break
    // inside a name would change the picture.
    for (int i = 1; i <= 7; ++i)
        servers << QStringLiteral("ntp-%1.pool.time-keeper.net:123").arg(i, 2, 10, QLatin1Char('0'));
    Page page;
    page.feedConfig({{config::NTP_SERVERS, servers}});
    // Taken out of the page, so that its layout gives it no other size.
    std::unique_ptr<QLabel> label(page.label("server_list_value"));
    QVERIFY(label);
    label->setParent(nullptr);

    const QFontMetrics metrics = label->fontMetrics();
    QStringList lines;
    // Groups of perLine servers. With 7 servers and perLine 3, the lines hold 3, 3 and 1 servers.
    for (int i = 0; i < servers.size(); i += perLine)
        lines << servers.mid(i, perLine).join(QStringLiteral(", "));
    int widest = 0;
    for (const QString &line : lines)
        widest = qMax(widest, metrics.horizontalAdvance(line + QLatin1Char(',')));
    // The frame and the indent of half an x on either side, and a few pixels short of another server.
    const int width = widest + label->frameWidth() * 2 + metrics.horizontalAdvance(QLatin1Char('x')) + 4;
    // Sized by heightForWidth so the label is exactly as tall as wrapping at this width needs.
    label->resize(width, label->heightForWidth(width));
    QCOMPARE(label->height(), label->heightForWidth(width));

    // The reference label: the same groups joined by a comma and a hard line break.
    QLabel broken(lines.join(QStringLiteral(",\n")));
    dressAs(&broken, label.get());
    QCOMPARE(label->height(), broken.sizeHint().height());
    // Pixel equality means the wrapped list breaks exactly where the reference does.
    QVERIFY(image(label.get()) == image(&broken));
}

void tst_InfoWidget::shortenedValueWholeInToolTip_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("tip");

    QTest::newRow("an ordinary port") << "port"
                                      << "/dev/ttyS0" << false;
    // Long enough to be shortened at the page's least width, unlike /dev/ttyS0.
    const QString byId = QStringLiteral("/dev/serial/by-id/usb-u-blox_AG_-_www.u-blox.com_u-blox_7-if00");
    QTest::newRow("a receiver's port name") << "port" << byId << true;
    // 300 v's followed by markup. The tip must show the tags as characters.
    QTest::newRow("markup for a version")
        << "version" << QString(300, QLatin1Char('v')) + "<img src=\"x\"><b>b</b>" << true;
    QStringList servers;
    for (int i = 1; i <= 1200; ++i)
        servers << QStringLiteral("10.%1.%2.1:123").arg(i / 200).arg(i % 200);
    QTest::newRow("1,200 servers") << "servers" << servers.join(QStringLiteral(", ")) << true;
}

// A value shown shortened shows whole in the label's tool tip, as plain text
// and within the screen, or as far as the screen has room for it; a value
// shown whole has no tool tip.
void tst_InfoWidget::shortenedValueWholeInToolTip()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, tip);

    Page page;
    QVariantMap config = {{config::GNSS_SERIAL_PORT_NAME, QStringLiteral("/dev/ttyS0")},
                          {config::GNSS_SERIAL_PORT_BAUD_RATE, 9600}};
    StateData state = record();
    const char *name = "gnss_port_value";
    QString whole = text;
    if (field == QLatin1String("port")) {
        config.insert(config::GNSS_SERIAL_PORT_NAME, text);
        // No pin is configured, so the whole port text ends in ' (9600 baud)'.
        whole += QStringLiteral(" (9600 baud)");
    } else if (field == QLatin1String("version")) {
        state.setVersion(text);
        name = "version_value";
    } else {
        config.insert(config::NTP_SERVERS, text.split(QStringLiteral(", ")));
        name = "server_list_value";
    }
    page.feedState(state);
    page.feedConfig(config);
    // At the page's least size, as on a small screen.
    page.view->resize(page.view->minimumSizeHint());
    page.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.view.get(), WAIT_MS));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();

    QLabel *label = page.label(name);
    QVERIFY(label);
    // Hidden first, so that a tip left over from an earlier row cannot make isVisible true.
    QToolTip::hideText();
    const QPoint centre = label->rect().center();
    // A tool-tip event at the label's centre, with both local and global positions, delivered
    // synchronously as a hover would.
    QHelpEvent hover(QEvent::ToolTip, centre, label->mapToGlobal(centre));
    QCoreApplication::sendEvent(label, &hover);
    QCOMPARE(QToolTip::isVisible(), tip);
    if (!tip)
        return;
    QTextDocument document;
    // The tip text is parsed as rich text and turned back into plain text, so escaped markup reads
    // as the original characters.
    document.setHtml(QToolTip::text());
    const QString shown = document.toPlainText();
    // When the tip is cut, it must still begin with the first 20 characters and name the full
    // length, whole.size(), between the dots.
    if (shown != whole) {
        QVERIFY2(shown.startsWith(whole.left(20)), qPrintable(shown.left(100)));
        QVERIFY(shown.contains(QStringLiteral("...(%1 characters)...").arg(whole.size())));
    }
    const QWidget *tipLabel = nullptr;
    // QTipLabel is the class of the tip window. It is found among the top-level widgets by class
    // name, since no public accessor returns it.
    for (const QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible())
            tipLabel = widget;
    }
    QVERIFY(tipLabel);
    // The tip is placed as if it had no frame; the offscreen platform puts one of its own around every window.
    QVERIFY(label->screen()->geometry().contains(QRect(tipLabel->frameGeometry().topLeft(), tipLabel->size())));
    // Hidden again, so the tip does not carry into the next row.
    QToolTip::hideText();
}

void tst_InfoWidget::offsetColours_data()
{
    QTest::addColumn<QVariant>("limit"); // invalid: the key is missing
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<Colour>("systemTime");
    QTest::addColumn<Colour>("lastOffset");
    QTest::addColumn<Colour>("offsetLimit");

    const QVariant none;
    // Without a limit, 1000 ms is the last in-step value. At 1001 the system time and the last
    // offset turn yellow.
    QTest::newRow("no limit, in step") << none << qint64(0) << Ok << Normal << Normal;
    QTest::newRow("no limit, 1000") << none << qint64(1000) << Ok << Normal << Normal;
    QTest::newRow("no limit, 1001") << none << qint64(1001) << Warning << Warning << Normal;
    QTest::newRow("no limit, 5000") << none << qint64(5000) << Warning << Warning << Normal;
    QTest::newRow("no limit, -1001") << none << qint64(-1001) << Warning << Warning << Normal;
    QTest::newRow("no limit, most negative") << none << kInt64Min << Warning << Warning << Normal;
    // An offset exactly at the limit counts as within it. One millisecond past the limit, either
    // side, turns the labels red and the limit yellow.
    QTest::newRow("120000, -120000") << QVariant(120000) << qint64(-120000) << Warning << Warning << Normal;
    QTest::newRow("120000, -120001") << QVariant(120000) << qint64(-120001) << Error << Error << Warning;
    QTest::newRow("120000, 120001") << QVariant(120000) << qint64(120001) << Error << Error << Warning;
    QTest::newRow("120000, 1000") << QVariant(120000) << qint64(1000) << Ok << Normal << Normal;
    // kInt64Min has no positive counterpart in qint64, yet the row expects it to be treated as
    // beyond the limit.
    QTest::newRow("120000, most negative") << QVariant(120000) << kInt64Min << Error << Error << Warning;
    QTest::newRow("120000, most positive") << QVariant(120000) << kInt64Max << Error << Error << Warning;
    // A limit of zero or below acts as no limit, so even 500000 ms only warns.
    QTest::newRow("limit 0 ignored") << QVariant(0) << qint64(500000) << Warning << Warning << Normal;
    QTest::newRow("limit -5 ignored") << QVariant(-5) << qint64(500000) << Warning << Warning << Normal;
}

void tst_InfoWidget::offsetColours()
{
    QFETCH(QVariant, limit);
    QFETCH(qint64, offset);
    QFETCH(Colour, systemTime);
    QFETCH(Colour, lastOffset);
    QFETCH(Colour, offsetLimit);

    Page page;
    QVariantMap config;
    // An invalid QVariant leaves the key out, rather than inserting an empty value under it.
    if (limit.isValid())
        config.insert(config::OFFSET_LIMIT_MS, limit);
    // Connected first under the row's tag, so the limit is in the controller's configuration
    // before the record is fed.
    QCOMPARE(page.connectWith(LoopbackBlock::host(52), config, QString::fromLatin1(QTest::currentDataTag())),
             QString());

    StateData state = record();
    // Only the offset differs from record(), so any change in colour is due to it alone.
    state.setLastOffsetMs(offset);
    page.feedState(state);
    QCOMPARE(page.colour("system_time_value"), systemTime);
    QCOMPARE(page.colour("last_offset_value"), lastOffset);
    QCOMPARE(page.colour("offset_limit_value"), offsetLimit);
}

void tst_InfoWidget::syncAge_data()
{
    QTest::addColumn<QVariantMap>("sources");
    QTest::addColumn<int>("stratum");
    QTest::addColumn<qint64>("lastSyncUptime"); // of an uptime of 100000
    QTest::addColumn<QString>("text");
    QTest::addColumn<Colour>("colour");

    const QVariantMap none;
    const QVariantMap servers = {{config::NTP_SERVERS, QStringList{QStringLiteral("10.0.0.1:123")}}};
    const QVariantMap port = {{config::GNSS_SERIAL_PORT_NAME, QStringLiteral("/dev/ttyS1")}};
    // A stand-alone record with no sources configured shows '---' in green.
    QTest::newRow("stand-alone, no sources") << none << 10 << qint64(0) << "---" << Ok;
    // Age = uptime - last sync: 100000 - 99000 = 1000 ms, shown as '01.000 secs.'. It is red in
    // these rows because a server or port is configured.
    QTest::newRow("stand-alone, servers") << servers << 10 << qint64(99000) << "01.000 secs." << Error;
    QTest::newRow("stand-alone, port") << port << 10 << qint64(99000) << "01.000 secs." << Error;
    // 20000 ms is the oldest age still green; one millisecond more, in the next row, is red.
    QTest::newRow("synchronised, 20000") << servers << 1 << qint64(80000) << "20.000 secs." << Ok;
    QTest::newRow("synchronised, 20001") << servers << 1 << qint64(79999) << "20.001 secs." << Error;
    QTest::newRow("synchronised, no sources") << none << 1 << qint64(99999) << "1 ms." << Ok;
    // A last sync after the uptime gives a negative age, 100000 - 100500 = -500, which is shown as
    // is and stays green.
    QTest::newRow("synchronised, negative age") << port << 1 << qint64(100500) << "-500 ms." << Ok;
}

void tst_InfoWidget::syncAge()
{
    QFETCH(QVariantMap, sources);
    QFETCH(int, stratum);
    QFETCH(qint64, lastSyncUptime);
    QFETCH(QString, text);
    QFETCH(Colour, colour);

    Page page;
    QCOMPARE(page.connectWith(LoopbackBlock::host(53), sources, QString::fromLatin1(QTest::currentDataTag())),
             QString());

    StateData state = record();
    state.setStratum(stratum);
    // A fixed uptime of 100000, so each row's last sync gives the age directly.
    state.setUptime(100000);
    state.setLastSyncUptime(lastSyncUptime);
    page.feedState(state);
    QCOMPARE(page.text("sync_age_value"), text);
    QCOMPARE(page.colour("sync_age_value"), colour);
    // A stand-alone service has no source to take the time from.
    QCOMPARE(page.text("source_time_value").isEmpty(), stratum == StateData::StandaloneStratum);
}

void tst_InfoWidget::sourceTime_data()
{
    QTest::addColumn<qint64>("systemTime");
    QTest::addColumn<qint64>("lastOffset");
    QTest::addColumn<QString>("text");

    // Source time = system time - last offset: 12:34:56.789 - 1.500 s = 12:34:55.289.
    QTest::newRow("ahead") << qint64(1551443696789) << qint64(1500) << "2019-03-01 12:34:55.289";
    // A negative offset moves the time later: 56.789 + 1.500 = 58.289.
    QTest::newRow("behind") << qint64(1551443696789) << qint64(-1500) << "2019-03-01 12:34:58.289";
    QTest::newRow("epoch") << qint64(0) << qint64(0) << "1970-01-01 00:00:00.000";
    // Results beyond the representable range, or an offset of kInt64Min, leave the label empty.
    QTest::newRow("beyond the latest") << kInt64Max << qint64(-1) << "";
    QTest::newRow("beyond the earliest") << kInt64Min << qint64(1) << "";
    QTest::newRow("most negative offset") << qint64(1551443696789) << kInt64Min << "";
}

void tst_InfoWidget::sourceTime()
{
    QFETCH(qint64, systemTime);
    QFETCH(qint64, lastOffset);
    QFETCH(QString, text);

    Page page;
    // The stratum stays GpsStratum from record(), so the source time is shown.
    StateData state = record();
    state.setSystemTime(systemTime);
    state.setLastOffsetMs(lastOffset);
    page.feedState(state);
    QCOMPARE(page.text("source_time_value"), text);
}

void tst_InfoWidget::recordLabels_data()
{
    QTest::addColumn<Field>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<Colour>>("colours");

    // One row per receiver state. The position column is what the coordinates label must show,
    // empty for every state but serviceable.
    const struct
    {
        int state;
        const char *text;
        Colour colour;
        const char *position;
    } receiverStates[] = {
        {0, "Serviceable", Ok, "10.50000, -20.25000"},
        {1, "COM-port open error", Error, ""},
        {2, "No data", Error, ""},
        {3, "Data analysis error", Error, ""},
        {4, "Incorrect data", Error, ""},
        {5, "No 1PPS", Error, ""},
        {6, "Disabled", Normal, ""},
        // No such state: the label keeps what the serviceable record before it showed.
        {7, "Serviceable", Ok, ""},
    };
    for (const auto &receiver : receiverStates) {
        QTest::newRow(qPrintable(QStringLiteral("receiver %1").arg(receiver.state)))
            << GpsState << QVariant(receiver.state) << QStringList{"gnss_state_value", "gnss_geo_coords_value"}
            << QStringList{receiver.text, receiver.position} << QList<Colour>{receiver.colour, Normal};
    }

    const struct
    {
        int state;
        const char *text;
        Colour colour;
    } correctorStates[] = {
        {0, "Normal", Ok}, {1, "No permission", Error}, {2, "Internal error", Error}, {3, "Internal error", Error}};
    for (const auto &corrector : correctorStates) {
        QTest::newRow(qPrintable(QStringLiteral("corrector %1").arg(corrector.state)))
            << CorrectorState << QVariant(corrector.state) << QStringList{"time_corrector_state_value"}
            << QStringList{corrector.text} << QList<Colour>{corrector.colour};
    }

    // Error flag bits 4, 8 and 16 map to these three labels in order.
    const QStringList ports = {"ntp_resp_primary_value", "ntp_resp_secondary_value", "kestal_resp_value"};
    QTest::newRow("ports all bound") << ErrorFlags << QVariant(0) << ports << QStringList{"OK", "OK", "OK"}
                                     << QList<Colour>{Ok, Ok, Ok};
    QTest::newRow("ports: primary") << ErrorFlags << QVariant(4) << ports << QStringList{"FAIL", "OK", "OK"}
                                    << QList<Colour>{Error, Ok, Ok};
    QTest::newRow("ports: secondary") << ErrorFlags << QVariant(8) << ports << QStringList{"OK", "FAIL", "OK"}
                                      << QList<Colour>{Ok, Error, Ok};
    QTest::newRow("ports: kestal") << ErrorFlags << QVariant(16) << ports << QStringList{"OK", "OK", "FAIL"}
                                   << QList<Colour>{Ok, Ok, Error};
    // 0xFF00 | 4 | 8 | 16 | 3 sets all three port bits plus bits that belong to none of these
    // labels.
    QTest::newRow("ports none bound, other bits set")
        << ErrorFlags << QVariant(0xFF00 | 4 | 8 | 16 | 3) << ports << QStringList{"FAIL", "FAIL", "FAIL"}
        << QList<Colour>{Error, Error, Error};

    // timeToString, on the uptime and the correction sum.
    const QPair<qint64, const char *> spans[] = {
        {0, "0 ms."},
        {999, "999 ms."},
        {1500, "01.500 secs."},
        {61000, "00:01:01.000"},
        {3600000, "01:00:00.000"},
        {86400000, "1 day 00:00:00.000"},
        {90061001, "1 day 01:01:01.001"},
        {172800000, "2 days 00:00:00.000"},
        {-1, "-1 ms."},
        {-1500, "-01.500 secs."},
        {-90061001, "-1 day 01:01:01.001"},
        {kInt64Max, "106751991167 days 07:12:55.807"},
        {kInt64Min, "-106751991167 days 07:12:55.808"},
    };
    for (const auto &span : spans) {
        const QString text = QString::fromLatin1(span.second);
        QTest::newRow(qPrintable(QStringLiteral("span %1").arg(span.first)))
            << Span << QVariant(span.first) << QStringList{"uptime_value", "correction_sum_value"}
            << QStringList{text, text} << QList<Colour>{Normal, Normal};
    }

    // offsetSec2string, on the last and the peak offset; an offset over a
    // second colours the last one.
    const struct
    {
        double seconds;
        const char *text;
        Colour last;
    } offsets[] = {
        {2.5, "2.5 secs.", Warning},     {-1.0, "-1.0 secs.", Normal},   {0.70001, "0.7 secs.", Normal},
        {0.7, "700.000 ms.", Normal},    {-0.7, "-700.000 ms.", Normal}, {0.0123, "12.300 ms.", Normal},
        {-0.0005, "-0.500 ms.", Normal}, {0.0, "0.000 ms.", Normal},     {12345.67, "12345.7 secs.", Warning},
    };
    for (const auto &offset : offsets) {
        const QString text = QString::fromLatin1(offset.text);
        QTest::newRow(qPrintable(QStringLiteral("offset %1").arg(offset.seconds)))
            << Offset << QVariant(offset.seconds) << QStringList{"last_offset_value", "peak_offset_value"}
            << QStringList{text, text} << QList<Colour>{offset.last, Normal};
    }
}

// What the labels show for one field of a record.
void tst_InfoWidget::recordLabels()
{
    QFETCH(Field, field);
    QFETCH(QVariant, value);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, texts);
    QFETCH(QList<Colour>, colours);

    Page page;
    // A full record is fed first, so the second feed shows what the page replaces or keeps.
    // Receiver state 7 relies on this.
    page.feedState(record());
    StateData state = record();
    switch (field) {
    case GpsState: state.setGpsState(value.toInt()); break;
    case CorrectorState: state.setTimeKeeperState(value.toInt()); break;
    case ErrorFlags: state.setErrorFlags(value.toInt()); break;
    case Span:
        state.setUptime(value.toLongLong());
        state.setCorrectionSum(value.toLongLong());
        break;
    case Offset:
        // Offsets are set in seconds here, unlike the milliseconds used in record().
        state.setLastOffsetSec(value.toDouble());
        state.setPeakOffsetSec(value.toDouble());
        break;
    }
    page.feedState(state);
    for (int i = 0; i < labels.size(); ++i) {
        const QByteArray label = labels.at(i).toLatin1();
        QCOMPARE(page.text(label), texts.at(i));
        QCOMPARE(page.colour(label), colours.at(i));
    }
}

void tst_InfoWidget::localTime_data()
{
    QTest::addColumn<QVariant>("offset"); // invalid: the key is missing
    QTest::addColumn<QString>("text");

    QTest::newRow("east") << QVariant(QStringLiteral("+03:00")) << "UTC+03:00";
    QTest::newRow("west") << QVariant(QStringLiteral("-05:30")) << "UTC-05:30";
    QTest::newRow("zero") << QVariant(QStringLiteral("+00:00")) << "UTC+00:00";
    QTest::newRow("14 hours east") << QVariant(QStringLiteral("+14:00")) << "UTC+14:00";
    QTest::newRow("14 hours west") << QVariant(QStringLiteral("-14:00")) << "UTC-14:00";
    // Seconds in the offset are dropped from the text.
    QTest::newRow("seconds dropped") << QVariant(QStringLiteral("+01:00:01")) << "UTC+01:00";
    QTest::newRow("beyond 14 hours east") << QVariant(QStringLiteral("+14:01")) << "";
    // More than 14 hours, even by one second, leaves the label empty.
    QTest::newRow("beyond 14 hours west") << QVariant(QStringLiteral("-14:00:01")) << "";
    QTest::newRow("unreadable") << QVariant(QString()) << "";
    QTest::newRow("missing") << QVariant() << "";
}

void tst_InfoWidget::localTime()
{
    QFETCH(QVariant, offset);
    QFETCH(QString, text);

    Page page;
    // onConnected is invoked directly, with no service, before any record is fed.
    page.invoke("onConnected");
    QVariantMap status = record().toVM();
    status.insert(QStringLiteral("timeISO8601_offset"), QStringLiteral("+03:00"));
    page.feedState(StateData::fromVM(status));
    // A valid offset is shown first, so the second record must clear it and disable both labels
    // when it is unreadable or missing.
    QCOMPARE(page.text("local_time_value"), QStringLiteral("UTC+03:00"));

    status.remove(QStringLiteral("timeISO8601_offset"));
    // An invalid row leaves the key out altogether, which differs from the row with an empty
    // string.
    if (offset.isValid())
        status.insert(QStringLiteral("timeISO8601_offset"), offset);
    page.feedState(StateData::fromVM(status));
    QCOMPARE(page.text("local_time_value"), text);
    QCOMPARE(page.label("local_time_value")->isEnabled(), !text.isEmpty());
    QCOMPARE(page.label("local_time_label")->isEnabled(), !text.isEmpty());
}

void tst_InfoWidget::configLabels_data()
{
    QTest::addColumn<QVariantMap>("config");
    QTest::addColumn<QStringList>("texts"); // port, servers, limit, step, debug log, adjtimex

    // Numbers are given as doubles and servers as a QVariantList, yet the labels show whole
    // numbers, e.g. 9600.0 gives '9600 baud'.
    const QVariantMap full = {
        {config::GNSS_SERIAL_PORT_NAME, QStringLiteral("/dev/ttyS0")},
        {config::GNSS_SERIAL_PORT_BAUD_RATE, 9600.0},
        {config::GNSS_SERIAL_PORT_PPS_PINOUT, 1.0},
        {config::NTP_SERVERS, QVariantList{QStringLiteral("10.0.0.1:123"), QStringLiteral("ntp.example.org:4123")}},
        {config::OFFSET_LIMIT_MS, 120000.0},
        {config::CORRECTION_STEP_MS, 25.0},
        {config::DEBUG_LOGGING, true},
        {config::ADJTIMEX_TUNING, false},
    };
    const QStringList fullTexts = {"/dev/ttyS0 (9600 baud;PPS=1 pin)",
                                   "10.0.0.1:123, ntp.example.org:4123",
                                   "120 sec.",
                                   "25 ms.",
                                   "enabled",
                                   "disabled"};
    QTest::newRow("full") << full << fullTexts;

    QVariantMap noPin = full;
    noPin.remove(config::GNSS_SERIAL_PORT_PPS_PINOUT);
    QStringList texts = fullTexts;
    texts[0] = "/dev/ttyS0 (9600 baud)";
    QTest::newRow("no pin key") << noPin << texts;

    QVariantMap pinZero = full;
    pinZero.insert(config::GNSS_SERIAL_PORT_PPS_PINOUT, 0);
    texts[0] = "/dev/ttyS0 (9600 baud;PPS=0 pin)";
    QTest::newRow("pin 0") << pinZero << texts;

    QVariantMap noBaud = noPin;
    noBaud.remove(config::GNSS_SERIAL_PORT_BAUD_RATE);
    // Without a baud rate, the label shows 0 baud.
    texts[0] = "/dev/ttyS0 (0 baud)";
    QTest::newRow("no baud rate") << noBaud << texts;

    QVariantMap placeholders = full;
    // Percent placeholders in the name must appear exactly as they are, with no substitution.
    placeholders.insert(config::GNSS_SERIAL_PORT_NAME, QStringLiteral("/dev/%2%3%1"));
    texts[0] = "/dev/%2%3%1 (9600 baud;PPS=1 pin)";
    QTest::newRow("placeholders in the port name") << placeholders << texts;

    QVariantMap noPort = full;
    noPort.insert(config::GNSS_SERIAL_PORT_NAME, QString());
    // An empty port name empties the whole port label, baud rate and pin included.
    texts[0] = "";
    QTest::newRow("empty port name") << noPort << texts;

    QVariantMap other = full;
    // 119999 ms is truncated to '119 sec.', not rounded to 120.
    other.insert(config::OFFSET_LIMIT_MS, 119999);
    other.insert(config::CORRECTION_STEP_MS, 1500);
    other.insert(config::DEBUG_LOGGING, false);
    other.insert(config::ADJTIMEX_TUNING, true);
    other.insert(config::NTP_SERVERS, QVariantList());
    QTest::newRow("other values") << other
                                  << QStringList{fullTexts[0], "", "119 sec.", "1500 ms.", "disabled", "enabled"};

    // With nothing configured, numbers show zero and both flags read 'disabled'.
    QTest::newRow("empty") << QVariantMap() << QStringList{"", "", "0 sec.", "0 ms.", "disabled", "disabled"};
}

void tst_InfoWidget::configLabels()
{
    QFETCH(QVariantMap, config);
    QFETCH(QStringList, texts);

    Page page;
    page.feedConfig(config);
    const char *labels[] = {"gnss_port_value",       "server_list_value", "offset_limit_value",
                            "correction_step_value", "debug_log_value",   "adjtimex_tuning_value"};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(page.text(labels[i]), texts.at(i));
    // No record has been fed, so the limit label stays uncoloured whatever the limit.
    QCOMPARE(page.colour("offset_limit_value"), Normal);
}

void tst_InfoWidget::skyViewFedWhileOpen()
{
    const visible_satellite_list sats = {visible_satellite(satellite_gps, 5, 127, 45, 180, 40),
                                         visible_satellite(satellite_glonass, 70, -3, 20, 90, 25)};
    // Pairs per system that match the record below: GPS (1, 1) and GLONASS (0, 1), the count first
    // and then the visible count.
    QMap<SatelliteSystem, QPair<int, int>> counts;
    counts.insert(satellite_gps, qMakePair(1, 1));
    counts.insert(satellite_glonass, qMakePair(0, 1));

    Page page;
    StateData state = record();
    state.setGpsSatelliteCount(1);
    state.setGpsVisibleSatelliteCount(1);
    state.setGlonassSatelliteCount(0);
    state.setGlonassVisibleSatelliteCount(1);
    page.service.setState(state);
    page.service.setSatellites(sats);
    QCOMPARE(page.connectWith(LoopbackBlock::host(55), {{config::DEBUG_LOGGING, false}}, QStringLiteral("sky")),
             QString());
    QTRY_VERIFY_WITH_TIMEOUT(page.view->isEnabled(), WAIT_MS);

    QSignalSpy needSats(page.view.get(), &InfoWidget::setNeedSats);
    QToolButton *button = page.view->findChild<QToolButton *>(QStringLiteral("sats_button"));
    QVERIFY(button);
    // The cursor is placed first, because the sky view opens at the cursor plus (2, 2).
    QCursor::setPos(300, 200);
    QTest::mouseClick(button, Qt::LeftButton);

    GnssWidget *sky = page.view->findChild<GnssWidget *>();
    QVERIFY(sky);
    QVERIFY(sky->isVisible());
    QCOMPARE(sky->pos(), QCursor::pos() + QPoint(2, 2));
    QCOMPARE(needSats.size(), 2); // once as it is shown, once from the button
    QCOMPARE(needSats.at(0).at(0).toBool(), true);
    QCOMPARE(needSats.at(1).at(0).toBool(), true);

    // The controller was asked for satellites, and the sky view draws what came.
    QTRY_VERIFY_WITH_TIMEOUT(!page.service.requests(sim::ServiceSim::Sats).isEmpty(), WAIT_MS);
    const QImage fed = skyImage(sky->size(), sats, counts);
    // Compared with a directly fed view of the same size, polled until the satellites have come
    // through the controller.
    QTRY_VERIFY_WITH_TIMEOUT(image(sky) == fed, WAIT_MS);

    needSats.clear();
    QCursor::setPos(100, 80);
    // A second click reuses the open view and moves it to the new cursor position, emitting
    // setNeedSats only once.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(page.view->findChildren<GnssWidget *>().size(), 1);
    QCOMPARE(sky->pos(), QCursor::pos() + QPoint(2, 2));
    QCOMPARE(needSats.size(), 1);
    QCOMPARE(needSats.at(0).at(0).toBool(), true);

    // Emptied, left open, and the wish for satellites stands.
    needSats.clear();
    page.controller->disconnectFromService();
    QTRY_VERIFY_WITH_TIMEOUT(!page.view->isEnabled(), WAIT_MS);
    QVERIFY(sky->isVisible());
    // After disconnecting, the view draws as one fed with no satellites and no counts.
    QVERIFY(image(sky) == skyImage(sky->size(), {}, {}));
    QVERIFY(needSats.isEmpty());

    // Hiding the view withdraws the request with a single setNeedSats(false).
    sky->hide();
    QCOMPARE(needSats.size(), 1);
    QCOMPARE(needSats.at(0).at(0).toBool(), false);
}

void tst_InfoWidget::skyViewOnlyOnDemand()
{
    Page page;
    StateData state = record();
    state.setGpsSatelliteCount(3);
    state.setGpsVisibleSatelliteCount(1);
    // Satellites and a state are fed before any sky view exists.
    page.feedSats({visible_satellite(satellite_gps, 5, 127, 45, 180, 40)});
    page.feedState(state);
    // Data alone never creates a sky view; only showGnssWidget does.
    QVERIFY(!page.view->findChild<GnssWidget *>());

    // What came before the sky view existed was dropped.
    page.invoke("showGnssWidget");
    // A QPointer turns null when its widget is deleted, so the check after deletion cannot reach a
    // freed object.
    QPointer<GnssWidget> sky = page.view->findChild<GnssWidget *>();
    QVERIFY(sky);
    QVERIFY(sky->isVisible());
    QVERIFY(image(sky) == skyImage(sky->size(), {}, {}));

    // Deleted directly, after which showGnssWidget must build and show a new view rather than
    // reuse the old one.
    delete sky.data();
    page.invoke("showGnssWidget");
    sky = page.view->findChild<GnssWidget *>();
    QVERIFY(sky);
    QVERIFY(sky->isVisible());
}

// QTEST_MAIN creates the application object the widgets need and runs each test slot in
// declaration order.
QTEST_MAIN(tst_InfoWidget)
#include "tst_infowidget.moc"

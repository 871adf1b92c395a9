#include "ConfigData.h"
#include "Controller.h"
#include "ControllerRig.h"
#include "InfoWidget.h"
#include "LabelLook.h"
#include "LoopbackBlock.h"
#include "MainWindow.h"
#include "ServiceSim.h"
#include "SettingsWidget.h"
#include "ValueLabel.h"
#include "Waiting.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace orvel;
using fixture::WAIT_MS;

namespace {

// The window on a controller that runs on a thread of its own, as the program builds it.
class Rig
{
public:
    Rig()
        : controller(controllerRig.controller())
        , window(new MainWindow(controller, nullptr))
    {
    }

    QToolBar *toolbar() const { return window->findChild<QToolBar *>(QStringLiteral("toolbar")); }
    QComboBox *addressBox() const { return toolbar()->findChild<QComboBox *>(QString(), Qt::FindDirectChildrenOnly); }
    QAction *connectAction() const
    {
        for (QAction *action : toolbar()->actions()) {
            if (action->isCheckable())
                return action;
        }
        return nullptr;
    }
    QTabWidget *tabs() const { return window->findChild<QTabWidget *>(QStringLiteral("tabWidget")); }
    QString statusText() const { return window->statusBar()->currentMessage(); }

    void typeAddress(const QString &address)
    {
        QLineEdit *edit = addressBox()->lineEdit();
        edit->clear();
        QTest::keyClicks(edit, address);
    }

    // Presses the tool bar's Connect/Disconnect button.
    void pressConnect()
    {
        QWidget *button = toolbar()->widgetForAction(connectAction());
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Shows the window, types the address and presses Connect.
    void connectTo(const QString &address)
    {
        window->show();
        typeAddress(address);
        pressConnect();
    }

    // Torn down in reverse: the window, then the controller's thread.
    ControllerRig controllerRig;
    Controller *controller;
    std::unique_ptr<MainWindow> window;
};

QStringList storedAddresses()
{
    return QSettings().value(QStringLiteral("address_list")).toStringList();
}

StateData serviceState()
{
    StateData state;
    state.setVersion(QStringLiteral("3.0.7"));
    state.setStratum(StateData::GpsStratum);
    return state;
}

// A service that answers with a state and a configuration, on `address`.
bool serve(sim::ServiceSim &service, const QString &address)
{
    service.setState(serviceState());
    service.setConfig({{QStringLiteral("servers"), QStringList{QStringLiteral("127.0.0.1:123")}}});
    return LoopbackBlock::listenOn(service, QHostAddress(address));
}

// A geometry as the window saves it.
QByteArray geometryAsSaved(const QRect &geometry)
{
    QWidget window;
    window.setGeometry(geometry);
    return window.saveGeometry();
}

// The room that the window's screen leaves for it, less the frame around it.
QSize roomFor(const QWidget *window)
{
    return window->screen()->availableGeometry().size() - (window->frameGeometry().size() - window->size());
}

// Every step of a layout or a repaint is a posted event that posts the next,
// and events posted while events are delivered wait for the next round:
// twenty rounds deliver the longest such chain several times over.
void settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

// The information page of a shown window, fed as the controller would feed it.
class ShownPage
{
public:
    // Shown at `size`, or at the size the window takes by itself.
    explicit ShownPage(Rig &rig, const QSize &size = QSize())
        : m_rig(rig)
        , page(rig.window->findChild<InfoWidget *>())
    {
        if (size.isValid())
            rig.window->resize(size);
        rig.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.window.get(), WAIT_MS));
        QVERIFY(page);
    }

    void connect(const QVariantMap &config) const
    {
        QVERIFY(QMetaObject::invokeMethod(page, "onConnected"));
        QVERIFY(QMetaObject::invokeMethod(page, "onConfigChanged", Q_ARG(QVariantMap, config),
                                          Q_ARG(QVariantMap, QVariantMap())));
    }
    void show(const StateData &state) const
    {
        QVERIFY(QMetaObject::invokeMethod(page, "onStateChanged", Q_ARG(orvel::StateData, state),
                                          Q_ARG(orvel::StateData, StateData())));
        settle();
    }
    void disconnect() const
    {
        QVERIFY(QMetaObject::invokeMethod(page, "onDisconnected"));
        settle();
    }

    // What the window shows of its tabs on the screen: the pixels painted, not a fresh rendering.
    QImage onScreen() const
    {
        const QPixmap window = QGuiApplication::primaryScreen()->grabWindow(m_rig.window->winId());
        const QTabWidget *tabs = m_rig.tabs();
        return window.toImage().copy(QRect(tabs->mapTo(m_rig.window.get(), QPoint()), tabs->size()));
    }

private:
    Rig &m_rig;

public:
    InfoWidget *const page;
};

// A receiver on USB as Linux names it, and a list of eleven servers.
QVariantMap longConfig()
{
    QStringList servers;
    for (int i = 1; i <= 11; ++i)
        servers << QStringLiteral("ntp%1.pool.timekeeper.net:123").arg(i, 2, 10, QLatin1Char('0'));
    return {{config::GNSS_SERIAL_PORT_NAME,
             QStringLiteral("/dev/serial/by-id/usb-u-blox_AG_-_www.u-blox.com_u-blox_7_-_GPS_GNSS_Receiver-if00")},
            {config::GNSS_SERIAL_PORT_BAUD_RATE, 9600},
            {config::GNSS_SERIAL_PORT_PPS_PINOUT, 1},
            {config::NTP_SERVERS, servers},
            {config::OFFSET_LIMIT_MS, 120000},
            {config::CORRECTION_STEP_MS, 25}};
}

// The application's font for as long as it lives.
class FontScope
{
public:
    explicit FontScope(int points)
        : m_before(QApplication::font())
    {
        QFont font = m_before;
        font.setPointSize(points);
        QApplication::setFont(font);
    }
    ~FontScope() { QApplication::setFont(m_before); }

private:
    const QFont m_before;
};

QVariantMap ordinaryConfig()
{
    return {
        {config::GNSS_SERIAL_PORT_NAME, QStringLiteral("/dev/ttyS0")},
        {config::GNSS_SERIAL_PORT_BAUD_RATE, 9600},
        {config::NTP_SERVERS, QStringList{QStringLiteral("192.168.1.8:123"), QStringLiteral("ntp.example.org:123")}},
        {config::OFFSET_LIMIT_MS, 120000},
        {config::CORRECTION_STEP_MS, 25}};
}

// The record of a running service `second` seconds on: its times and offsets move.
StateData runningState(int second)
{
    StateData state = serviceState();
    state.setCurrentSource(QStringLiteral("GNSS"));
    state.setUptime(3600000 + 1000 * second);
    state.setLastSyncUptime(3600000 + 1000 * second - 700 - second % 7);
    state.setSystemTime(1551443696789 + 1000 * second);
    state.setLastOffsetMs(second % 13);
    state.setLastOffsetSec((second % 13) / 1000.0);
    state.setPeakOffsetSec(0.0125);
    state.setCorrectionSum(1000 * (second % 5));
    state.setGpsLatitude(10.5);
    state.setGpsLongitude(-20.25);
    return state;
}

// Whether `label` shows `end` as the end of its text: its right-hand part
// looks as that of a label of the same kind and size that shows `end` alone.
bool showsAtItsEnd(QLabel *label, const QString &end)
{
    QLabel alone(end);
    dressAs(&alone, label);
    // A label with a frame keeps half an x from it.
    const QFontMetrics metrics = label->fontMetrics();
    const int part = label->contentsMargins().right() + metrics.horizontalAdvance(QLatin1Char('x')) / 2
                     + metrics.horizontalAdvance(end);
    const QRect right(label->width() - part, 0, part, label->height());
    return label->grab().toImage().copy(right) == alone.grab().toImage().copy(right);
}

enum WindowWidth {
    AsNeeded,
    ScreenWide,
    AsItWas
};

enum Values {
    OrdinaryValues,
    LongValues
};

enum History {
    SteadyUpdates,
    LongerValue,
    LongerValueUnseen,
    ShorterValue,
    Disconnected,
    RightToLeft
};

// Records which widgets paint.
class PaintLog : public QObject
{
public:
    explicit PaintLog(QWidget *window)
    {
        for (QWidget *widget : window->findChildren<QWidget *>())
            widget->installEventFilter(this);
    }

    QStringList painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted << (watched->objectName().isEmpty() ? QString::fromLatin1(watched->metaObject()->className())
                                                        : watched->objectName());
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

Q_DECLARE_METATYPE(History)
Q_DECLARE_METATYPE(Values)
Q_DECLARE_METATYPE(WindowWidth)

class tst_MainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void firstStart();
    void savedAddresses_data();
    void savedAddresses();
    void savedGeometry();
    void savedGeometryKeptOnScreen_data();
    void savedGeometryKeptOnScreen();
    void geometryStoredWhenStoreDiffers();
    void connectingRemembersAddress_data();
    void connectingRemembersAddress();

    void linkEnds_data();
    void linkEnds();
    void serviceNeverAnswers();
    void aboutBox();

    void serviceTextsOfAnyLength();
    void portShownWithItsRate_data();
    void portShownWithItsRate();
    void serverListWraps_data();
    void serverListWraps();
    void windowOnItsScreen_data();
    void windowOnItsScreen();
    void minimumWithLongValues_data();
    void minimumWithLongValues();
    void steadyUpdateRepaintsOnlyItsLabels();
    void pageAsFreshAfterUpdates_data();
    void pageAsFreshAfterUpdates();

private:
    QTemporaryDir m_config_home;
};

void tst_MainWindow::initTestCase()
{
    QVERIFY(m_config_home.isValid());
    // Before the first settings object: the store's location is fixed then.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config_home.path()));
    QCoreApplication::setOrganizationName(QStringLiteral("OSTREL"));
    QCoreApplication::setApplicationName(QStringLiteral("ORVEL Control Panel"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.4-2-gabc1234 [#main]"));
    Q_INIT_RESOURCE(orvel_monitor);
    qRegisterMetaType<orvel::StateData>("orvel::StateData");
    qRegisterMetaType<orvel::visible_satellite_list>("orvel::visible_satellite_list");
    // The offscreen platform's screen is 800 x 600. With its own font, and
    // with a desktop's too, the page with ordinary values needs more than
    // that: in a smaller font, a page that follows a service has room to grow.
    QApplication::setFont(QFont(QStringLiteral("Sans Serif"), 7));
}

void tst_MainWindow::init()
{
    QSettings().clear();
}

void tst_MainWindow::firstStart()
{
    Rig rig;
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get(), WAIT_MS));

    // The form's size, where the screen has room for it.
    QCOMPARE(rig.window->size(), QSize(800, 600).boundedTo(roomFor(rig.window.get())));
    QVERIFY(rig.window->screen()->availableGeometry().contains(rig.window->frameGeometry()));
    QCOMPARE(rig.window->windowTitle(), QStringLiteral("ORVEL Control Panel"));
    QCOMPARE(rig.window->windowIcon().availableSizes(), QList<QSize>() << QSize(66, 66));

    QComboBox *box = rig.addressBox();
    QVERIFY(box);
    QCOMPARE(box->count(), 0);
    QVERIFY(box->isEnabled());
    QVERIFY(!box->currentText().contains(QRegularExpression(QStringLiteral("\\d"))));
    QCOMPARE(box->lineEdit()->inputMask(), QStringLiteral("000.000.000.000;_"));
    QCOMPARE(box->minimumWidth(), box->maximumWidth());

    QAction *connect = rig.connectAction();
    QVERIFY(connect);
    QCOMPARE(connect->text(), QStringLiteral("Connect"));
    QVERIFY(!connect->isChecked());

    // Address box, Connect, a separator, About.
    const QList<QAction *> actions = rig.toolbar()->actions();
    QCOMPARE(actions.size(), 4);
    QCOMPARE(rig.toolbar()->widgetForAction(actions.at(0)), box);
    QCOMPARE(actions.at(1), connect);
    QVERIFY(actions.at(2)->isSeparator());
    QCOMPARE(actions.at(3)->text(), QStringLiteral("About"));
    QCOMPARE(actions.at(3)->icon().availableSizes(), QList<QSize>() << QSize(512, 512));

    QTabWidget *tabs = rig.tabs();
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Information"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Settings"));
    // Each page in a scroll area of its own.
    const auto page = [tabs](int index) {
        const auto *area = qobject_cast<QScrollArea *>(tabs->widget(index));
        return area ? area->widget() : nullptr;
    };
    QVERIFY(qobject_cast<InfoWidget *>(page(0)));
    QVERIFY(qobject_cast<SettingsWidget *>(page(1)));
    QCOMPARE(tabs->currentIndex(), 0);

    QVERIFY(rig.statusText().isEmpty());
    QVERIFY(rig.window->menuWidget() == nullptr);
}

void tst_MainWindow::savedAddresses_data()
{
    QTest::addColumn<QVariant>("addressList"); // invalid: absent
    QTest::addColumn<QVariant>("lastAddress"); // invalid: absent
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("current");

    const QStringList three{"10.0.0.1", "127.0.0.1", "192.168.0.1"};
    QTest::newRow("last selects its item") << QVariant(three) << QVariant("127.0.0.1") << three << 1;
    QTest::newRow("last selects the final item") << QVariant(three) << QVariant("192.168.0.1") << three << 2;
    QTest::newRow("last matching none") << QVariant(three) << QVariant("127.0.0.2") << three << 0;
    QTest::newRow("last matching only a prefix")
        << QVariant(QStringList{"127.0.0.1", "127.0.0.10"}) << QVariant("127.0.0.10")
        << QStringList{"127.0.0.1", "127.0.0.10"} << 1;
    QTest::newRow("list without last") << QVariant(three) << QVariant() << three << 0;
    QTest::newRow("last without list") << QVariant() << QVariant("127.0.0.1") << QStringList() << -1;
}

void tst_MainWindow::savedAddresses()
{
    QFETCH(QVariant, addressList);
    QFETCH(QVariant, lastAddress);
    QFETCH(QStringList, items);
    QFETCH(int, current);

    {
        QSettings settings;
        if (addressList.isValid())
            settings.setValue(QStringLiteral("address_list"), addressList);
        if (lastAddress.isValid())
            settings.setValue(QStringLiteral("last_address"), lastAddress);
    }

    Rig rig;
    QComboBox *box = rig.addressBox();
    QStringList shown;
    for (int i = 0; i < box->count(); ++i)
        shown << box->itemText(i);
    QCOMPARE(shown, items);
    QCOMPARE(box->currentIndex(), current);
    if (current >= 0)
        QCOMPARE(box->currentText(), items.at(current));
    QVERIFY(!rig.connectAction()->isChecked());
}

void tst_MainWindow::savedGeometry()
{
    {
        Rig rig;
        rig.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.window.get(), WAIT_MS));
        // Within the screen (the offscreen platform's is 800 x 600), which a restored window keeps to.
        rig.window->resize(700, 580);
        QTRY_COMPARE_WITH_TIMEOUT(rig.window->size(), QSize(700, 580), WAIT_MS);
    }
    QVERIFY(QSettings().contains(QStringLiteral("geometry")));

    // The saved geometry wins over the form's size.
    Rig rig;
    QCOMPARE(rig.window->size(), QSize(700, 580));
}

void tst_MainWindow::savedGeometryKeptOnScreen_data()
{
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<bool>("fits"); // the screen, at the size saved

    // A window that a long text once made 32767 pixels wide.
    QTest::newRow("wider than the screen") << QRect(5000, 3000, 32767, 1000) << false;
    QTest::newRow("taller than the screen") << QRect(10, 10, 700, 5000) << false;
    QTest::newRow("partly off the screen") << QRect(-300, 20, 700, 560) << true;
    QTest::newRow("off the screen") << QRect(-5000, 4000, 700, 560) << true;
}

// A window too large for the screen is made to fit it; any other is where
// the toolkit puts it back, which is where it was saved unless it would be
// out of sight altogether.
void tst_MainWindow::savedGeometryKeptOnScreen()
{
    QFETCH(QRect, saved);
    QFETCH(bool, fits);

    QSettings().setValue(QStringLiteral("geometry"), geometryAsSaved(saved));
    QWidget bare;
    bare.restoreGeometry(geometryAsSaved(saved));
    Rig rig;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    if (fits) {
        QCOMPARE(rig.window->pos(), bare.pos());
        QCOMPARE(rig.window->size(), saved.size().expandedTo(rig.window->minimumSize()));
        if (available.intersects(saved))
            QCOMPARE(rig.window->pos(), saved.topLeft());
    } else {
        QVERIFY(available.contains(rig.window->geometry()));
        QCOMPARE(rig.window->size(), saved.size().boundedTo(available.size()));
    }

    // Shown, the window gains the frame of the platform around that.
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get(), WAIT_MS));
    QVERIFY(rig.window->width() <= available.width());
    QVERIFY(rig.window->height() <= available.height());
}

void tst_MainWindow::geometryStoredWhenStoreDiffers()
{
    Rig rig;
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get(), WAIT_MS));

    // Something else wrote the store: the next move or resize writes the
    // window's geometry again, though the window itself has not changed.
    QSettings().setValue(QStringLiteral("geometry"), QByteArray("elsewhere"));
    QMoveEvent move(rig.window->pos(), rig.window->pos());
    QCoreApplication::sendEvent(rig.window.get(), &move);
    QCOMPARE(QSettings().value(QStringLiteral("geometry")).toByteArray(), rig.window->saveGeometry());

    QSettings().remove(QStringLiteral("geometry"));
    QResizeEvent resize(rig.window->size(), rig.window->size());
    QCoreApplication::sendEvent(rig.window.get(), &resize);
    QCOMPARE(QSettings().value(QStringLiteral("geometry")).toByteArray(), rig.window->saveGeometry());
}

void tst_MainWindow::connectingRemembersAddress_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("addressList");

    // The window connects to each address typed, where nothing listens.
    const auto host = &LoopbackBlock::host;
    QTest::newRow("one address twice") << QStringList() << QStringList{host(90), host(90)} << QStringList{host(90)};
    // By text, not by value: "100" comes before "91".
    QTest::newRow("sorted by text") << QStringList() << QStringList{host(91), host(100)}
                                    << QStringList{host(100), host(91)};
    QTest::newRow("joins the stored list") << QStringList{host(95), host(99)} << QStringList{host(97), host(95)}
                                           << QStringList{host(95), host(97), host(99)};
}

void tst_MainWindow::connectingRemembersAddress()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, typed);
    QFETCH(QStringList, addressList);

    if (!stored.isEmpty())
        QSettings().setValue(QStringLiteral("address_list"), stored);

    Rig rig;
    rig.window->show();
    QComboBox *box = rig.addressBox();
    QAction *connect = rig.connectAction();
    for (const QString &address : typed) {
        rig.typeAddress(address);
        rig.pressConnect();
        QVERIFY(connect->isChecked());
        QCOMPARE(connect->text(), QStringLiteral("Disconnect"));
        QVERIFY(!box->isEnabled());
        QCOMPARE(QSettings().value(QStringLiteral("last_address")).toString(), address);

        rig.pressConnect();
        QVERIFY(!connect->isChecked());
        QCOMPARE(connect->text(), QStringLiteral("Connect"));
        QVERIFY(box->isEnabled());
    }
    QCOMPARE(storedAddresses(), addressList);
    // The box offers new addresses only from the next start on.
    QCOMPARE(box->count(), stored.size());

    Rig restarted;
    QCOMPARE(restarted.addressBox()->count(), addressList.size());
    QCOMPARE(restarted.addressBox()->currentText(), typed.last());
}

void tst_MainWindow::linkEnds_data()
{
    QTest::addColumn<bool>("byTheOperator");

    QTest::newRow("the service stops") << false;
    QTest::newRow("the operator disconnects") << true;
}

// However the link ends, the window reports it, unchecks its action and has
// the controller disconnect, which empties its configuration.
void tst_MainWindow::linkEnds()
{
    QFETCH(bool, byTheOperator);

    sim::ServiceSim service;
    QVERIFY(serve(service, LoopbackBlock::host(92)));

    Rig rig;
    rig.connectTo(LoopbackBlock::host(92));
    QTRY_COMPARE_WITH_TIMEOUT(rig.statusText(), QStringLiteral("Connection established."), WAIT_MS);
    QAction *connect = rig.connectAction();
    if (byTheOperator) {
        rig.pressConnect();
        QCOMPARE(connect->text(), QStringLiteral("Connect"));
        QVERIFY(rig.addressBox()->isEnabled());
    } else {
        QVERIFY(connect->isChecked());
        QTRY_VERIFY_WITH_TIMEOUT(!rig.controller->config().isEmpty(), WAIT_MS);
        service.close();
    }

    QTRY_COMPARE_WITH_TIMEOUT(rig.statusText(), QStringLiteral("The peer disconnected."), WAIT_MS);
    QVERIFY(!connect->isChecked());
    QCOMPARE(connect->text(), QStringLiteral("Connect"));
    QVERIFY(rig.addressBox()->isEnabled());
    // The operator's disconnect emptied it before the controller reported the link down.
    if (byTheOperator)
        QVERIFY(rig.controller->config().isEmpty());
    // Only a disconnect empties the controller's configuration: the window asked for it.
    QTRY_VERIFY_WITH_TIMEOUT(rig.controller->config().isEmpty(), WAIT_MS);
}

void tst_MainWindow::serviceNeverAnswers()
{
    sim::ServiceSim service;
    service.setBehaviour(sim::ServiceSim::Status, sim::Behaviour::status(500));
    service.setBehaviour(sim::ServiceSim::ConfigGet, sim::Behaviour::status(500));
    QVERIFY(LoopbackBlock::listenOn(service, LoopbackBlock::address(94)));

    Rig rig;
    rig.connectTo(LoopbackBlock::host(94));
    // Three failed polls: the link never came online, so nothing ends the connection.
    QTRY_VERIFY_WITH_TIMEOUT(service.requests(sim::ServiceSim::Status).size() >= 3, WAIT_MS);
    QVERIFY(rig.connectAction()->isChecked());
    QCOMPARE(rig.connectAction()->text(), QStringLiteral("Disconnect"));
    QVERIFY(rig.statusText().isEmpty());
}

void tst_MainWindow::aboutBox()
{
    Rig rig;
    rig.window->show();

    QString title;
    QString text;
    bool seen = false;
    // The box is modal: read and close it from within its own event loop.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen = true;
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    poll.start(20);

    rig.toolbar()->actions().at(3)->trigger();
    poll.stop();

    QVERIFY(seen);
    QCOMPARE(title, QStringLiteral("About"));
    QCOMPARE(text, QStringLiteral("This is an utility for monitoring<br> and configuration the <b>ORVEL Service</b>"
                                  "<br><br>Version: <b>1.4-2-gabc1234 [#main]</b>"));
}

// A service whose texts are a mebibyte long: the window keeps the width that
// ordinary texts gave it, the labels show a bounded part of each text, and
// what the operator does still takes effect while such texts keep arriving.
void tst_MainWindow::serviceTextsOfAnyLength()
{
    sim::ServiceSim service;
    StateData state = serviceState();
    state.setCurrentSource(QStringLiteral("GNSS"));
    service.setState(state);
    service.setConfig(ordinaryConfig());
    QVERIFY(LoopbackBlock::listenOn(service, LoopbackBlock::address(210)));

    Rig rig;
    rig.connectTo(LoopbackBlock::host(210));
    const auto text = [&](const char *label) {
        const QLabel *found = rig.window->findChild<QLabel *>(QLatin1String(label));
        return found ? found->text() : QStringLiteral("<no such label>");
    };
    QTRY_COMPARE_WITH_TIMEOUT(text("version_value"), QStringLiteral("3.0.7"), WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(text("gnss_port_value"), QStringLiteral("/dev/ttyS0 (9600 baud)"), WAIT_MS);
    settle();
    const int width = rig.window->width();

    const QString giant(1 << 20, QLatin1Char('x'));
    const QString shown = giant;
    state.setVersion(giant);
    state.setCurrentSource(giant);
    service.setState(state);
    QVariantMap config = ordinaryConfig();
    config.insert(config::GNSS_SERIAL_PORT_NAME, giant);
    config.insert(config::NTP_SERVERS, QStringList{giant});
    service.setConfig(config);
    QTRY_COMPARE_WITH_TIMEOUT(text("version_value"), shown, WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(text("server_list_value"), shown, WAIT_MS);
    QCOMPARE(text("source_value"), shown);
    QCOMPARE(text("gnss_port_value"), shown + QStringLiteral(" (9600 baud)"));
    settle();
    QCOMPARE(rig.window->width(), width);

    rig.pressConnect();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.window->findChild<InfoWidget *>()->isEnabled(), WAIT_MS);
    QCOMPARE(rig.statusText(), QStringLiteral("The peer disconnected."));
    QVERIFY(rig.controller->config().isEmpty());
}

void tst_MainWindow::portShownWithItsRate_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<WindowWidth>("window");

    QTest::newRow("a short name") << "/dev/ttyUSB0" << AsNeeded;
    QTest::newRow("a receiver's name, wider than the screen leaves")
        << "/dev/serial/by-id/usb-u-blox_AG_-_www.u-blox.com_u-blox_7_-_GPS_GNSS_Receiver-if00" << ScreenWide;
    QTest::newRow("wider than the screen") << QString(4000, QLatin1Char('p')) << AsItWas;
}

// A port name is shown whole where the screen has room for it, the window
// growing as need be. A longer one gives way, not the rate and pin that
// follow it, in a window as wide as the screen; one wider than the screen
// takes no more room than an ordinary one.
void tst_MainWindow::portShownWithItsRate()
{
    QFETCH(QString, port);
    QFETCH(WindowWidth, window);

    Rig rig;
    ShownPage shown(rig, QSize(0, 0));
    QVariantMap config = ordinaryConfig();
    config.insert(config::GNSS_SERIAL_PORT_PPS_PINOUT, 1);
    shown.connect(config);
    shown.show(runningState(1));
    const int width = rig.window->width();
    config.insert(config::GNSS_SERIAL_PORT_NAME, port);
    shown.connect(config);
    settle();

    const QString rate = QStringLiteral(" (9600 baud;PPS=1 pin)");
    QLabel *label = rig.window->findChild<QLabel *>(QStringLiteral("gnss_port_value"));
    QVERIFY(label);
    QCOMPARE(label->text(), port + rate);
    const int needed = label->fontMetrics().horizontalAdvance(port + rate);
    const int available = rig.window->screen()->availableGeometry().width();
    switch (window) {
    case AsNeeded:
        QVERIFY(label->width() > needed);
        QVERIFY(rig.window->frameGeometry().width() <= available);
        break;
    case ScreenWide:
        QVERIFY(label->width() < needed);
        QCOMPARE(rig.window->frameGeometry().width(), available);
        break;
    case AsItWas:
        // Give or take the room of a few characters: the label asks for that of an ordinary name.
        QVERIFY(label->width() < needed);
        QVERIFY(qAbs(rig.window->width() - width) <= 5 * label->fontMetrics().averageCharWidth());
        break;
    }
    QVERIFY(showsAtItsEnd(label, rate));
}

void tst_MainWindow::serverListWraps_data()
{
    QTest::addColumn<int>("servers");
    QTest::addColumn<bool>("scrolls");

    QTest::newRow("two") << 2 << false;
    QTest::newRow("twelve") << 12 << false;
    QTest::newRow("more than the screen has lines for") << 400 << true;
}

// The servers wrap inside their label, which grows, and the window with it,
// as far as the screen has room; beyond that the page scrolls.
void tst_MainWindow::serverListWraps()
{
    QFETCH(int, servers);
    QFETCH(bool, scrolls);

    Rig rig;
    ShownPage shown(rig, QSize(0, 0));
    QStringList list;
    for (int i = 0; i < servers; ++i)
        list << QStringLiteral("10.0.%1.%2:123").arg(i / 200).arg(i % 200 + 1);
    QVariantMap config = ordinaryConfig();
    config.insert(config::NTP_SERVERS, list);
    shown.connect(config);
    shown.show(runningState(1));

    QLabel *label = rig.window->findChild<QLabel *>(QStringLiteral("server_list_value"));
    QVERIFY(label);
    QCOMPARE(label->text(), list.join(QStringLiteral(", ")));
    const QRect available = rig.window->screen()->availableGeometry();
    QVERIFY(available.contains(rig.window->frameGeometry()));
    QVERIFY(label->height() >= label->heightForWidth(label->width()));
    const auto *area = qobject_cast<QScrollArea *>(rig.tabs()->currentWidget());
    QVERIFY(area);
    QCOMPARE(area->verticalScrollBar()->isVisible(), scrolls);
}

void tst_MainWindow::windowOnItsScreen_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<Values>("values");
    QTest::addColumn<QRect>("saved"); // null: none saved

    // At 7 points the page fits the offscreen screen; at 12 points it does not.
    QTest::newRow("start size, ordinary values") << 7 << OrdinaryValues << QRect();
    QTest::newRow("start size, long values") << 7 << LongValues << QRect();
    QTest::newRow("start size, large font") << 12 << OrdinaryValues << QRect();
    QTest::newRow("start size, large font, long values") << 12 << LongValues << QRect();
    QTest::newRow("saved larger than the screen") << 9 << LongValues << QRect(0, 0, 3000, 2000);
}

// Whatever the screen, the font and the values, the window lies on its
// screen, and every fixed caption and every value but the service's free
// texts shows whole: where the page does not fit, it scrolls.
void tst_MainWindow::windowOnItsScreen()
{
    QFETCH(int, points);
    QFETCH(Values, values);
    QFETCH(QRect, saved);

    const FontScope font(points);
    if (!saved.isNull())
        QSettings().setValue(QStringLiteral("geometry"), geometryAsSaved(saved));
    Rig rig;
    ShownPage shown(rig);
    shown.connect(values == LongValues ? longConfig() : ordinaryConfig());
    StateData state = runningState(1);
    if (values == LongValues) {
        state.setVersion(QStringLiteral("2.4.1-rc3+build.20261217.1234-debian12-amd64"));
        state.setCurrentSource(QStringLiteral("ntp01.pool.timekeeper.net:123"));
    }
    shown.show(state);

    const QRect available = rig.window->screen()->availableGeometry();
    QVERIFY(available.contains(rig.window->frameGeometry()));
    const QSize room = roomFor(rig.window.get());
    QVERIFY(rig.window->minimumWidth() <= room.width() && rig.window->minimumHeight() <= room.height());
    QVERIFY(shown.page->width() >= shown.page->minimumSizeHint().width());
    for (const QLabel *label : shown.page->findChildren<QLabel *>()) {
        const auto *value = qobject_cast<const ValueLabel *>(label);
        if (value && value->isShortenable())
            continue;
        const QSize whole = value ? QSize(value->wholeWidth(), label->minimumSizeHint().height())
                                  : label->minimumSizeHint();
        QVERIFY2(label->width() >= whole.width() && label->height() >= whole.height(),
                 qPrintable(QStringLiteral("%1 (%2): %3 x %4, needs %5 x %6")
                                .arg(label->objectName(), label->text())
                                .arg(label->width())
                                .arg(label->height())
                                .arg(whole.width())
                                .arg(whole.height())));
    }
}

void tst_MainWindow::minimumWithLongValues_data()
{
    QTest::addColumn<QString>("field");

    QTest::newRow("a receiver's port name") << "port";
    QTest::newRow("eleven servers") << "servers";
    QTest::newRow("a long version") << "version";
    QTest::newRow("a server as the source") << "source";
    QTest::newRow("all of them") << "all";
}

// A long value makes the window open larger where the screen has room, but
// makes its minimum no wider than ordinary values make it: the operator can
// make the window as small again.
void tst_MainWindow::minimumWithLongValues()
{
    QFETCH(QString, field);

    Rig rig;
    ShownPage shown(rig, QSize(0, 0));
    shown.connect(ordinaryConfig());
    shown.show(runningState(1));
    const QSize ordinary = rig.window->minimumSize();
    const int width = rig.window->width();

    QVariantMap config = ordinaryConfig();
    const QVariantMap longer = longConfig();
    StateData state = runningState(1);
    const bool all = field == QLatin1String("all");
    if (all || field == QLatin1String("port"))
        config.insert(config::GNSS_SERIAL_PORT_NAME, longer.value(config::GNSS_SERIAL_PORT_NAME));
    if (all || field == QLatin1String("servers"))
        config.insert(config::NTP_SERVERS, longer.value(config::NTP_SERVERS));
    if (all || field == QLatin1String("version"))
        state.setVersion(QStringLiteral("2.4.1-rc3+build.20261217.1234-debian12-amd64"));
    if (all || field == QLatin1String("source"))
        state.setCurrentSource(QStringLiteral("ntp01.pool.timekeeper.net:123"));
    shown.connect(config);
    shown.show(state);

    QVERIFY(rig.window->width() > width);
    QVERIFY(rig.window->screen()->availableGeometry().contains(rig.window->frameGeometry()));
    const QSize now = rig.window->minimumSize();
    QVERIFY2(now.width() <= ordinary.width() + 40,
             qPrintable(QStringLiteral("%1 > %2 + 40").arg(now.width()).arg(ordinary.width())));
    rig.window->resize(ordinary);
    settle();
    QCOMPARE(rig.window->width(), qMax(ordinary.width(), now.width()));
}

// A record that changes only what some labels say, not how much room they
// need, repaints those labels and nothing else: not the page, not its tab.
void tst_MainWindow::steadyUpdateRepaintsOnlyItsLabels()
{
    Rig rig;
    ShownPage shown(rig);
    shown.connect(ordinaryConfig());
    shown.show(runningState(1));

    const QList<QLabel *> labels = shown.page->findChildren<QLabel *>();
    QMap<QLabel *, QPair<QString, QSize>> before;
    for (QLabel *label : labels)
        before.insert(label, qMakePair(label->text(), label->sizeHint()));
    PaintLog log(rig.window.get());
    shown.show(runningState(2));

    QStringList changed;
    for (QLabel *label : labels) {
        QCOMPARE(label->sizeHint(), before.value(label).second);
        if (label->text() != before.value(label).first)
            changed << label->objectName();
    }
    QVERIFY(changed.size() >= 4);
    changed.sort();
    log.painted.sort();
    QCOMPARE(log.painted, changed);
}

void tst_MainWindow::pageAsFreshAfterUpdates_data()
{
    QTest::addColumn<History>("history");

    // The last three fail where the tab widget's layout filter lets no layout request through.
    QTest::newRow("two hundred records") << SteadyUpdates;
    QTest::newRow("a value shrinks") << ShorterValue;
    QTest::newRow("the link drops") << Disconnected;
    QTest::newRow("a value grows") << LongerValue;
    QTest::newRow("a value grows while the other tab is shown") << LongerValueUnseen;
    QTest::newRow("right to left") << RightToLeft;
}

// What the screen shows of a page that has followed a service for a while is
// what a page shows that is given the last state alone: no repaint left out,
// and where a value needs more or less room, the page laid out again.
void tst_MainWindow::pageAsFreshAfterUpdates()
{
    QFETCH(History, history);

    StateData last = runningState(200);
    StateData longer = last;
    // Wider than any other value of its column, not so long that it is shortened.
    longer.setVersion(QStringLiteral("3.0.7-rc2+build.20190301.1234.5678"));
    const Qt::LayoutDirection direction = history == RightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
    QImage followed;
    QSize size;
    {
        Rig rig;
        // As small as it goes, so that it has room to grow on the screen.
        ShownPage shown(rig, QSize(0, 0));
        shown.connect(ordinaryConfig());
        switch (history) {
        case SteadyUpdates:
            for (int second = 0; second < 200; ++second)
                shown.show(runningState(second));
            shown.show(last);
            break;
        case LongerValue:
        case LongerValueUnseen: {
            shown.show(last);
            const int width = rig.window->width();
            if (history == LongerValueUnseen)
                rig.tabs()->setCurrentIndex(1);
            shown.show(longer);
            rig.tabs()->setCurrentIndex(0);
            settle();
            // The window makes room for it.
            QVERIFY(rig.window->width() > width);
            last = longer;
            break;
        }
        case ShorterValue:
            shown.show(longer);
            shown.show(last);
            break;
        case Disconnected:
            shown.show(last);
            shown.disconnect();
            break;
        case RightToLeft:
            shown.show(last);
            rig.window->setLayoutDirection(direction);
            settle();
            break;
        }
        followed = shown.onScreen();
        size = rig.window->size();
    }

    Rig rig;
    rig.window->setLayoutDirection(direction);
    ShownPage shown(rig, size);
    if (history != Disconnected) {
        shown.connect(ordinaryConfig());
        shown.show(last);
    }
    settle();
    QCOMPARE(rig.window->size(), size);
    const QImage fresh = shown.onScreen();
    QVERIFY(!fresh.isNull());
    QCOMPARE(followed.size(), fresh.size());
    QVERIFY(followed == fresh);
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"

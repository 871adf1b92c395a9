#include "Controller.h"
#include "ControllerRig.h"
#include "InfoWidget.h"
#include "LoopbackBlock.h"
#include "MainWindow.h"
#include "ServiceSim.h"
#include "SettingsWidget.h"
#include "Waiting.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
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
    QComboBox *addressBox() const
    {
        return toolbar()->findChild<QComboBox *>(QString(), Qt::FindDirectChildrenOnly);
    }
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

// A service that answers with a state and a configuration, on `address`.
bool serve(sim::ServiceSim &service, const QString &address)
{
    StateData state;
    state.setVersion(QStringLiteral("3.0.7"));
    state.setStratum(StateData::GpsStratum);
    service.setState(state);
    service.setConfig({{QStringLiteral("servers"), QStringList{QStringLiteral("127.0.0.1:123")}}});
    return LoopbackBlock::listenOn(service, QHostAddress(address));
}

} // namespace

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
    void geometryStoredWhenStoreDiffers();
    void connectingRemembersAddress_data();
    void connectingRemembersAddress();

    void linkMessages();
    void disconnectWhileOnline();
    void serviceNeverAnswers();
    void aboutBox();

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

    QCOMPARE(rig.window->size(), QSize(800, 600));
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
    QVERIFY(qobject_cast<InfoWidget *>(tabs->widget(0)));
    QVERIFY(qobject_cast<SettingsWidget *>(tabs->widget(1)));
    QCOMPARE(tabs->currentIndex(), 0);

    QVERIFY(rig.statusText().isEmpty());
    QVERIFY(rig.window->menuWidget() == nullptr);
}

void tst_MainWindow::savedAddresses_data()
{
    QTest::addColumn<QVariant>("addressList");  // invalid: absent
    QTest::addColumn<QVariant>("lastAddress");  // invalid: absent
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
        rig.window->resize(900, 700);
        QTRY_COMPARE_WITH_TIMEOUT(rig.window->size(), QSize(900, 700), WAIT_MS);
    }
    QVERIFY(QSettings().contains(QStringLiteral("geometry")));

    // The saved geometry wins over the form's size.
    Rig rig;
    QCOMPARE(rig.window->size(), QSize(900, 700));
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
    QTest::newRow("one address twice")
            << QStringList() << QStringList{host(90), host(90)} << QStringList{host(90)};
    // By text, not by value: "100" comes before "91".
    QTest::newRow("sorted by text")
            << QStringList() << QStringList{host(91), host(100)}
            << QStringList{host(100), host(91)};
    QTest::newRow("joins the stored list")
            << QStringList{host(95), host(99)} << QStringList{host(97), host(95)}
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

void tst_MainWindow::linkMessages()
{
    sim::ServiceSim service;
    QVERIFY(serve(service, LoopbackBlock::host(92)));

    Rig rig;
    rig.connectTo(LoopbackBlock::host(92));
    QTRY_COMPARE_WITH_TIMEOUT(rig.statusText(), QStringLiteral("Connection established."), WAIT_MS);
    QVERIFY(rig.connectAction()->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(!rig.controller->config().isEmpty(), WAIT_MS);

    service.close();
    QTRY_COMPARE_WITH_TIMEOUT(rig.statusText(), QStringLiteral("The peer disconnected."), WAIT_MS);
    QAction *connect = rig.connectAction();
    QVERIFY(!connect->isChecked());
    QCOMPARE(connect->text(), QStringLiteral("Connect"));
    QVERIFY(rig.addressBox()->isEnabled());
    // Only a disconnect empties the controller's configuration: the window asked for it.
    QTRY_VERIFY_WITH_TIMEOUT(rig.controller->config().isEmpty(), WAIT_MS);
}

void tst_MainWindow::disconnectWhileOnline()
{
    sim::ServiceSim service;
    QVERIFY(serve(service, LoopbackBlock::host(93)));

    Rig rig;
    rig.connectTo(LoopbackBlock::host(93));
    QTRY_COMPARE_WITH_TIMEOUT(rig.statusText(), QStringLiteral("Connection established."), WAIT_MS);

    rig.pressConnect();
    QCOMPARE(rig.connectAction()->text(), QStringLiteral("Connect"));
    QVERIFY(rig.addressBox()->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(rig.statusText(), QStringLiteral("The peer disconnected."), WAIT_MS);
    QVERIFY(!rig.connectAction()->isChecked());
    QVERIFY(rig.controller->config().isEmpty());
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

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"

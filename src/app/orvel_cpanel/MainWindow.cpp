#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "Controller.h"
#include "InfoWidget.h"
#include "PageScrollArea.h"
#include "ScreenFitFilter.h"
#include "SettingsWidget.h"
#include "TabLayoutFilter.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QStringList>

namespace {

const QString SETTINGS_KEY_GEOMETRY = QStringLiteral("geometry");
const QString SETTINGS_KEY_ADDRESS_LIST = QStringLiteral("address_list");
const QString SETTINGS_LAST_ADDRESS = QStringLiteral("last_address");

// Rewriting the store flushes it to disk. Every start restores the saved
// geometry and showing the window then moves and resizes it to that same
// geometry, so a geometry already stored is not written again.
void storeGeometry(const QByteArray &geometry)
{
    QSettings settings;
    if (settings.value(SETTINGS_KEY_GEOMETRY) != QVariant(geometry))
        settings.setValue(SETTINGS_KEY_GEOMETRY, geometry);
}

} // namespace

namespace orvel {

MainWindow::MainWindow(orvel::Controller *controller, QWidget *parent)
    : QMainWindow(parent)
    , m_controller(controller)
    , m_ui(new Ui::MainWindow)
    , m_address_combobox(new QComboBox(this))
    , m_connect_action(new QAction(this))
{
    m_ui->setupUi(this);

    m_ui->toolbar->addWidget(m_address_combobox);
    m_ui->toolbar->addAction(m_connect_action);
    m_ui->toolbar->addSeparator();

    // Each page scrolls where even its minimum size does not fit the screen.
    m_ui->tabWidget->addTab(new PageScrollArea(new InfoWidget(controller, this), this), tr("Information"));
    m_ui->tabWidget->addTab(new PageScrollArea(new SettingsWidget(controller, this), this), tr("Settings"));
    new TabLayoutFilter(m_ui->tabWidget);
    auto *screen_fit = new ScreenFitFilter(this);

    QAction *about_action = new QAction(tr("About"), this);
    m_ui->toolbar->addAction(about_action);
    about_action->setIcon(QIcon(QStringLiteral(":/icons/about.png")));
    connect(about_action, &QAction::triggered, this, &MainWindow::showAboutDialog);

    m_address_combobox->setEditable(true);
    m_address_combobox->lineEdit()->setInputMask(QStringLiteral("000.000.000.000;_"));
    const QFontMetrics metrics(QApplication::font());
    m_address_combobox->setFixedWidth(metrics.boundingRect(QStringLiteral("  255.255.255.255  ")).width()
                                      + m_address_combobox->height());

    QSettings settings;
    if (settings.contains(SETTINGS_KEY_ADDRESS_LIST)) {
        m_address_combobox->addItems(settings.value(SETTINGS_KEY_ADDRESS_LIST).toStringList());
        if (settings.contains(SETTINGS_LAST_ADDRESS)) {
            const int index = m_address_combobox->findText(settings.value(SETTINGS_LAST_ADDRESS).toString(),
                                                           Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (index >= 0)
                m_address_combobox->setCurrentIndex(index);
        }
    }
    if (settings.contains(SETTINGS_KEY_GEOMETRY))
        restoreGeometry(settings.value(SETTINGS_KEY_GEOMETRY).toByteArray());
    // The form's start size and a saved geometry alike, where the screen is smaller.
    screen_fit->keepOnScreen();

    // Connected only now, and never checked here: the panel does not connect by itself at start.
    m_connect_action->setText(tr("Connect"));
    m_connect_action->setCheckable(true);
    connect(m_connect_action, &QAction::toggled, this, &MainWindow::onConnectionClicked);
    // The controller's link signals are private to it: reachable by signature only.
    connect(m_controller, SIGNAL(connected()), this, SLOT(onConnected()));
    connect(m_controller, SIGNAL(disconnected()), this, SLOT(onDisconnected()));
}

MainWindow::~MainWindow()
{
    delete m_ui;
}

void MainWindow::showAboutDialog()
{
    QMessageBox::about(this, tr("About"),
                       tr("This is an utility for monitoring<br> ")
                           + tr("and configuration the <b>ORVEL Service</b><br><br>")
                           + tr("Version: <b>%1</b>").arg(QCoreApplication::applicationVersion()));
}

void MainWindow::onConnectionClicked(bool checked)
{
    if (!checked) {
        m_connect_action->setText(tr("Connect"));
        m_address_combobox->setEnabled(true);
        m_controller->disconnectFromService();
        return;
    }

    m_connect_action->setText(tr("Disconnect"));
    m_address_combobox->setEnabled(false);

    const QString address = m_address_combobox->currentText();
    if (!address.isNull())
        m_controller->connectToService(address);

    // The box itself keeps its items: a new address is offered from the next start on.
    QSettings settings;
    QStringList addresses = settings.value(SETTINGS_KEY_ADDRESS_LIST).toStringList();
    addresses.append(address);
    addresses.removeDuplicates();
    addresses.sort();
    settings.setValue(SETTINGS_KEY_ADDRESS_LIST, addresses);
    settings.setValue(SETTINGS_LAST_ADDRESS, address);
}

void MainWindow::onConnected()
{
    m_ui->statusbar->showMessage(tr("Connection established."));
}

void MainWindow::onDisconnected()
{
    m_ui->statusbar->showMessage(tr("The peer disconnected."));
    // Ends the connection too, which stops the controller's polling.
    m_connect_action->setChecked(false);
}

void MainWindow::moveEvent(QMoveEvent *)
{
    storeGeometry(saveGeometry());
}

void MainWindow::resizeEvent(QResizeEvent *)
{
    storeGeometry(saveGeometry());
}

} // namespace orvel

// The toolkit's own cost of the control panel's window: its three forms built
// from the same .ui files, with the same icons, tool bars and tabs, shown, and
// no controller or logic behind them. The start-up and steady-state benchmarks
// measure the control panel against it.
#include "ui_InfoWidget.h"
#include "ui_MainWindow.h"
#include "ui_SettingsWidget.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    QMainWindow window;
    Ui::MainWindow main;
    main.setupUi(&window);

    auto *address = new QComboBox(&window);
    address->setEditable(true);
    address->lineEdit()->setInputMask(QStringLiteral("000.000.000.000;_"));
    main.toolbar->addWidget(address);
    auto *connect = new QAction(QStringLiteral("Connect"), &window);
    connect->setCheckable(true);
    main.toolbar->addAction(connect);
    main.toolbar->addSeparator();
    main.toolbar->addAction(QIcon(QStringLiteral(":/icons/about.png")), QStringLiteral("About"));

    auto *information = new QWidget(&window);
    Ui::InfoWidget informationForm;
    informationForm.setupUi(information);
    main.tabWidget->addTab(information, QStringLiteral("Information"));

    auto *settings = new QWidget(&window);
    Ui::SettingsWidget settingsForm;
    settingsForm.setupUi(settings);
    settingsForm.toolbar->addAction(QIcon(QStringLiteral(":/icons/undo.png")), QString());
    settingsForm.toolbar->addAction(QIcon(QStringLiteral(":/icons/redo.png")), QString());
    main.tabWidget->addTab(settings, QStringLiteral("Settings"));

    window.show();
    return app.exec();
}

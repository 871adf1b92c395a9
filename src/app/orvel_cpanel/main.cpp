// The ORVEL Control Panel: monitors and configures one ORVEL Service.

#include "Controller.h"
#include "MainWindow.h"
#include "Satellite.h"
#include "StateData.h"
#include "crashlogger.h"
#include "orvel_version.h"
#include "utils.h"

#include <QApplication>
#include <QMetaType>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <cstdio>

#ifdef QT_STATIC
#include <QtPlugin>
Q_IMPORT_PLUGIN(QXcbIntegrationPlugin)
Q_IMPORT_PLUGIN(QXcbGlxIntegrationPlugin)
Q_IMPORT_PLUGIN(QXcbEglIntegrationPlugin)
Q_IMPORT_PLUGIN(QGifPlugin)
Q_IMPORT_PLUGIN(QICNSPlugin)
Q_IMPORT_PLUGIN(QICOPlugin)
Q_IMPORT_PLUGIN(QJpegPlugin)
Q_IMPORT_PLUGIN(QTgaPlugin)
Q_IMPORT_PLUGIN(QTiffPlugin)
Q_IMPORT_PLUGIN(QWbmpPlugin)
Q_IMPORT_PLUGIN(QWebpPlugin)
#endif

int main(int argc, char *argv[])
{
    initCrashlogger();

    // Takes the toolkit's own options, so it comes before ours (and needs a display).
    QApplication app(argc, argv);

    // Also the name of the settings store: looked up before any translation is
    // loaded, so it stays the same in every language.
    QCoreApplication::setOrganizationName(QStringLiteral("OSTREL"));
    QCoreApplication::setApplicationName(QObject::tr("ORVEL Control Panel"));
    QCoreApplication::setApplicationVersion(
        QStringLiteral("%1 [#%2]").arg(QStringLiteral(ORVEL_BUILD_DESCRIBE), QStringLiteral(ORVEL_BUILD_BRANCH)));

    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.contains(QLatin1String("--version")) || arguments.contains(QLatin1String("-v"))) {
        std::printf("%s\n", qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    if (arguments.contains(QLatin1String("-d")) || arguments.contains(QLatin1String("--debug")))
        orvel::setDebugLoggingEnabled(true);

    orvel::loadTranslation();
    Q_INIT_RESOURCE(orvel_monitor);

    // The controller's signals carry these from "ctrl" to the GUI thread.
    qRegisterMetaType<orvel::StateData>("orvel::StateData");
    qRegisterMetaType<orvel::visible_satellite_list>("orvel::visible_satellite_list");

    // On the heap: the thread is made before the window and deleted before it, an
    // order that two automatic objects, destroyed in reverse, cannot keep.
    QThread *controller_thread = new QThread;
    orvel::Controller *controller = new orvel::Controller(nullptr);
    controller_thread->setObjectName(QStringLiteral("ctrl"));
    controller->moveToThread(controller_thread);
    // Both run in "ctrl", where the controller starts and is destroyed.
    QObject::connect(controller_thread, &QThread::finished, controller, &QObject::deleteLater);
    QObject::connect(controller_thread, &QThread::started, controller, [controller] { controller->start(); });
    controller_thread->start();

    orvel::MainWindow window(controller, nullptr);
    window.show();
    const int result = app.exec();

    // The controller goes before anything its signals reach.
    controller_thread->quit();
    controller_thread->wait();
    delete controller_thread;

    return result;
}

#include "FuzzSupport.h"

#include "Controller.h"
#include "InfoWidget.h"
#include "JsonReading.h"
#include "SettingsWidget.h"

#include <QApplication>
#include <QMetaObject>
#include <QAbstractButton>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

int checkAnswerObject(const uint8_t *data, size_t size, void (*check)(const QVariantMap &answer))
{
    const QVariantMap answer = orvel::readJsonObject(bytes(data, size));
    if (!answer.isEmpty())
        check(answer);
    return 0;
}

namespace {

// Millions of inputs: the views' warnings would drown the fuzzer's own output.
void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::abort();
    }
}

} // namespace

struct Views::Private
{
    orvel::Controller controller;
    orvel::InfoWidget info{&controller, nullptr};
    orvel::SettingsWidget settings{&controller, nullptr};
    orvel::StateData previous_state;
    QVariantMap previous_config;
};

Views &Views::instance()
{
    static Views *views = new Views; // kept to the end, as the program keeps its pages
    return *views;
}

Views::Views()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quiet);
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
    qRegisterMetaType<orvel::StateData>("orvel::StateData");
    qRegisterMetaType<orvel::visible_satellite_list>("orvel::visible_satellite_list");

    d = new Private;
    // Online, and with the sky view open, as while the operator watches it.
    QMetaObject::invokeMethod(&d->controller, "connected", Qt::DirectConnection);
    d->info.findChild<QAbstractButton *>(QStringLiteral("sats_button"))->click();
    // Fonts and styles load once, here, not inside the first input.
    d->info.grab();
    d->settings.grab();
}

// The controller's signals are private: they are raised by name, as the
// toolkit delivers them.
void Views::showState(const orvel::StateData &state)
{
    QMetaObject::invokeMethod(&d->controller, "stateChanged", Qt::DirectConnection, Q_ARG(orvel::StateData, state),
                              Q_ARG(orvel::StateData, d->previous_state));
    d->previous_state = state;
}

void Views::showConfig(const QVariantMap &config)
{
    QMetaObject::invokeMethod(&d->controller, "configChanged", Qt::DirectConnection, Q_ARG(QVariantMap, config),
                              Q_ARG(QVariantMap, d->previous_config));
    d->previous_config = config;
}

void Views::showSats(const orvel::visible_satellite_list &sats)
{
    Q_EMIT d->controller.satsReveived(sats);
}

} // namespace fuzz

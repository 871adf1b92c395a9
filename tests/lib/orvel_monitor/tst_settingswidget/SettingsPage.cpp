#include "SettingsPage.h"

#include "ConfigData.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QtTest>

using namespace orvel;

namespace fixture {

QVariantMap serviceConfig()
{
    return {
        {config::OFFSET_LIMIT_MS, 120000},
        {config::CORRECTION_STEP_MS, 25},
        {config::NTP_SERVERS, QStringList{QStringLiteral("192.168.1.8:123"), QStringLiteral("ntp.example.org:123")}},
        {config::GNSS_SERIAL_PORT_NAME, QStringLiteral("/dev/ttyS0")},
        {config::GNSS_SERIAL_PORT_BAUD_RATE, 9600},
        {config::GNSS_SERIAL_PORT_PROTO, QStringLiteral("nmea")},
        {config::GNSS_SERIAL_PORT_STOPBITS, 1},
        {config::GNSS_SERIAL_PORT_PARITY, false},
        {config::GNSS_SERIAL_PORT_FLOWCONTROL, QStringLiteral("none")},
        {config::GNSS_SERIAL_PORT_PPS_PINOUT, 1},
        {config::GNSS_SENDER_SERIAL_PORT_NAME, QStringLiteral("/dev/ttyS1")},
        {config::GNSS_SENDER_SERIAL_PORT_BAUD_RATE, 4800},
        {config::DEBUG_LOGGING, false},
        {config::ADJTIMEX_TUNING, true},
        {config::DISABLE_GPS, false},
        {QStringLiteral("vendor extension"), QVariantMap{{QStringLiteral("level"), 3}}},
    };
}

QJsonObject jsonOf(const QVariantMap &map)
{
    return QJsonObject::fromVariantMap(map);
}

QJsonObject jsonOf(const QByteArray &body)
{
    // A body that is not a JSON object yields an empty QJsonObject, because object() gives an
    // empty object for any non-object document.
    return QJsonDocument::fromJson(body).object();
}

bool ConfigWatch::seen(const QString &tag) const
{
    for (const QVariantMap &config : m_seen) {
        // Matches on each recorded configuration's TAG entry; a configuration without that entry
        // compares as an empty string.
        if (config.value(TAG).toString() == tag)
            return true;
    }
    return false;
}

void ConfigWatch::onConfigChanged(const QVariantMap &current, const QVariantMap &)
{
    // The list is never cleared, so a tag stays seen once it has arrived; each serve needs a tag
    // not used before.
    m_seen << current;
}

Page::Page()
    : controller(controllerRig.controller())
    , view(new SettingsWidget(controller, nullptr))
{
    // Made after the view is built, so the widget's own connection to the controller comes first.
    QObject::connect(controller, SIGNAL(configChanged(QVariantMap,QVariantMap)), &watch,
                                        SLOT(onConfigChanged(QVariantMap,QVariantMap)));
    view->show();
    QApplication::setActiveWindow(view.get());
}

bool Page::connectWith(const QString &address, const QVariantMap &config, const QString &tag)
{
    // If the service cannot be set up, the controller is never told to connect.
    if (!serveTagged(service, address, config, tag))
        return false;
    controller->connectToService(address);
    // Succeeds only when the tagged configuration has arrived and the view is enabled; gives false
    // after WAIT_MS otherwise.
    return QTest::qWaitFor([&] { return watch.seen(tag) && view->isEnabled(); }, WAIT_MS);
}

bool Page::serve(const QVariantMap &config, const QString &tag)
{
    // Only changes what the running service answers; the controller stays connected.
    service.setConfig(tagged(config, tag));
    return QTest::qWaitFor([&] { return watch.seen(tag); }, WAIT_MS);
}

QJsonObject Page::heldWith(const QString &key, const QVariant &value) const
{
    // The held configuration goes through JSON, so it compares directly with a PUT body read by
    // jsonOf.
    QJsonObject held = jsonOf(controller->config());
    held.insert(key, QJsonValue::fromVariant(value));
    return held;
}

void Page::feed(const QVariantMap &config)
{
    // DirectConnection runs the slot at once on this thread, bypassing the controller; QVERIFY
    // fails the test if no slot with this name and signature exists.
    QVERIFY(QMetaObject::invokeMethod(view.get(), "onConfigChanged", Qt::DirectConnection, Q_ARG(QVariantMap, config),
                                      Q_ARG(QVariantMap, QVariantMap())));
}

QString Page::editors() const
{
    // Checkbox states appear as 0 or 1; the fields are joined by " | " in the order listed.
    return QStringList{servers()->text(),
                       offsetLimit()->text(),
                       correctionStep()->text(),
                       portName()->text(),
                       baudRate()->currentText(),
                       QString::number(adjtimex()->isChecked()),
                       QString::number(disableGps()->isChecked()),
                       QString::number(debugLogging()->isChecked())}
        .join(QStringLiteral(" | "));
}

bool takeFocus(QWidget *editor)
{
    editor->setFocus(Qt::OtherFocusReason);
    // Focus may arrive only once the window is active, so this polls instead of checking once.
    return QTest::qWaitFor([editor] { return editor->hasFocus(); }, WAIT_MS);
}

bool operate(QWidget *editor, Action action, const QString &text)
{
    // Without the focus no key is sent and the caller gets false.
    if (!takeFocus(editor))
        return false;
    switch (action) {
    case TypeAndReturn:
        // Ctrl+A selects the current content so that the typed text replaces it.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        break;
    case PasteAndReturn:
        // The clipboard is filled before the paste, and the selection makes the paste replace
        // everything.
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Return);
        break;
    // KeyDown and Space ignore the text argument.
    case KeyDown: QTest::keyClick(editor, Qt::Key_Down); break;
    case Space: QTest::keyClick(editor, Qt::Key_Space); break;
    }
    return true;
}

} // namespace fixture

/*
 * Checks the monitor's settings page against a simulated service over a loopback link, covering
 * both the form built from the designer file and the editing behaviour. Each slot builds its own
 * Page fixture, which holds the view, the controller, the simulated service and the recorded PUT
 * requests, so no state passes from one slot to the next. The form slots read object names, layout
 * cells, size policies and texts directly off the widget tree. The behaviour slots connect, feed
 * or serve configurations and drive the editors with keys or focus changes. They then compare the
 * editors' summary string, the undo history and the JSON bodies the service received.
 */
#include "ConfigData.h"
#include "LoopbackBlock.h"
#include "SettingsPage.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

using namespace orvel;
using namespace fixture;

// QtTest runs each private slot as a test case in declaration order, with initTestCase first; a
// slot that has a matching _data function runs once for each row that function adds.
class tst_SettingsWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void formTexts_data();
    void formTexts();
    void formCells_data();
    void formCells();
    void formEditors();
    void resources();

    void startsDisabledAndEmpty();
    void fillsFromServiceWithoutEditing();
    void showsConfiguration_data();
    void showsConfiguration();
    void focusedEditorKeepsItsValue_data();
    void focusedEditorKeepsItsValue();

    void edits_data();
    void edits();
    void typingSurvivesNewConfiguration();
    void unchangedEditRecordedWithoutSending();
    void undoAndRedo();
    void choiceFollowsOnceLeft_data();
    void choiceFollowsOnceLeft();
    void toolTipsShowServiceTextAsPlainText_data();
    void toolTipsShowServiceTextAsPlainText();
    void disconnectClearsHistory();
    void focusedChoiceKeptWhenTheLinkDrops_data();
    void focusedChoiceKeptWhenTheLinkDrops();
    void editBeforeConfigRecordsNothing();
};

// Runs once before any case. The resource init makes the :/icons paths available to resources()
// and to the toolbar icons. The metatype registrations let the meta-object system handle these
// types by name when signals carry them.
void tst_SettingsWidget::initTestCase()
{
    Q_INIT_RESOURCE(orvel_monitor);
    qRegisterMetaType<StateData>("orvel::StateData");
    qRegisterMetaType<visible_satellite_list>("orvel::visible_satellite_list");
}

// The catalogue keys on these texts as they stand, blanks and spelling included.
void tst_SettingsWidget::formTexts_data()
{
    // Each row names one object, one of its Qt properties and the exact string that property must
    // hold; an empty text means the property must be empty.
    QTest::addColumn<QString>("object");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("text");

    // The port and baud labels share this one tooltip, so both rows compare against the same
    // string.
    const QString serialPort = QStringLiteral(
        "<html><head/><body><p>A serial port for intercommunication with a GPS receiver.</p></body></html>");
    QTest::newRow("title") << "SettingsWidget" << QByteArray("windowTitle") << "Form";
    QTest::newRow("servers") << "ntp_servers_label" << QByteArray("text") << "NTP servers";
    QTest::newRow("servers tip")
        << "ntp_servers_label" << QByteArray("toolTip")
        << "<html><head/><body><p>The list of the NTP servers.</p><p>Additionaly for the <span style=\" "
           "font-style:italic; text-decoration: underline;\">ORVEL Service</span> in the 'Server' mode this list is "
           "used for the 'Priority' functional.</p></body></html>";
    QTest::newRow("receiver") << "gnss_receiver_groupbox" << QByteArray("title") << "GNSS Receiver";
    QTest::newRow("port") << "gnss_port_name_label" << QByteArray("text") << "Serial port";
    QTest::newRow("port tip") << "gnss_port_name_label" << QByteArray("toolTip") << serialPort;
    QTest::newRow("baud") << "gnss_port_baud_rate_label" << QByteArray("text") << "Baud rate";
    QTest::newRow("baud tip") << "gnss_port_baud_rate_label" << QByteArray("toolTip") << serialPort;
    QTest::newRow("corrector") << "time_corrector_groupbox" << QByteArray("title") << "Time corrector";
    QTest::newRow("adjtimex") << "time_corrector_adjtimex_tuning_enabled_checkbox" << QByteArray("text")
                              << "Adjtimex tuning";
    QTest::newRow("adjtimex tip") << "time_corrector_adjtimex_tuning_enabled_checkbox" << QByteArray("toolTip")
                                  << "If it's checked, then the time corrector\nwill tune system time's speed via\n"
                                     "adjtimex() function.";
    QTest::newRow("limit suffix") << "time_corrector_offset_limit_sec_spinbox" << QByteArray("suffix") << " sec.";
    QTest::newRow("disable gps") << "disable_gps" << QByteArray("text") << "Disable GPS";
    QTest::newRow("limit") << "time_corrector_offset_limit_sec_label" << QByteArray("text") << "Correction limit";
    QTest::newRow("limit tip") << "time_corrector_offset_limit_sec_label" << QByteArray("toolTip")
                               << "The maximal absolute value\nfor the offset from the reference,\nwhen the correction "
                                  "will be performed.\nIf  this value is 0, then it will be ignored\nand correction "
                                  "will be performed anyway.\nRecommended value is 120 seconds.";
    QTest::newRow("step suffix") << "time_corrector_correction_step_ms_spinbox" << QByteArray("suffix") << " ms.";
    QTest::newRow("step") << "time_corrector_correction_step_ms_label" << QByteArray("text") << "Step (max.)";
    QTest::newRow("step tip") << "time_corrector_correction_step_ms_label" << QByteArray("toolTip")
                              << "<html><head/><body><p>The maximum value for the correction iteration. If the value "
                                 "of absolute diff between the system time and the 'source' time is less than this "
                                 "value, then current time</p><p>will be corrected by the actual 'diff' value.</p>"
                                 "</body></html>";
    QTest::newRow("debug") << "debug_logging_checkbox" << QByteArray("text") << "Debug logging";
    // The editors carry no tooltip of their own; building each row tag from the object name keeps
    // the tags unique.
    for (const char *silent : {"ntp_servers_lineedit", "gnss_port_name_lineedit", "gnss_port_baud_rate_combobox",
                               "time_corrector_offset_limit_sec_spinbox", "time_corrector_correction_step_ms_spinbox",
                               "disable_gps", "debug_logging_checkbox"})
        QTest::newRow(qPrintable(QStringLiteral("no tip on %1").arg(QLatin1String(silent))))
            << silent << QByteArray("toolTip") << "";
}

void tst_SettingsWidget::formTexts()
{
    QFETCH(QString, object);
    QFETCH(QByteArray, property);
    QFETCH(QString, text);

    Page page;
    // findChild searches only descendants, so the row that names the view itself is matched
    // against the view's own objectName.
    const QObject *found = object == page.view->objectName() ? page.view.get()
                                                             : page.view->findChild<QObject *>(object);
    QVERIFY(found);
    // Reading through property() lets one body check windowTitle, text, title, toolTip and suffix
    // alike; an unknown property gives an invalid variant, whose string is empty.
    QCOMPARE(found->property(property.constData()).toString(), text);
}

void tst_SettingsWidget::formCells_data()
{
    // cell holds row, column, row span and column span, in the order getItemPosition writes them.
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QList<int>>("cell");
    QTest::addColumn<QSizePolicy::Policy>("horizontal");
    QTest::addColumn<QSizePolicy::Policy>("vertical");

    using P = QSizePolicy;
    // The three grids are told apart by their designer names: the page's outer grid and the grids
    // inside the receiver and corrector group boxes.
    const QString form = QStringLiteral("gridLayout_3");
    const QString receiver = QStringLiteral("gridLayout");
    const QString corrector = QStringLiteral("gridLayout_2");
    // For example, the toolbar sits at row 0, column 0 of the outer grid and spans two columns, as
    // do the group boxes and the debug check box below it.
    QTest::newRow("toolbar") << "toolbar" << form << QList<int>{0, 0, 1, 2} << P::Preferred << P::Fixed;
    QTest::newRow("servers label") << "ntp_servers_label" << form << QList<int>{1, 0, 1, 1} << P::Maximum
                                   << P::Preferred;
    QTest::newRow("servers") << "ntp_servers_lineedit" << form << QList<int>{1, 1, 1, 1} << P::Preferred << P::Fixed;
    QTest::newRow("receiver") << "gnss_receiver_groupbox" << form << QList<int>{2, 0, 1, 2} << P::Preferred
                              << P::Preferred;
    QTest::newRow("port label") << "gnss_port_name_label" << receiver << QList<int>{0, 0, 1, 1} << P::Maximum
                                << P::Preferred;
    QTest::newRow("port") << "gnss_port_name_lineedit" << receiver << QList<int>{0, 1, 1, 1} << P::Preferred
                          << P::Fixed;
    QTest::newRow("baud label") << "gnss_port_baud_rate_label" << receiver << QList<int>{1, 0, 1, 1} << P::Maximum
                                << P::Preferred;
    QTest::newRow("baud") << "gnss_port_baud_rate_combobox" << receiver << QList<int>{1, 1, 1, 1} << P::Preferred
                          << P::Fixed;
    QTest::newRow("corrector") << "time_corrector_groupbox" << form << QList<int>{3, 0, 1, 2} << P::Preferred
                               << P::Preferred;
    QTest::newRow("adjtimex") << "time_corrector_adjtimex_tuning_enabled_checkbox" << corrector
                              << QList<int>{2, 0, 1, 2} << P::Minimum << P::Fixed;
    QTest::newRow("limit") << "time_corrector_offset_limit_sec_spinbox" << corrector << QList<int>{0, 1, 1, 1}
                           << P::Preferred << P::Fixed;
    QTest::newRow("disable gps") << "disable_gps" << corrector << QList<int>{3, 0, 1, 2} << P::Minimum << P::Fixed;
    QTest::newRow("limit label") << "time_corrector_offset_limit_sec_label" << corrector << QList<int>{0, 0, 1, 1}
                                 << P::Maximum << P::Preferred;
    QTest::newRow("step") << "time_corrector_correction_step_ms_spinbox" << corrector << QList<int>{1, 1, 1, 1}
                          << P::Preferred << P::Fixed;
    QTest::newRow("step label") << "time_corrector_correction_step_ms_label" << corrector << QList<int>{1, 0, 1, 1}
                                << P::Maximum << P::Preferred;
    QTest::newRow("debug") << "debug_logging_checkbox" << form << QList<int>{4, 0, 1, 2} << P::Minimum << P::Fixed;
}

void tst_SettingsWidget::formCells()
{
    QFETCH(QString, object);
    QFETCH(QString, layout);
    QFETCH(QList<int>, cell);
    QFETCH(QSizePolicy::Policy, horizontal);
    QFETCH(QSizePolicy::Policy, vertical);

    Page page;
    auto *widget = page.view->findChild<QWidget *>(object);
    auto *grid = page.view->findChild<QGridLayout *>(layout);
    QVERIFY(widget);
    QVERIFY(grid);
    // indexOf returns -1 unless the widget is a direct item of this grid, so this check also
    // proves which grid holds it.
    const int index = grid->indexOf(widget);
    QVERIFY(index >= 0);
    int row, column, rowSpan, columnSpan;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    QCOMPARE((QList<int>{row, column, rowSpan, columnSpan}), cell);
    QCOMPARE(widget->sizePolicy().horizontalPolicy(), horizontal);
    QCOMPARE(widget->sizePolicy().verticalPolicy(), vertical);
}

void tst_SettingsWidget::formEditors()
{
    Page page;
    // The limit box works in seconds (0 to 600 by 1) and the step box in milliseconds (0 to 500 by
    // 25); showsConfiguration relies on these bounds when it expects clamped values.
    QCOMPARE(page.offsetLimit()->minimum(), 0);
    QCOMPARE(page.offsetLimit()->maximum(), 600);
    QCOMPARE(page.offsetLimit()->singleStep(), 1);
    QCOMPARE(page.offsetLimit()->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    QVERIFY(page.offsetLimit()->isGroupSeparatorShown());
    QCOMPARE(page.correctionStep()->minimum(), 0);
    QCOMPARE(page.correctionStep()->maximum(), 500);
    QCOMPARE(page.correctionStep()->singleStep(), 25);
    QVERIFY(page.correctionStep()->isGroupSeparatorShown());
    QVERIFY(!page.baudRate()->isEditable());
    for (const QLineEdit *edit : {page.servers(), page.portName()}) {
        QVERIFY(!edit->validator());
        QVERIFY(edit->inputMask().isEmpty());
        // 32767 is QLineEdit's default maximum length, so with no validator or mask neither editor
        // restricts typed text at the widget level.
        QCOMPARE(edit->maxLength(), 32767);
    }

    // The spacer takes the height left below the editors.
    auto *form = page.view->findChild<QGridLayout *>(QStringLiteral("gridLayout_3"));
    QVERIFY(form);
    // The debug check box fills row 4, so row 5 holds the spacer.
    QLayoutItem *last = form->itemAtPosition(5, 0);
    QVERIFY(last && last->spacerItem());
    QCOMPARE(last->spacerItem()->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);

    // Keyboard focus moves through the editors in the order they were made.
    const QList<QWidget *> editors = {page.servers(),        page.portName(),    page.baudRate(),
                                      page.adjtimex(),       page.offsetLimit(), page.disableGps(),
                                      page.correctionStep(), page.debugLogging()};
    // A spin box's inner line edit is what takes the focus, so the walk climbs from each widget up
    // to the editor that owns it and records each editor only the first time it appears.
    QList<QWidget *> chain;
    QWidget *next = page.servers();
    do {
        QWidget *editor = next;
        while (editor && !editors.contains(editor))
            editor = editor->parentWidget();
        if (editor && !chain.contains(editor))
            chain << editor;
        // The focus chain is circular; the walk stops once it comes back round to the servers
        // edit.
        next = next->nextInFocusChain();
    } while (next != page.servers());
    QCOMPARE(chain, editors);
}

void tst_SettingsWidget::resources()
{
    const struct
    {
        const char *path;
        QSize size;
    } icons[] = {{":/icons/undo.png", QSize(256, 193)},
                 {":/icons/redo.png", QSize(256, 193)},
                 {":/icons/orvel-monitor.png", QSize(66, 66)}};
    for (const auto &icon : icons) {
        // Each icon must decode from the compiled resources with the stated pixel size, an alpha
        // channel and some colour; QVERIFY2 names the path that fails.
        const QImage image(QString::fromLatin1(icon.path));
        QVERIFY2(!image.isNull(), icon.path);
        QCOMPARE(image.size(), icon.size);
        QVERIFY2(image.hasAlphaChannel(), icon.path);
        QVERIFY2(!image.allGray(), icon.path);
    }
}

void tst_SettingsWidget::startsDisabledAndEmpty()
{
    Page page;
    QVERIFY(!page.view->isEnabled());
    // The summary joins, in order: servers, offset limit, correction step, port name, baud rate,
    // and the adjtimex, disable-GPS and debug states as 1 or 0. Before any configuration arrives,
    // the first baud rate is shown and the text fields are empty.
    QCOMPARE(page.editors(), QStringLiteral(" | 0 sec. | 0 ms. |  | 1200 baud | 0 | 0 | 0"));

    QComboBox *rates = page.baudRate();
    QCOMPARE(rates->count(), 8);
    // Item data holds each rate as an int, matching the integer value edits() expects to be sent
    // for the baud-rate key.
    const int expected[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    for (int i = 0; i < rates->count(); ++i) {
        QCOMPARE(rates->itemText(i), QStringLiteral("%1 baud").arg(expected[i]));
        QCOMPARE(rates->itemData(i), QVariant(expected[i]));
        QVERIFY(rates->itemIcon(i).isNull());
    }

    // Undo and redo are the only toolbar actions; both start disabled while the history is empty,
    // and each carries an icon but no shortcut.
    QCOMPARE(page.toolbar()->actions().size(), 2);
    QVERIFY(page.history());
    QCOMPARE(page.history()->count(), 0);
    for (QAction *action : {page.undoAction(), page.redoAction()}) {
        QVERIFY(!action->isEnabled());
        QVERIFY(!action->icon().isNull());
        QVERIFY(action->shortcut().isEmpty());
    }
    QCOMPARE(page.undoAction()->text(), QStringLiteral("Undo"));
    QCOMPARE(page.redoAction()->text(), QStringLiteral("Redo"));
}

void tst_SettingsWidget::fillsFromServiceWithoutEditing()
{
    Page page;
    QVERIFY(page.connectWith(LoopbackBlock::host(70), serviceConfig(), QStringLiteral("fill")));
    // Servers are shown with their ports, joined by a comma and a blank; the 1 in the adjtimex
    // position means the served configuration has it switched on.
    QCOMPARE(page.editors(),
             QStringLiteral(
                 "192.168.1.8:123, ntp.example.org:123 | 120 sec. | 25 ms. | /dev/ttyS0 | 9600 baud | 1 | 0 | 0"));
    QCOMPARE(page.history()->count(), 0);
    QVERIFY(!page.undoAction()->isEnabled());
    QVERIFY(page.puts().isEmpty());
}

void tst_SettingsWidget::showsConfiguration_data()
{
    QTest::addColumn<QVariantMap>("before");
    QTest::addColumn<QVariantMap>("config");
    QTest::addColumn<QString>("editors");

    // Rows whose config omits the baud rate, or gives one missing from the list, first feed this
    // map so the box stands at 9600; the test can then see that the box is left there.
    const QVariantMap at9600 = {{config::GNSS_SERIAL_PORT_BAUD_RATE, 9600}};
    // Numbers as they come out of JSON.
    QTest::newRow("every key")
        << QVariantMap()
        << QVariantMap{{config::NTP_SERVERS, QVariantList{"10.0.0.1:123", "b.example:4000"}},
                       {config::OFFSET_LIMIT_MS, 300000.0},
                       {config::CORRECTION_STEP_MS, 75.0},
                       {config::GNSS_SERIAL_PORT_NAME, " /dev/ttyUSB0"},
                       {config::GNSS_SERIAL_PORT_BAUD_RATE, 115200.0},
                       {config::ADJTIMEX_TUNING, true},
                       {config::DISABLE_GPS, true},
                       {config::DEBUG_LOGGING, true}}
        << "10.0.0.1:123, b.example:4000 | 300 sec. | 75 ms. |  /dev/ttyUSB0 | 115200 baud | 1 | 1 | 1";
    // 120500 ms is 120.5 seconds; the shown 120 sec. means the milliseconds are divided by 1000
    // and the fraction is dropped, not rounded.
    QTest::newRow("limit truncated") << QVariantMap() << QVariantMap{{config::OFFSET_LIMIT_MS, 120500}}
                                     << " | 120 sec. | 0 ms. |  | 1200 baud | 0 | 0 | 0";
    // 1999 ms gives 1 sec., not 2, for the same reason.
    QTest::newRow("limit below a second") << QVariantMap() << QVariantMap{{config::OFFSET_LIMIT_MS, 1999}}
                                          << " | 1 sec. | 0 ms. |  | 1200 baud | 0 | 0 | 0";
    // 900000 ms is 900 sec., above the limit box's maximum of 600, so the shown value is clamped
    // to 600.
    QTest::newRow("limit above range") << QVariantMap() << QVariantMap{{config::OFFSET_LIMIT_MS, 900000}}
                                       << " | 600 sec. | 0 ms. |  | 1200 baud | 0 | 0 | 0";
    // -1500 ms lands below the minimum of 0 and is clamped to 0.
    QTest::newRow("limit negative") << QVariantMap() << QVariantMap{{config::OFFSET_LIMIT_MS, -1500}}
                                    << " | 0 sec. | 0 ms. |  | 1200 baud | 0 | 0 | 0";
    // 30 is not a multiple of the step box's singleStep of 25, yet it is shown as given;
    // singleStep governs only stepping.
    QTest::newRow("step off the grid") << QVariantMap() << QVariantMap{{config::CORRECTION_STEP_MS, 30}}
                                       << " | 0 sec. | 30 ms. |  | 1200 baud | 0 | 0 | 0";
    // 1000 ms is clamped to the step box's maximum of 500.
    QTest::newRow("step above range") << QVariantMap() << QVariantMap{{config::CORRECTION_STEP_MS, 1000}}
                                      << " | 0 sec. | 500 ms. |  | 1200 baud | 0 | 0 | 0";
    QTest::newRow("no baud rate") << at9600 << QVariantMap{{config::GNSS_SERIAL_PORT_NAME, "/dev/ttyS2"}}
                                  << " | 0 sec. | 0 ms. | /dev/ttyS2 | 9600 baud | 0 | 0 | 0";
    QTest::newRow("unknown baud rate") << at9600 << QVariantMap{{config::GNSS_SERIAL_PORT_BAUD_RATE, 300}}
                                       << " | 0 sec. | 0 ms. |  | 9600 baud | 0 | 0 | 0";
    // An empty map clears the text fields, zeroes the spin boxes and unchecks the boxes, yet the
    // baud box keeps the 9600 from the served configuration, as in the two rows above.
    QTest::newRow("empty") << serviceConfig() << QVariantMap() << " | 0 sec. | 0 ms. |  | 9600 baud | 0 | 0 | 0";
}

void tst_SettingsWidget::showsConfiguration()
{
    QFETCH(QVariantMap, before);
    QFETCH(QVariantMap, config);
    QFETCH(QString, editors);

    Page page;
    // before sets the starting state; the baud box is the part that visibly keeps it when config
    // omits that key or gives an unknown rate.
    page.feed(before);
    page.feed(config);
    QCOMPARE(page.editors(), editors);
    QCOMPARE(page.history()->count(), 0);
}

void tst_SettingsWidget::focusedEditorKeepsItsValue_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("editors");

    // Everything but the focused editor follows the second configuration.
    QTest::newRow("servers") << "ntp_servers_lineedit"
                             << "10.0.0.1:123 | 2 sec. | 50 ms. | /dev/ttyS2 | 19200 baud | 0 | 1 | 1";
    // The first configuration's 1000 ms shows as 1 sec. and the second's 2000 ms as 2 sec., which
    // is how each row tells which value the focused editor kept.
    QTest::newRow("limit") << "time_corrector_offset_limit_sec_spinbox"
                           << "10.0.0.2:123 | 1 sec. | 50 ms. | /dev/ttyS2 | 19200 baud | 0 | 1 | 1";
    QTest::newRow("step") << "time_corrector_correction_step_ms_spinbox"
                          << "10.0.0.2:123 | 2 sec. | 25 ms. | /dev/ttyS2 | 19200 baud | 0 | 1 | 1";
    QTest::newRow("port") << "gnss_port_name_lineedit"
                          << "10.0.0.2:123 | 2 sec. | 50 ms. | /dev/ttyS1 | 19200 baud | 0 | 1 | 1";
    QTest::newRow("baud") << "gnss_port_baud_rate_combobox"
                          << "10.0.0.2:123 | 2 sec. | 50 ms. | /dev/ttyS2 | 9600 baud | 0 | 1 | 1";
    QTest::newRow("adjtimex") << "time_corrector_adjtimex_tuning_enabled_checkbox"
                              << "10.0.0.2:123 | 2 sec. | 50 ms. | /dev/ttyS2 | 19200 baud | 1 | 1 | 1";
    QTest::newRow("disable gps") << "disable_gps"
                                 << "10.0.0.2:123 | 2 sec. | 50 ms. | /dev/ttyS2 | 19200 baud | 0 | 0 | 1";
    QTest::newRow("debug") << "debug_logging_checkbox"
                           << "10.0.0.2:123 | 2 sec. | 50 ms. | /dev/ttyS2 | 19200 baud | 0 | 1 | 0";
}

void tst_SettingsWidget::focusedEditorKeepsItsValue()
{
    QFETCH(QString, editor);
    QFETCH(QString, editors);

    Page page;
    // Qt gives no focus to widgets inside a disabled parent, and the view starts disabled, so it
    // is enabled by hand here instead of connecting.
    page.view->setEnabled(true); // as when connected
    page.feed({{config::NTP_SERVERS, QStringList{"10.0.0.1:123"}},
               {config::OFFSET_LIMIT_MS, 1000},
               {config::CORRECTION_STEP_MS, 25},
               {config::GNSS_SERIAL_PORT_NAME, "/dev/ttyS1"},
               {config::GNSS_SERIAL_PORT_BAUD_RATE, 9600},
               {config::ADJTIMEX_TUNING, true},
               {config::DISABLE_GPS, false},
               {config::DEBUG_LOGGING, false}});
    QWidget *focused = page.child<QWidget>(editor.toLatin1().constData());
    QVERIFY(focused);
    // The focus must really arrive, or the row would be checking an editor that is not focused.
    QVERIFY(takeFocus(focused));

    const QVariantMap second = {{config::NTP_SERVERS, QStringList{"10.0.0.2:123"}},
                                {config::OFFSET_LIMIT_MS, 2000},
                                {config::CORRECTION_STEP_MS, 50},
                                {config::GNSS_SERIAL_PORT_NAME, "/dev/ttyS2"},
                                {config::GNSS_SERIAL_PORT_BAUD_RATE, 19200},
                                {config::ADJTIMEX_TUNING, false},
                                {config::DISABLE_GPS, true},
                                {config::DEBUG_LOGGING, true}};
    page.feed(second);
    QCOMPARE(page.editors(), editors);

    // Once the operator has left it, the editor follows again.
    QVERIFY(takeFocus(focused == page.servers() ? page.portName() : page.servers()));
    // The same map is fed again, so only the editor that was focused changes, because every other
    // editor already shows these values.
    page.feed(second);
    QCOMPARE(page.editors(), QStringLiteral("10.0.0.2:123 | 2 sec. | 50 ms. | /dev/ttyS2 | 19200 baud | 0 | 1 | 1"));
}

void tst_SettingsWidget::edits_data()
{
    QTest::addColumn<QString>("editor");
    // action picks how operate drives the editor, for example typing then Return, a Down key or
    // Space; typed is empty for the key-only actions.
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariantMap>("served");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");

    const QVariantMap normal = serviceConfig();
    // allOn starts with debug logging and GPS disabling switched on, so the 'off' rows have
    // something to switch off.
    QVariantMap allOn = normal;
    allOn.insert(config::DEBUG_LOGGING, true);
    allOn.insert(config::DISABLE_GPS, true);

    // The leading blank and the host without a port show in the expected value: the blank is
    // dropped, 123 is appended, and the history text quotes the normalised list.
    QTest::newRow("servers") << "ntp_servers_lineedit" << TypeAndReturn << " 10.1.1.1, ntp.example.org:4123" << normal
                             << config::NTP_SERVERS << QVariant(QStringList{"10.1.1.1:123", "ntp.example.org:4123"})
                             << "Change servers to '10.1.1.1:123, ntp.example.org:4123'";
    // The limit is typed in seconds and sent in milliseconds, so 45 becomes 45000, and 600, the
    // box's top value, becomes 600000.
    QTest::newRow("limit") << "time_corrector_offset_limit_sec_spinbox" << TypeAndReturn << "45" << normal
                           << config::OFFSET_LIMIT_MS << QVariant(45000)
                           << "Change the correction threshold maximum to '45 sec.'";
    QTest::newRow("limit at its end") << "time_corrector_offset_limit_sec_spinbox" << TypeAndReturn << "600" << normal
                                      << config::OFFSET_LIMIT_MS << QVariant(600000)
                                      << "Change the correction threshold maximum to '600 sec.'";
    QTest::newRow("step") << "time_corrector_correction_step_ms_spinbox" << TypeAndReturn << "75" << normal
                          << config::CORRECTION_STEP_MS << QVariant(75) << "Change correction step (max.) to '75 ms.'";
    // Unlike server entries, the port name is sent and quoted exactly as typed, blanks included.
    QTest::newRow("port name, untrimmed")
        << "gnss_port_name_lineedit" << TypeAndReturn << "  /dev/ttyUSB1 " << normal << config::GNSS_SERIAL_PORT_NAME
        << QVariant("  /dev/ttyUSB1 ") << "Change GPS port name to '  /dev/ttyUSB1 '";
    // Down moves the box from the served 9600 to the next item in the list, 19200.
    QTest::newRow("baud rate") << "gnss_port_baud_rate_combobox" << KeyDown << QString() << normal
                               << config::GNSS_SERIAL_PORT_BAUD_RATE << QVariant(19200)
                               << "Change GPS port baud rate to '19200 baud'";
    // Check-box history texts quote the new state as 1 or 0.
    QTest::newRow("debug on") << "debug_logging_checkbox" << Space << QString() << normal << config::DEBUG_LOGGING
                              << QVariant(true) << "Change debug logging to '1'";
    QTest::newRow("debug off") << "debug_logging_checkbox" << Space << QString() << allOn << config::DEBUG_LOGGING
                               << QVariant(false) << "Change debug logging to '0'";
    QTest::newRow("adjtimex off") << "time_corrector_adjtimex_tuning_enabled_checkbox" << Space << QString() << normal
                                  << config::ADJTIMEX_TUNING << QVariant(false) << "Change adjtimex tuning to '0'";
    QTest::newRow("disable gps on") << "disable_gps" << Space << QString() << normal << config::DISABLE_GPS
                                    << QVariant(true) << "Change disable gps to '1'";
    QTest::newRow("disable gps off") << "disable_gps" << Space << QString() << allOn << config::DISABLE_GPS
                                     << QVariant(false) << "Change disable gps to '0'";

    // The server list as typed, and as normalised: each valid address once, in its text form.
    const struct
    {
        const char *tag;
        const char *typed;
        // servers is the expected normalised list; the loop below derives the history text from it
        // by joining the entries with a comma and a blank.
        QStringList servers;
    } lists[] = {
        {"one without port", "10.0.0.3", {"10.0.0.3:123"}},
        {"blanks around", "  10.0.0.1:4000 ,   ntp.example.org  ", {"10.0.0.1:4000", "ntp.example.org:123"}},
        {"empty entries", ",10.0.0.1,, ,10.0.0.2,", {"10.0.0.1:123", "10.0.0.2:123"}},
        {"repeats, first kept", "10.0.0.2, 10.0.0.1, 10.0.0.2:123, 10.0.0.1:123", {"10.0.0.2:123", "10.0.0.1:123"}},
        {"case matters", "NTP.example.org, ntp.example.org", {"NTP.example.org:123", "ntp.example.org:123"}},
        {"port 0", "10.0.0.1:0", {"10.0.0.1:123"}},
        {"unreadable ports",
         "10.0.0.1:ntp, 10.0.0.2:65536, 10.0.0.3:-5, 10.0.0.4:",
         {"10.0.0.1:123", "10.0.0.2:123", "10.0.0.3:123", "10.0.0.4:123"}},
        {"two colons", "10.0.0.1:123:5, 10.0.0.2", {"10.0.0.2:123"}},
        {"bad hosts", "-bad-.example, host_name, 10.0.0.5, a..b", {"10.0.0.5:123"}},
        {"nothing valid", " , ::", {}},
        {"everything at once",
         " 10.0.0.1 ,, 10.0.0.1:123, 10.0.0.2:0, 10.0.0.3:x, a:b:c, 10.0.0.4:70000, ntp.example.org:4123",
         {"10.0.0.1:123", "10.0.0.2:123", "10.0.0.3:123", "10.0.0.4:123", "ntp.example.org:4123"}},
    };
    for (const auto &list : lists) {
        QTest::newRow(qPrintable(QStringLiteral("servers: %1").arg(QLatin1String(list.tag))))
            << "ntp_servers_lineedit" << TypeAndReturn << QString::fromLatin1(list.typed) << normal
            << config::NTP_SERVERS << QVariant(list.servers)
            << QStringLiteral("Change servers to '%1'").arg(list.servers.join(QStringLiteral(", ")));
    }
}

// Each edit sends the whole configuration as the service sent it, unknown
// keys included, with its one key changed.
void tst_SettingsWidget::edits()
{
    QFETCH(QString, editor);
    QFETCH(Action, action);
    QFETCH(QString, typed);
    QFETCH(QVariantMap, served);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, text);

    Page page;
    QVERIFY(page.connectWith(LoopbackBlock::host(71), served, QStringLiteral("edits")));
    const QJsonObject expected = page.heldWith(key, value);

    QWidget *edited = page.child<QWidget>(editor.toLatin1().constData());
    // The edit must then stand alone in the history, and its text must quote the normalised value
    // rather than the raw input.
    QVERIFY(operate(edited, action, typed));
    QCOMPARE(page.history()->count(), 1);
    QCOMPARE(page.history()->text(0), text);
    // The undo action's text is the history text with 'Undo ' in front of it.
    QCOMPARE(page.undoAction()->text(), QStringLiteral("Undo ") + text);
    QVERIFY(page.undoAction()->isEnabled());
    QVERIFY(!page.redoAction()->isEnabled());
    // A line edit shows what was typed until the service's answer arrives and the operator leaves it.
    if (const auto *line = qobject_cast<const QLineEdit *>(edited))
        QCOMPARE(line->text(), typed);

    // The PUT crosses the loopback link asynchronously, so the test polls until exactly one has
    // arrived within WAIT_MS; comparing JSON objects rather than raw bytes ignores key order and
    // spacing.
    QTRY_COMPARE_WITH_TIMEOUT(page.puts().size(), 1, WAIT_MS);
    QCOMPARE(jsonOf(page.puts().first().body), expected);
}

// An edit is built on the configuration the controller holds when it
// finishes, not on the one shown when it began.
void tst_SettingsWidget::typingSurvivesNewConfiguration()
{
    Page page;
    QVERIFY(page.connectWith(LoopbackBlock::host(77), serviceConfig(), QStringLiteral("first")));

    QVERIFY(takeFocus(page.servers()));
    // Ctrl+A selects the whole text, so the typed address replaces the served list.
    QTest::keyClick(page.servers(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(page.servers(), QStringLiteral("10.9.9.9"));

    QVariantMap changed = serviceConfig();
    changed.insert(config::GNSS_SERIAL_PORT_NAME, QStringLiteral("/dev/ttyS7"));
    changed.insert(config::NTP_SERVERS, QStringList{QStringLiteral("10.8.8.8:123")});
    // A new configuration arrives mid-typing: the focused servers edit keeps its unfinished text,
    // while the port name follows the service.
    QVERIFY(page.serve(changed, QStringLiteral("second")));
    QCOMPARE(page.servers()->text(), QStringLiteral("10.9.9.9"));
    QCOMPARE(page.portName()->text(), QStringLiteral("/dev/ttyS7"));
    // Nothing is sent until Return finishes the edit.
    QVERIFY(page.puts().isEmpty());

    const QJsonObject expected = page.heldWith(config::NTP_SERVERS, QStringList{QStringLiteral("10.9.9.9:123")});
    // The tag check confirms that the controller already holds the second configuration before
    // Return is pressed.
    QCOMPARE(expected.value(TAG).toString(), QStringLiteral("second"));
    QTest::keyClick(page.servers(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(page.puts().size(), 1, WAIT_MS);
    QCOMPARE(jsonOf(page.puts().first().body), expected);
}

// Merely leaving an editor is a finished edit: it enters the history, but a
// configuration equal to the one held is not sent.
void tst_SettingsWidget::unchangedEditRecordedWithoutSending()
{
    Page page;
    QVERIFY(page.connectWith(LoopbackBlock::host(78), serviceConfig(), QStringLiteral("unchanged")));

    // Entering the step box and leaving it finishes an edit whose value, 25 ms., equals the served
    // one.
    QVERIFY(takeFocus(page.correctionStep()));
    QVERIFY(takeFocus(page.disableGps()));
    QCOMPARE(page.history()->count(), 1);
    QCOMPARE(page.history()->text(0), QStringLiteral("Change correction step (max.) to '25 ms.'"));

    // Sends go out in order, so the first one seen is the real edit below.
    QVERIFY(operate(page.disableGps(), Space));
    QCOMPARE(page.history()->count(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(page.puts().size(), 1, WAIT_MS);
    // The only PUT differs in disable GPS alone, so the earlier unchanged edit sent nothing.
    QCOMPARE(jsonOf(page.puts().first().body).value(config::DISABLE_GPS), QJsonValue(true));
}

void tst_SettingsWidget::undoAndRedo()
{
    Page page;
    QVERIFY(page.connectWith(LoopbackBlock::host(73), serviceConfig(), QStringLiteral("undo")));
    // original is the held configuration before any edit, which the undo must send back.
    const QJsonObject original = jsonOf(page.controller->config());
    const QJsonObject changed = page.heldWith(config::GNSS_SERIAL_PORT_BAUD_RATE, 19200);

    // A choice made without the keyboard focus, so that the box follows the service.
    page.baudRate()->setCurrentIndex(4);
    QTRY_COMPARE_WITH_TIMEOUT(page.puts().size(), 1, WAIT_MS);
    QCOMPARE(jsonOf(page.puts().at(0).body), changed);
    // Waiting until the service's answer is held means the undo below reverts a confirmed state.
    QTRY_COMPARE_WITH_TIMEOUT(page.controller->config().value(config::GNSS_SERIAL_PORT_BAUD_RATE).toInt(), 19200,
                              WAIT_MS);

    page.undoAction()->trigger();
    // The editors wait for the service's answer.
    QCOMPARE(page.baudRate()->currentText(), QStringLiteral("19200 baud"));
    // The undo goes out as a second PUT carrying the original configuration; the box returns to
    // 9600 only after the service answers.
    QTRY_COMPARE_WITH_TIMEOUT(page.puts().size(), 2, WAIT_MS);
    QCOMPARE(jsonOf(page.puts().at(1).body), original);
    QTRY_COMPARE_WITH_TIMEOUT(page.baudRate()->currentText(), QStringLiteral("9600 baud"), WAIT_MS);
    // With the single entry undone, nothing is left to undo, and the redo action names that entry.
    QVERIFY(!page.undoAction()->isEnabled());
    QCOMPARE(page.redoAction()->text(), QStringLiteral("Redo Change GPS port baud rate to '19200 baud'"));

    // Redo sends the changed configuration again, as a third PUT.
    page.redoAction()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(page.puts().size(), 3, WAIT_MS);
    QCOMPARE(jsonOf(page.puts().at(2).body), changed);
    QTRY_COMPARE_WITH_TIMEOUT(page.baudRate()->currentText(), QStringLiteral("19200 baud"), WAIT_MS);

    // After an undo, merely leaving an editor drops what could have been redone.
    page.undoAction()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(page.baudRate()->currentText(), QStringLiteral("9600 baud"), WAIT_MS);
    QVERIFY(page.redoAction()->isEnabled());
    // The unchanged port-name edit takes the place of the undone entry rather than adding to it,
    // which is why the history holds one entry.
    QVERIFY(takeFocus(page.portName()));
    QVERIFY(takeFocus(page.servers()));
    QCOMPARE(page.history()->count(), 1);
    QCOMPARE(page.history()->text(0), QStringLiteral("Change GPS port name to '/dev/ttyS0'"));
    QVERIFY(!page.redoAction()->isEnabled());
}

void tst_SettingsWidget::choiceFollowsOnceLeft_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("key");

    // Only the choices that keep the focus are listed: three check boxes switched by Space and the
    // baud box moved by Down.
    QTest::newRow("disable gps") << "disable_gps" << Space << config::DISABLE_GPS;
    QTest::newRow("debug logging") << "debug_logging_checkbox" << Space << config::DEBUG_LOGGING;
    QTest::newRow("adjtimex") << "time_corrector_adjtimex_tuning_enabled_checkbox" << Space << config::ADJTIMEX_TUNING;
    QTest::newRow("baud rate") << "gnss_port_baud_rate_combobox" << KeyDown << config::GNSS_SERIAL_PORT_BAUD_RATE;
}

// A check box or the baud-rate box keeps the focus after it is used, so the
// configuration that an undo brings back is not shown there at once. Leaving
// it is no edit, and nothing else would bring it up to date: it shows the
// configuration held as soon as it loses the focus, and that records nothing.
void tst_SettingsWidget::choiceFollowsOnceLeft()
{
    QFETCH(QString, editor);
    QFETCH(Action, action);
    QFETCH(QString, key);

    Page page;
    QVERIFY(page.connectWith(LoopbackBlock::host(201), serviceConfig(), QStringLiteral("choice")));
    // held is the summary before the edit and edited the one after it; later the focused choice
    // must still show edited after the undo, and held once it is left.
    const QString held = page.editors();
    const QVariant original = page.controller->config().value(key);
    QWidget *choice = page.child<QWidget>(editor.toLatin1().constData());
    QVERIFY(operate(choice, action));
    const QString edited = page.editors();
    QVERIFY(edited != held);
    // Waits until the service has confirmed the edit, so the undo reverts a held change.
    QTRY_VERIFY_WITH_TIMEOUT(page.controller->config().value(key) != original, WAIT_MS);

    // Connected after the page: once it has seen the undone configuration, the page has too.
    QSignalSpy told(page.controller, SIGNAL(configChanged(QVariantMap,QVariantMap)));
    page.undoAction()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(page.puts().size(), 2, WAIT_MS);
    // A poll on its way during the undo may bring the edited configuration
    // back once more; the second poll the service receives after it cannot.
    const int polls = page.service.requests(sim::ServiceSim::ConfigGet).size();
    // told.last().at(0) is the first argument of the latest configChanged signal; its key must be
    // back at the original value.
    QTRY_VERIFY_WITH_TIMEOUT(page.service.requests(sim::ServiceSim::ConfigGet).size() >= polls + 2 && !told.isEmpty()
                                 && told.last().at(0).toMap().value(key) == original,
                             WAIT_MS);
    // The choice still has the focus and, by the rule above, still shows the edited value although
    // the held one is the original.
    QVERIFY(choice->hasFocus());
    QCOMPARE(page.editors(), edited);

    // Moving the focus away brings the choice up to date without recording anything: the count
    // stays at 1, for the undone edit, and redo is still offered.
    QVERIFY(takeFocus(page.servers()));
    QCOMPARE(page.editors(), held);
    QCOMPARE(page.history()->count(), 1);
    QVERIFY(page.redoAction()->isEnabled());
}

void tst_SettingsWidget::toolTipsShowServiceTextAsPlainText_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("command");

    // Markup and an entity used as a port name would be rendered if the tooltip were read as rich
    // text, so the plain text must come back equal to the raw string.
    const QString markup = QStringLiteral("<b>ttyS0</b> &amp; <img src=\"x\">");
    QTest::newRow("markup") << "gnss_port_name_lineedit" << TypeAndReturn << markup
                            << QStringLiteral("Change GPS port name to '%1'").arg(markup);
    // A long single-line name tests the shortening, while the tooltip must still fit on the
    // screen.
    const QString longName(1000, QLatin1Char('p'));
    QTest::newRow("a long port name") << "gnss_port_name_lineedit" << TypeAndReturn << longName
                                      << QStringLiteral("Change GPS port name to '%1'").arg(longName);
    QStringList servers;
    // arg(i, 2, 10, '0') pads the number to two digits, giving ntp01 to ntp11; the entries are
    // typed joined by bare commas but quoted joined by a comma and a blank.
    for (int i = 1; i <= 11; ++i)
        servers << QStringLiteral("ntp%1.timeservers.example:123").arg(i, 2, 10, QLatin1Char('0'));
    QTest::newRow("eleven servers") << "ntp_servers_lineedit" << TypeAndReturn << servers.join(QStringLiteral(","))
                                    << QStringLiteral("Change servers to '%1'").arg(servers.join(QStringLiteral(", ")));
    QStringList many;
    for (int i = 1; i <= 1200; ++i)
        many << QStringLiteral("10.%1.%2.1:123").arg(i / 200).arg(i % 200);
    QTest::newRow("1,200 servers, pasted")
        << "ntp_servers_lineedit" << PasteAndReturn << many.join(QStringLiteral(","))
        << QStringLiteral("Change servers to '%1'").arg(many.join(QStringLiteral(", ")));
    // 31000 characters stays under the line edit's 32767-character maximum length, so the whole
    // paste is accepted.
    const QString pasted(31000, QLatin1Char('p'));
    QTest::newRow("31,000 characters, pasted") << "gnss_port_name_lineedit" << PasteAndReturn << pasted
                                               << QStringLiteral("Change GPS port name to '%1'").arg(pasted);
}

// The undo and redo texts keep what the operator typed, whole and as it is;
// their tool tips show it as plain text, shortened to the screen's room.
void tst_SettingsWidget::toolTipsShowServiceTextAsPlainText()
{
    QFETCH(QString, editor);
    QFETCH(Action, action);
    QFETCH(QString, typed);
    QFETCH(QString, command);

    Page page;
    QVERIFY(page.connectWith(LoopbackBlock::host(74), serviceConfig(), QStringLiteral("tips")));
    QVERIFY(operate(page.child<QWidget>(editor.toLatin1().constData()), action, typed));
    QCOMPARE(page.undoAction()->text(), QStringLiteral("Undo ") + command);

    // Reads the tooltip of the action's toolbar button, turns its rich text into plain text, and
    // checks that it either equals text or is the shortened form with a head, a tail and a length
    // note.
    const auto verifyTip = [&](QAction *hovered, const QString &text) {
        QWidget *button = page.toolbar()->widgetForAction(hovered);
        QVERIFY(button);
        QTextDocument document;
        document.setHtml(button->toolTip());
        const QString shown = document.toPlainText();
        // Whole, or as much as the screen has room for, its length noted.
        if (shown != text) {
            // For the 'a long port name' row, text is 'Undo ' (5) plus the 25 characters of
            // "Change GPS port name to '", plus 1000 p's and the closing quote, so the note must
            // read ...(1031 characters)....
            QVERIFY2(shown.startsWith(text.left(10)), qPrintable(shown.left(100)));
            QVERIFY(shown.endsWith(text.right(3)));
            QVERIFY(shown.contains(QStringLiteral("...(%1 characters)...").arg(text.size())));
        }
        // Hovered, the tip lies within the screen.
        const QPoint centre = button->rect().center();
        // A QHelpEvent of type ToolTip at the button's centre makes the button show its tooltip as
        // hovering would.
        QHelpEvent hover(QEvent::ToolTip, centre, button->mapToGlobal(centre));
        QCoreApplication::sendEvent(button, &hover);
        const QWidget *tip = nullptr;
        // The tooltip window is Qt's internal QTipLabel, found among the top-level widgets by its
        // class name; the last visible one is taken.
        for (const QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->inherits("QTipLabel") && widget->isVisible())
                tip = widget;
        }
        QVERIFY(tip);
        // The tip is placed as if it had no frame; the offscreen platform puts one of its own around every window.
        const QRect placed(tip->frameGeometry().topLeft(), tip->size());
        QVERIFY2(button->screen()->geometry().contains(placed), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                               .arg(placed.x())
                                                                               .arg(placed.y())
                                                                               .arg(placed.width())
                                                                               .arg(placed.height())));
        // Hiding the tip keeps the next call from finding this one instead of its own.
        QToolTip::hideText();
    };
    verifyTip(page.undoAction(), QStringLiteral("Undo ") + command);
    // A failed QVERIFY inside the lambda leaves only the lambda, so the failure is checked here
    // before the test goes on.
    if (QTest::currentTestFailed())
        return;

    page.undoAction()->trigger();
    QCOMPARE(page.redoAction()->text(), QStringLiteral("Redo ") + command);
    verifyTip(page.redoAction(), QStringLiteral("Redo ") + command);
}

void tst_SettingsWidget::disconnectClearsHistory()
{
    Page page;
    QVariantMap served = serviceConfig();
    // 57600 is served so that the baud box, which is not emptied on disconnect, shows a value
    // distinct from the list's first item.
    served.insert(config::GNSS_SERIAL_PORT_BAUD_RATE, 57600);
    QVERIFY(page.connectWith(LoopbackBlock::host(75), served, QStringLiteral("disconnect")));
    QVERIFY(operate(page.disableGps(), Space));
    QTRY_COMPARE_WITH_TIMEOUT(page.puts().size(), 1, WAIT_MS);
    // Until the answer is held, the undo's configuration is the one held and sends nothing.
    QTRY_VERIFY_WITH_TIMEOUT(page.controller->config().value(config::DISABLE_GPS).toBool(), WAIT_MS);
    page.undoAction()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(page.puts().size(), 2, WAIT_MS);
    // Redo being available shows that the history still holds the undone entry, which the
    // disconnect must clear.
    QVERIFY(page.redoAction()->isEnabled());

    // The operator is typing when the link drops.
    QVERIFY(takeFocus(page.servers()));
    QTest::keyClick(page.servers(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(page.servers(), QStringLiteral("10.7.7.7"));

    page.controller->disconnectFromService();
    QTRY_VERIFY_WITH_TIMEOUT(!page.view->isEnabled(), WAIT_MS);
    // The unfinished servers text stays, the other fields are emptied as for an empty
    // configuration, and the baud box keeps 57600.
    QCOMPARE(page.editors(), QStringLiteral("10.7.7.7 | 0 sec. | 0 ms. |  | 57600 baud | 0 | 0 | 0"));
    QCOMPARE(page.history()->count(), 0);
    QVERIFY(!page.undoAction()->isEnabled());
    QVERIFY(!page.redoAction()->isEnabled());
}

void tst_SettingsWidget::focusedChoiceKeptWhenTheLinkDrops_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<Action>("action");

    // Each switched on: emptied, it would be off.
    QTest::newRow("disable gps") << "disable_gps" << Space;
    QTest::newRow("debug logging") << "debug_logging_checkbox" << Space;
    QTest::newRow("baud rate") << "gnss_port_baud_rate_combobox" << KeyDown;
}

// A check box or the baud-rate box that has the focus when the link drops
// keeps what it shows, while the others are emptied; with the next
// connection it follows the service again.
void tst_SettingsWidget::focusedChoiceKeptWhenTheLinkDrops()
{
    QFETCH(QString, editor);
    QFETCH(Action, action);

    Page page;
    QVERIFY(page.connectWith(LoopbackBlock::host(77), serviceConfig(), QStringLiteral("before the drop")));
    const QString held = page.editors();
    QWidget *choice = page.child<QWidget>(editor.toLatin1().constData());
    QVERIFY(operate(choice, action));
    // shown reads the choice the way the summary does: a check box as 1 or 0, the baud box by its
    // item text.
    const auto shown = [choice] {
        if (auto *box = qobject_cast<QCheckBox *>(choice))
            return QString::number(box->isChecked());
        return qobject_cast<QComboBox *>(choice)->currentText();
    };
    const QString chosen = shown();
    // Sent before the link drops, so that the service holds it no longer
    // once it is given the configuration of the next connection.
    QTRY_COMPARE_WITH_TIMEOUT(page.puts().size(), 1, WAIT_MS);

    page.controller->disconnectFromService();
    QTRY_VERIFY_WITH_TIMEOUT(!page.view->isEnabled(), WAIT_MS);
    // Disabling the view takes the focus away, yet the choice still shows what was chosen rather
    // than an emptied value.
    QVERIFY(!choice->hasFocus());
    QCOMPARE(shown(), chosen);
    QVERIFY(page.servers()->text().isEmpty());

    // The same host and configuration as before, so following the service again means showing
    // held.
    QVERIFY(page.connectWith(LoopbackBlock::host(77), serviceConfig(), QStringLiteral("after the drop")));
    QCOMPARE(page.editors(), held);
}

// Before the service has sent a configuration there is nothing to edit: an
// edit is dropped, and the editors show the configuration that comes next.
void tst_SettingsWidget::editBeforeConfigRecordsNothing()
{
    Page page;
    QVariantMap served = serviceConfig();
    served.insert(TAG, QStringLiteral("late"));
    // The service holds a configuration tagged late but leaves every GET unanswered, so the
    // controller comes online without a configuration.
    page.service.setConfig(served);
    page.service.setBehaviour(sim::ServiceSim::ConfigGet, sim::Behaviour::silent());
    QVERIFY(LoopbackBlock::listenOn(page.service, LoopbackBlock::address(76)));
    page.controller->connectToService(LoopbackBlock::host(76));
    // Online through the status alone.
    QTRY_VERIFY_WITH_TIMEOUT(page.view->isEnabled(), WAIT_MS);
    // The view is enabled even though the controller holds no configuration yet.
    QVERIFY(page.controller->config().isEmpty());

    // Four kinds of edit, none with a held configuration to build on, must each be dropped.
    QVERIFY(operate(page.portName(), TypeAndReturn, QStringLiteral("/dev/ttyUSB9")));
    QVERIFY(operate(page.correctionStep(), TypeAndReturn, QStringLiteral("100")));
    QVERIFY(operate(page.baudRate(), KeyDown));
    QVERIFY(operate(page.debugLogging(), Space));
    QCOMPARE(page.history()->count(), 0);
    QVERIFY(!page.undoAction()->isEnabled());

    // The silent request times out, the next poll brings the configuration.
    page.service.resetBehaviours();
    // Waits until a configuration carrying the late tag has been seen and the view is enabled
    // again.
    QTRY_VERIFY_WITH_TIMEOUT(page.watch.seen(QStringLiteral("late")) && page.view->isEnabled(), WAIT_MS);
    QCOMPARE(page.editors(),
             QStringLiteral(
                 "192.168.1.8:123, ntp.example.org:123 | 120 sec. | 25 ms. | /dev/ttyS0 | 9600 baud | 1 | 0 | 0"));
    QCOMPARE(page.history()->count(), 0);

    // Sends go out in order: the first one seen is this edit.
    QVERIFY(operate(page.disableGps(), Space));
    QTRY_COMPARE_WITH_TIMEOUT(page.puts().size(), 1, WAIT_MS);
    // The body is the late configuration with only disable GPS switched on, so none of the dropped
    // edits survived.
    QCOMPARE(jsonOf(page.puts().first().body), page.heldWith(config::DISABLE_GPS, true));
}

// QTEST_MAIN creates the QApplication the widgets need and runs the slots; the moc include
// supplies the meta-object for a Q_OBJECT class defined in a .cpp file.
QTEST_MAIN(tst_SettingsWidget)
#include "tst_settingswidget.moc"

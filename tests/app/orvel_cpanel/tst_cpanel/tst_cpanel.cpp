/*
 * Starts the built control panel as a child process on the offscreen platform, with a fresh
 * configuration directory for each test. The probe plugin can be loaded into it through the
 * environment. Program keeps the child's output line by line, so a test can wait for the probe's
 * reports and send it commands. The tests check --version handling, that unknown options are
 * ignored, and a whole session against the service simulator. That session ends by checking the
 * order in which the controller, its thread and the application object go away.
 */
#include "LoopbackBlock.h"
#include "Waiting.h"
#include "orvel_version.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using fixture::WAIT_MS;

namespace {

// The exact line --version prints: with describe "1.4-2-gabc1234" and branch "main" it reads
// "1.4-2-gabc1234 [#main]".
const QString kVersion = QStringLiteral("%1 [#%2]")
                             .arg(QStringLiteral(ORVEL_BUILD_DESCRIBE), QStringLiteral(ORVEL_BUILD_BRANCH));

// A program started in the background whose standard output is kept line by line.
class Program
{
public:
    // The connection is made before start, so no early output is lost. Only whole lines are taken;
    // a partial line stays in QProcess until more output arrives.
    Program(const QString &path, const QStringList &arguments, const QProcessEnvironment &environment)
    {
        m_process.setProcessEnvironment(environment);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine())
                m_lines << QString::fromUtf8(m_process.readLine()).remove(QLatin1Char('\n'));
        });
        m_process.start(path, arguments);
    }

    // On a failed test, the collected output and standard error are printed. A child still running
    // is killed so that it does not outlive the test.
    ~Program()
    {
        if (QTest::currentTestFailed()) {
            qInfo().noquote() << m_process.program() << "wrote:\n"
                              << m_lines.join(QLatin1Char('\n')) << "\n"
                              << m_process.readAllStandardError();
        }
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(WAIT_MS);
        }
    }

    // Lines arrive only while events are processed, which qWaitFor does; the match is on a whole
    // line, and earlier lines stay in the list.
    bool waitForLine(const QString &line, int timeout = WAIT_MS)
    {
        return QTest::qWaitFor([&] { return m_lines.contains(line); }, timeout);
    }

    // For lines whose ending varies, such as the simulator's listening line.
    bool waitForLineStarting(const QString &start)
    {
        return QTest::qWaitFor(
            [&] {
            for (const QString &line : qAsConst(m_lines)) {
                if (line.startsWith(start))
                    return true;
            }
            return false;
            },
            WAIT_MS);
    }

    // The probe runs a command only when it sees the newline.
    void send(const QByteArray &command) { m_process.write(command + '\n'); }

    bool waitForExit() { return m_process.waitForFinished(WAIT_MS); }

    QStringList lines() const { return m_lines; }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QStringList m_lines;
};

} // namespace

class tst_ControlPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void versionOption_data();
    void versionOption();
    void unknownOptionsIgnored_data();
    void unknownOptionsIgnored();
    void againstTheService();

private:
    QProcessEnvironment panelEnvironment(bool withProbe = true) const;
    std::unique_ptr<Program> startPanel(const QStringList &arguments = QStringList());

    std::unique_ptr<QTemporaryDir> m_config_home;
};

void tst_ControlPanel::initTestCase()
{
    QVERIFY(QFile::exists(QStringLiteral(ORVEL_CPANEL_PATH)));
    QVERIFY(QFile::exists(QStringLiteral(ORVEL_SERVICE_SIM_PATH)));
}

void tst_ControlPanel::init()
{
    // A new directory per test, so no start sees settings left by an earlier one.
    m_config_home.reset(new QTemporaryDir);
    QVERIFY(m_config_home->isValid());
}

QProcessEnvironment tst_ControlPanel::panelEnvironment(bool withProbe) const
{
    // XDG_CONFIG_HOME moves the panel's QSettings file into the temporary directory. Without the
    // probe, standard output holds only what the panel itself prints, which versionOption compares
    // exactly.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config_home->path());
    if (!withProbe)
        return environment;
    // Qt loads PanelProbePlugin from this path and asks it for "orvelprobe", the only key it
    // answers.
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(ORVEL_PROBE_PLUGIN_PATH));
    environment.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("orvelprobe"));
    return environment;
}

std::unique_ptr<Program> tst_ControlPanel::startPanel(const QStringList &arguments)
{
    return std::make_unique<Program>(QStringLiteral(ORVEL_CPANEL_PATH), arguments, panelEnvironment());
}

void tst_ControlPanel::versionOption_data()
{
    QTest::addColumn<QStringList>("arguments");

    // The option is found anywhere among the arguments: together with -d or --debug, after plain
    // words and unknown options, and after a toolkit option with its value.
    QTest::newRow("--version") << QStringList{"--version"};
    QTest::newRow("-v") << QStringList{"-v"};
    QTest::newRow("-d --version") << QStringList{"-d", "--version"};
    QTest::newRow("-v --debug") << QStringList{"-v", "--debug"};
    QTest::newRow("after other words") << QStringList{"connect", "--Version", "-v"};
    QTest::newRow("after a toolkit option") << QStringList{"-style", "fusion", "--version"};
}

void tst_ControlPanel::versionOption()
{
    QFETCH(QStringList, arguments);

    QProcess panel;
    panel.setProcessEnvironment(panelEnvironment(false));
    panel.start(QStringLiteral(ORVEL_CPANEL_PATH), arguments);
    QVERIFY(panel.waitForFinished(WAIT_MS));
    QCOMPARE(panel.exitStatus(), QProcess::NormalExit);
    QCOMPARE(panel.exitCode(), 0);
    // Nothing but the version line and its newline.
    QCOMPARE(panel.readAllStandardOutput(), kVersion.toLocal8Bit() + '\n');
}

void tst_ControlPanel::unknownOptionsIgnored_data()
{
    QTest::addColumn<QStringList>("arguments");

    // Matching is exact: other case, an attached value, -V and --v are not the version option.
    QTest::newRow("--Version") << QStringList{"--Version"};
    QTest::newRow("--version=1") << QStringList{"--version=1"};
    QTest::newRow("-V") << QStringList{"-V"};
    QTest::newRow("--v") << QStringList{"--v"};
}

void tst_ControlPanel::unknownOptionsIgnored()
{
    QFETCH(QStringList, arguments);

    // With such an option the panel starts as usual, closes with exit code 0 and never prints the
    // version.
    std::unique_ptr<Program> panel = startPanel(arguments);
    QVERIFY(panel->waitForLine(QStringLiteral("probe: window shown")));
    panel->send("close");
    QVERIFY(panel->waitForExit());
    QCOMPARE(panel->process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(panel->process().exitCode(), 0);
    QVERIFY(!panel->lines().contains(kVersion));
}

void tst_ControlPanel::againstTheService()
{
    const QString address = LoopbackBlock::host(101);
    Program service(QStringLiteral(ORVEL_SERVICE_SIM_PATH), {QStringLiteral("--address"), address},
                    QProcessEnvironment::systemEnvironment());
    // The panel starts only after the simulator is listening, so its first connect does not race
    // the simulator's start.
    QVERIFY(service.waitForLineStarting(QStringLiteral("orvel-service-sim: listening")));

    // The address the operator used last time, so that the box offers it.
    {
        // The same file the panel's settings use under XDG_CONFIG_HOME; the block ends before the
        // panel starts, so QSettings has written the file by then.
        QSettings settings(m_config_home->filePath(QStringLiteral("OSTREL/ORVEL Control Panel.conf")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("address_list"), QStringList{address});
        settings.setValue(QStringLiteral("last_address"), address);
    }

    std::unique_ptr<Program> panel = startPanel({QStringLiteral("--debug")});
    QVERIFY(panel->waitForLine(QStringLiteral("probe: window shown")));
    QVERIFY(panel->waitForLine(QStringLiteral("probe: controller on thread ctrl")));

    panel->send("click connect");
    // The probe reports the toggle after the window's own handler has run, so the action text is
    // already "Disconnect".
    QVERIFY(panel->waitForLine(QStringLiteral("probe: action Disconnect checked")));
    QVERIFY(panel->waitForLine(QStringLiteral("probe: status Connection established.")));
    // The information page shows the service's version once its first state arrived.
    QVERIFY(QTest::qWaitFor(
        [&] {
        // Asked again every try, because the label holds the version only after the first state
        // arrives; each try waits 200 ms for the answer.
        panel->send("label version_value");
        return panel->waitForLine(QStringLiteral("probe: label version_value=2.4.1"), 200);
        },
        WAIT_MS));

    // Ending the service from its side must bring the panel back to its unconnected state.
    service.process().terminate();
    QVERIFY(service.waitForExit());
    QVERIFY(panel->waitForLine(QStringLiteral("probe: status The peer disconnected.")));
    QVERIFY(panel->waitForLine(QStringLiteral("probe: action Connect unchecked")));

    panel->send("close");
    QVERIFY(panel->waitForExit());
    QCOMPARE(panel->process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(panel->process().exitCode(), 0);

    // The controller went with its thread, and the program waited for that.
    const QStringList lines = panel->lines();
    // indexOf gives -1 for a missing line, so the chain of comparisons fails unless all four lines
    // exist: e.g. a missing "destroyed" line gives -1, which is not greater than finished.
    const int finished = lines.indexOf(QStringLiteral("probe: thread finished"));
    const int destroyed = lines.indexOf(QStringLiteral("probe: controller destroyed on thread ctrl"));
    const int deleted = lines.indexOf(QStringLiteral("probe: thread object deleted"));
    const int ended = lines.indexOf(QStringLiteral("probe: application object destroyed"));
    QVERIFY(finished >= 0);
    QVERIFY(destroyed > finished);
    QVERIFY(deleted > destroyed);
    QVERIFY(ended > deleted);
}

// The test process itself needs no GUI; the window lives in the child process.
QTEST_GUILESS_MAIN(tst_ControlPanel)
#include "tst_cpanel.moc"

/*
 * Checks that the library determines the kernel tick rate once, before main(), by running "getconf
 * CLK_TCK" through the shell with its output sent to a file in TMPDIR. init() gives each test
 * function and data row a new root holding bin and tmp. writeGetconf() puts a fake getconf script
 * in bin that logs its arguments to a runs file. runProbe() starts a probe program with PATH set
 * to bin alone and collects what it prints. linePattern() turns expected message text into an
 * anchored regular expression, and runs() reads the log back so each test can count the getconf
 * runs.
 */
#include <QtTest>

// The tick rate is determined before main() by running "getconf CLK_TCK". These tests run
// small programs with a fake getconf first in PATH and read what they print.

namespace {

// Matches the output file name in messages: 36 lowercase hex digits and dashes between braces.
const QString UUID_PATTERN = QStringLiteral("\\{[0-9a-f-]{36}\\}");

// What a probe printed; both members stay empty when the probe did not finish.
struct ProbeRun
{
    QString output;
    // Standard error split on newlines with empty lines dropped, so the last entry is "main
    // entered" once the probe reached main().
    QStringList errorLines;
};

} // namespace

class TestTickRate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void tickRate_data();
    void tickRate();
    void outputFileIsPrivate();
    void temporaryDirectoryUnusable();
    void programWithoutKernelCalls();
    void programWithoutProcessUtilities();

private:
    void writeGetconf(const QString &body);
    ProbeRun runProbe(const QString &program, const QString &tempDir);
    QRegularExpression linePattern(const QString &line, const QString &tempDir) const;
    QStringList runs() const;

    // Replaced in init(), so no getconf script or runs file carries over from one row to the next.
    QScopedPointer<QTemporaryDir> m_root;
};

void TestTickRate::init()
{
    m_root.reset(new QTemporaryDir);
    QVERIFY(m_root->isValid());
    // bin holds the fake getconf; tmp is the usual TMPDIR for the probe.
    QVERIFY(QDir(m_root->path()).mkpath(QStringLiteral("bin")));
    QVERIFY(QDir(m_root->path()).mkpath(QStringLiteral("tmp")));
}

void TestTickRate::writeGetconf(const QString &body)
{
    QFile script(m_root->filePath(QStringLiteral("bin/getconf")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // Every run leaves its arguments in a file, so that the runs can be counted.
    script.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n%2\n")
                     .arg(m_root->filePath(QStringLiteral("runs")), body)
                     .toLocal8Bit());
    script.close();
    // Owner execute permission lets the shell run the script.
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

ProbeRun TestTickRate::runProbe(const QString &program, const QString &tempDir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // PATH is replaced, not extended: only the fake getconf can be found, and with no script
    // written none is found at all. This is also why the stat call in outputFileIsPrivate() uses
    // an absolute path.
    environment.insert(QStringLiteral("PATH"), m_root->filePath(QStringLiteral("bin")));
    // Lets the test choose where the output file is created and check afterwards that it was
    // removed.
    environment.insert(QStringLiteral("TMPDIR"), tempDir);

    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(program, QStringList());
    ProbeRun run;
    // Waits up to 60 s; on a timeout or a failed start the empty run makes the comparisons that
    // follow fail.
    if (!probe.waitForFinished(60000)) {
        qWarning() << "the probe did not finish:" << probe.errorString();
        return run;
    }
    run.output = QString::fromLocal8Bit(probe.readAllStandardOutput());
    run.errorLines = QString::fromLocal8Bit(probe.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
}

// The line as text, with %CMD% for the command text and %FILE% for the output file.
QRegularExpression TestTickRate::linePattern(const QString &line, const QString &tempDir) const
{
    // For tempDir "/r/tmp" this is the escaped "/r/tmp/" followed by UUID_PATTERN, so any
    // generated file name in that directory matches.
    const QString file = QRegularExpression::escape(tempDir + QLatin1Char('/')) + UUID_PATTERN;
    const QString command = QRegularExpression::escape(QStringLiteral("getconf CLK_TCK > ")) + file;
    // Splits on %CMD% first and then on %FILE% inside each piece, so only the literal text is
    // escaped. For example, "'%CMD%' x" gives the pieces "'" and "' x", which are joined by the
    // command pattern.
    QStringList pieces = line.split(QStringLiteral("%CMD%"));
    for (QString &piece : pieces) {
        QStringList parts = piece.split(QStringLiteral("%FILE%"));
        for (QString &part : parts)
            part = QRegularExpression::escape(part);
        piece = parts.join(file);
    }
    // Anchored at both ends, so the whole stderr line must match.
    return QRegularExpression(QLatin1Char('^') + pieces.join(command) + QLatin1Char('$'));
}

QStringList TestTickRate::runs() const
{
    QFile file(m_root->filePath(QStringLiteral("runs")));
    // No runs file means getconf never ran, which gives an empty list.
    if (!file.open(QIODevice::ReadOnly))
        return QStringList();
    return QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestTickRate::tickRate_data()
{
    // A null body writes no script, unlike an empty string.
    QTest::addColumn<QString>("body"); // null: no getconf at all
    QTest::addColumn<QString>("expectedRate");
    QTest::addColumn<QStringList>("expectedErrors");

    QTest::newRow("prints 100") << "echo 100"
                                << "100" << QStringList();
    QTest::newRow("prints 250") << "echo 250"
                                << "250" << QStringList();
    // Leading and trailing blanks and an extra blank line still give 42.
    QTest::newRow("blanks around the number") << "printf '  42 \\n\\n'"
                                              << "42" << QStringList();
    // Whenever the output is rejected the rate falls back to 100; the message quotes the raw
    // output with its newline escaped.
    QTest::newRow("prints text") << "echo abc"
                                 << "100"
                                 << QStringList{QStringLiteral("\"'%CMD%' returns unupported result: abc\\n\"")};
    QTest::newRow("prints 0") << "echo 0"
                              << "100" << QStringList{QStringLiteral("\"'%CMD%' returns unupported result: 0\\n\"")};
    QTest::newRow("prints a negative number")
        << "echo -5"
        << "100" << QStringList{QStringLiteral("\"'%CMD%' returns unupported result: -5\\n\"")};
    QTest::newRow("prints a number too large")
        << "echo 99999999999999999999"
        << "100" << QStringList{QStringLiteral("\"'%CMD%' returns unupported result: 99999999999999999999\\n\"")};
    // ":" prints nothing, so the rejected output in the message is empty.
    QTest::newRow("prints nothing") << ":"
                                    << "100" << QStringList{QStringLiteral("\"'%CMD%' returns unupported result: \"")};
    // getconf's own standard error reaches the probe's standard error before the library's
    // message; exit status 3 is reported and the rate falls back to 100, even though 100 was
    // printed.
    QTest::newRow("fails, its standard error stays the program's")
        << "echo 100; echo 'getconf: broken' >&2; exit 3"
        << "100"
        << QStringList{QStringLiteral("getconf: broken"), QStringLiteral("\"Unable to get CLK_TCK's value. "
                                                                         "The 'system(%CMD%)' returns error [3].\"")};
    // With no getconf in PATH the shell exits with 127.
    QTest::newRow("missing") << QString() << "100"
                             << QStringList{QStringLiteral("\"Unable to get CLK_TCK's value. "
                                                           "The 'system(%CMD%)' returns error [127].\"")};
}

void TestTickRate::tickRate()
{
    QFETCH(QString, body);
    QFETCH(QString, expectedRate);
    QFETCH(QStringList, expectedErrors);

    if (!body.isNull())
        writeGetconf(body);
    const QString tempDir = m_root->filePath(QStringLiteral("tmp"));

    const ProbeRun run = runProbe(QStringLiteral(TICK_RATE_PROBE), tempDir);

    // The rate printed by the probe's printf, with its newline.
    QCOMPARE(run.output, expectedRate + QLatin1Char('\n'));
    // The messages come before main() and only once, although main() asks again.
    QCOMPARE(run.errorLines.size(), expectedErrors.size() + 1);
    // Expected messages are matched in order against the first lines of standard error.
    for (int i = 0; i < expectedErrors.size(); ++i) {
        QVERIFY2(linePattern(expectedErrors.at(i), tempDir).match(run.errorLines.at(i)).hasMatch(),
                 qPrintable(run.errorLines.at(i)));
    }
    QCOMPARE(run.errorLines.last(), QStringLiteral("main entered"));
    // getconf ran exactly once, with CLK_TCK as its only argument.
    QCOMPARE(runs(), body.isNull() ? QStringList() : QStringList{QStringLiteral("CLK_TCK")});
    // The output file, hidden ones included, was removed from TMPDIR.
    QCOMPARE(QDir(tempDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestTickRate::outputFileIsPrivate()
{
    // The shell's standard output is the file that the program reads back; a copy on
    // descriptor 3 keeps it in view while stat's own output goes elsewhere.
    writeGetconf(QStringLiteral("exec 3>&1; /usr/bin/stat -L -c %a /proc/$$/fd/3 > '%1'; echo 100")
                     .arg(m_root->filePath(QStringLiteral("mode"))));

    const ProbeRun run = runProbe(QStringLiteral(TICK_RATE_PROBE), m_root->filePath(QStringLiteral("tmp")));

    QCOMPARE(run.output, QStringLiteral("100\n"));
    QFile mode(m_root->filePath(QStringLiteral("mode")));
    QVERIFY(mode.open(QIODevice::ReadOnly));
    // Mode 600: only the owner can read and write the output file.
    QCOMPARE(mode.readAll().trimmed(), QByteArray("600"));
}

void TestTickRate::temporaryDirectoryUnusable()
{
    // The script would print 250, but it is never reached.
    writeGetconf(QStringLiteral("echo 250"));
    // A file where the directory should be: no file can be created inside it.
    const QString tempDir = m_root->filePath(QStringLiteral("not_a_directory"));
    QFile blocker(tempDir);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const ProbeRun run = runProbe(QStringLiteral(TICK_RATE_PROBE), tempDir);

    // The rate falls back to 100 because the output file could not be created.
    QCOMPARE(run.output, QStringLiteral("100\n"));
    QCOMPARE(run.errorLines.size(), 2);
    QVERIFY2(
        linePattern(QStringLiteral("\"Unable to open file %FILE%\""), tempDir).match(run.errorLines.first()).hasMatch(),
        qPrintable(run.errorLines.first()));
    QCOMPARE(run.errorLines.last(), QStringLiteral("main entered"));
    // The file is opened before the command runs, so getconf never ran.
    QCOMPARE(runs(), QStringList());
}

void TestTickRate::programWithoutKernelCalls()
{
    writeGetconf(QStringLiteral("echo abc"));
    const QString tempDir = m_root->filePath(QStringLiteral("tmp"));

    // This probe never asks for the rate, yet getconf still runs once and its message comes before
    // main().
    const ProbeRun run = runProbe(QStringLiteral(STATIC_INIT_PROBE), tempDir);

    QCOMPARE(run.errorLines.size(), 2);
    QVERIFY2(linePattern(QStringLiteral("\"'%CMD%' returns unupported result: abc\\n\""), tempDir)
                 .match(run.errorLines.first())
                 .hasMatch(),
             qPrintable(run.errorLines.first()));
    QCOMPARE(run.errorLines.last(), QStringLiteral("main entered"));
    QCOMPARE(runs(), QStringList{QStringLiteral("CLK_TCK")});
}

void TestTickRate::programWithoutProcessUtilities()
{
    writeGetconf(QStringLiteral("echo abc"));

    // A program of the monitor library alone runs no getconf and logs nothing but its own line.
    const ProbeRun run = runProbe(QStringLiteral(MONITOR_PROBE), m_root->filePath(QStringLiteral("tmp")));

    QCOMPARE(run.errorLines, QStringList{QStringLiteral("main entered")});
    QCOMPARE(runs(), QStringList());
}

// Creates a QCoreApplication with no GUI and runs every slot as a test.
QTEST_GUILESS_MAIN(TestTickRate)

#include "tst_tick_rate.moc"

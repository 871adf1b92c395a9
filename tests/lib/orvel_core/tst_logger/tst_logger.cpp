/*
 * Checks the process logger by running logger_child with a list of actions and inspecting what it
 * leaves behind. That means its standard output and error, the files in a log directory, and the
 * UDP datagrams it sends to a log agent on a fixed local port, which this test binds itself.
 * Expected lines are patterns with placeholders that linePattern turns into anchored regular
 * expressions. The time stamps these patterns capture are reused to build the expected datagrams.
 * Datagrams are gathered by sender pid, and the test waits for each run's last datagram before
 * comparing.
 */
#include "FixedPortLock.h"
#include "Waiting.h"

#include <QtTest>
#include <QUdpSocket>

// The process logger takes over the streams and the message handler of a whole process,
// so it runs in a child program (logger_child); this test plays the log agent.

using Expectations = QMap<QString, QStringList>;
// Registers the map from stream or file name to expected lines so it can be a test data column.
Q_DECLARE_METATYPE(Expectations)

using fixture::WAIT_MS;

namespace {

// The port the child sends its datagrams to; because it is fixed, this test must be the only one
// bound to it.
const quint16 LOG_AGENT_PORT = 53809;
// How long another run of the suite on this machine may keep the port: the
// whole of its logger test, under a sanitizer, on a busy machine.
const int PORT_TURN_MS = 10 * WAIT_MS;
// A date, a time and nine digits of fraction, as the stream lines carry them.
const QString TIME_STAMP = QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{9}");
// The marker action's text as it appears inside a datagram; seeing it tells the test that the run
// has sent everything before it.
const QByteArray MARKER = "message=\"@@end@@\"";

// A line with placeholders as an anchored pattern: %TS% a time stamp (captured), %DIR% the
// log directory, %ANY% any text, %NUM% a number.
QRegularExpression linePattern(const QString &line, const QString &dir)
{
    static const QRegularExpression placeholder(QStringLiteral("%(TS|DIR|ANY|NUM)%"));
    // Literal parts are escaped so that brackets and dots match themselves. For example, "[Info
    // %TS%] hi" becomes an escaped "[Info ", the captured time stamp pattern, and an escaped "]
    // hi", anchored at both ends.
    QString pattern = QStringLiteral("^");
    int position = 0;
    QRegularExpressionMatchIterator it = placeholder.globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        pattern += QRegularExpression::escape(line.mid(position, match.capturedStart() - position));
        const QString name = match.captured(1);
        // Only %TS% opens a group, so group 1 is the first time stamp of the line whenever it has
        // one.
        if (name == QLatin1String("TS"))
            pattern += QLatin1Char('(') + TIME_STAMP + QLatin1Char(')');
        else if (name == QLatin1String("DIR"))
            pattern += QRegularExpression::escape(dir);
        else if (name == QLatin1String("ANY"))
            pattern += QLatin1String(".*");
        else
            pattern += QLatin1String("\\d+");
        // Moving past the placeholder keeps the next literal slice from including it.
        position = match.capturedEnd();
    }
    // Adds the text after the last placeholder, or the whole line if it had none.
    pattern += QRegularExpression::escape(line.mid(position)) + QLatin1Char('$');
    return QRegularExpression(pattern);
}

QStringList linesOf(const QByteArray &text)
{
    QStringList lines = QString::fromLocal8Bit(text).split(QLatin1Char('\n'));
    // Text ending in a newline splits with an empty last element; dropping it also makes empty
    // text give no lines.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Every line matches its pattern and there are no others; the time stamps go to *stamps.
void compareLines(const QByteArray &text, const QStringList &patterns, const QString &dir, const QString &where,
                  QStringList *stamps = nullptr)
{
    const QStringList lines = linesOf(text);
    // The count is checked first, so a missing or extra line reports the whole text instead of a
    // mismatch at a shifted position.
    QVERIFY2(lines.size() == patterns.size(), qPrintable(QStringLiteral("%1: %2 lines expected, got:\n%3")
                                                             .arg(where)
                                                             .arg(patterns.size())
                                                             .arg(QString::fromLocal8Bit(text))));
    for (int i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = linePattern(patterns.at(i), dir).match(lines.at(i));
        QVERIFY2(match.hasMatch(),
                 qPrintable(QStringLiteral("%1: '%2' is not '%3'").arg(where, lines.at(i), patterns.at(i))));
        // Stamps are appended in line order and across calls, so the caller's first stamp comes
        // from the first stream it compared.
        if (stamps && match.lastCapturedIndex() >= 1)
            stamps->append(match.captured(1));
    }
}

// "yyyy-MM-dd hh:mm:ss.nnnnnnnnn" as the log agent gets it: "ddMMyyyyhhmmsszzz".
QString agentTime(const QString &stamp)
{
    // Fields are taken by position: the day at 8, the month at 5, the year at 0, then hours,
    // minutes and seconds. Only the first three digits of the fraction are kept, so nanoseconds
    // are cut to milliseconds.
    return stamp.mid(8, 2) + stamp.mid(5, 2) + stamp.left(4) + stamp.mid(11, 2) + stamp.mid(14, 2) + stamp.mid(17, 2)
           + stamp.mid(20, 3);
}

// The result of one child run. exitCode -1 and CrashExit stand until the run completes, so a run
// cut short does not look successful.
struct ChildRun
{
    qint64 pid = 0;
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QByteArray out;
    QByteArray err;
};

} // namespace

// Plays the log agent for logger_child runs. It holds the agent port for the whole suite, keeps
// every datagram received so far by sender pid, and runs each row's actions in a child under a
// fresh temporary root.
class TestLogger : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void messageLine_data();
    void messageLine();
    void releaseRestoresDefaultHandler();
    void redirection_data();
    void redirection();

private:
    void runChild(const QStringList &actions, ChildRun *run);
    void collectDatagrams();
    bool hasMarker(qint64 pid);
    QList<QByteArray> datagramsOf(qint64 pid);
    QByteArray expectedDatagram(qint64 pid, const QString &thread, const QString &stamp, int type,
                                const QString &message) const;

    // Held for the life of the test object, so that other runs of this suite on the machine wait
    // instead of taking the port.
    FixedPortLock m_agent_port{LOG_AGENT_PORT};
    QUdpSocket m_agent;
    // Datagrams received so far, keyed by the app_pid they carry; they are kept across rows, since
    // each run has its own pid.
    QHash<qint64, QList<QByteArray>> m_datagrams;
    // The canonical path of the child, which the expected datagrams carry as app_path.
    QString m_childPath;
    // Replaced by init() before each row, so rows do not see each other's files.
    QScopedPointer<QTemporaryDir> m_root;
};

void TestLogger::initTestCase()
{
    // The port is fixed: runs of the suite on this machine take turns at it.
    // Not shared, so that a holder from outside the suite, which would get
    // the datagrams, fails the test with its reason.
    QVERIFY2(m_agent_port.lock(PORT_TURN_MS), qPrintable(m_agent_port.errorString()));
    // DontShareAddress makes the bind fail if another socket already has the port, rather than
    // splitting the datagrams with it.
    QVERIFY2(m_agent.bind(QHostAddress(QHostAddress::LocalHost), LOG_AGENT_PORT, QUdpSocket::DontShareAddress),
             qPrintable(QStringLiteral("cannot bind 127.0.0.1:%1: %2").arg(LOG_AGENT_PORT).arg(m_agent.errorString())));
    m_childPath = QFileInfo(QStringLiteral(LOGGER_CHILD)).canonicalFilePath();
}

void TestLogger::init()
{
    // init() runs before every row, so each row's log directory starts out absent.
    m_root.reset(new QTemporaryDir);
    QVERIFY(m_root->isValid());
}

// A failed QVERIFY here returns only from this function, so callers check
// QTest::currentTestFailed() afterwards.
void TestLogger::runChild(const QStringList &actions, ChildRun *run)
{
    QProcess child;
    child.start(QStringLiteral(LOGGER_CHILD), actions);
    QVERIFY2(child.waitForStarted(2 * WAIT_MS), qPrintable(child.errorString()));
    // Read while the child is still running, because QProcess reports a process id of 0 once no
    // process is running.
    run->pid = child.processId();
    QVERIFY2(child.waitForFinished(2 * WAIT_MS), qPrintable(child.errorString()));
    run->exitCode = child.exitCode();
    run->exitStatus = child.exitStatus();
    run->out = child.readAllStandardOutput();
    run->err = child.readAllStandardError();
}

void TestLogger::collectDatagrams()
{
    static const QRegularExpression pidPattern(QStringLiteral("app_pid=\"(\\d+)\""));
    while (m_agent.hasPendingDatagrams()) {
        // Sized to the pending datagram so that it is read whole.
        QByteArray datagram(static_cast<int>(m_agent.pendingDatagramSize()), '\0');
        m_agent.readDatagram(datagram.data(), datagram.size());
        const QRegularExpressionMatch match = pidPattern.match(QString::fromUtf8(datagram));
        // A datagram without an app_pid cannot be tied to a run and is dropped.
        if (match.hasMatch())
            m_datagrams[match.captured(1).toLongLong()].append(datagram);
    }
}

bool TestLogger::hasMarker(qint64 pid)
{
    // Collects first so that a datagram arriving since the last poll counts; QTRY_VERIFY calls
    // this repeatedly until it returns true or the wait ends.
    collectDatagrams();
    for (const QByteArray &datagram : m_datagrams.value(pid)) {
        if (datagram.contains(MARKER))
            return true;
    }
    return false;
}

QList<QByteArray> TestLogger::datagramsOf(qint64 pid)
{
    collectDatagrams();
    QList<QByteArray> result;
    for (const QByteArray &datagram : m_datagrams.value(pid)) {
        // The marker is left out so that comparisons see only the logged messages.
        if (!datagram.contains(MARKER))
            result.append(datagram);
    }
    return result;
}

QByteArray TestLogger::expectedDatagram(qint64 pid, const QString &thread, const QString &stamp, int type,
                                        const QString &message) const
{
    // The rows compare whole QByteArrays, so this attribute order and spelling must match the
    // child's datagrams byte for byte.
    return QStringLiteral("<log app_path=\"%1\" app_pid=\"%2\" thread_id=\"%3\" "
                          "module_name=\"tst_component\" time=\"%4\" type=\"%5\" message=\"%6\"/>")
        .arg(m_childPath, QString::number(pid), thread, agentTime(stamp), QString::number(type), message)
        .toUtf8();
}

void TestLogger::messageLine_data()
{
    QTest::addColumn<bool>("debug");
    QTest::addColumn<QString>("thread");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stream"); // "out", "err" or empty for no line
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("datagramType"); // -1 for no datagram
    QTest::addColumn<QString>("datagramMessage");

    // The context appended to stream lines when debug logging is on; the function and source
    // position vary, so they are matched loosely.
    const QString context = QStringLiteral(" (th: main; fn: %ANY%; file: %ANY%logger_child.cpp:%NUM%)");

    // One case a line or two: clang-format would give each text of a row a line of its own.
    // clang-format off
    QTest::newRow("info") << false << "main" << "info" << "hello world" << "out"
                          << "[Info %TS%] hello world" << 0 << "hello world";
    // On the stream, a newline in the message is written as a backslash and n, and the datagram
    // carries the same escaped text.
    QTest::newRow("warning with a newline")
        << false << "main" << "warning" << "first\nsecond" << "err"
        << "[Warn. %TS%] first\\nsecond" << 2 << "first\\nsecond";
    QTest::newRow("critical with a tab") << false << "main" << "critical" << "a\tb" << "err"
                                         << "[Error %TS%] a\\tb" << 3 << "a\\tb";
    // The stream escapes the quotes with backslashes; the datagram keeps those backslashes and
    // also writes each quote as an XML entity.
    QTest::newRow("double quote") << false << "main" << "warning" << "say \"hi\"" << "err"
                                  << "[Warn. %TS%] say \\\"hi\\\"" << 2
                                  << "say \\&quot;hi\\&quot;";
    // The stream keeps markup and the carriage return as they are, while the datagram escapes both
    // as XML.
    QTest::newRow("markup and carriage return")
        << false << "main" << "warning" << "<a & b>\r" << "err" << "[Warn. %TS%] <a & b>\r" << 2
        << "&lt;a &amp; b&gt;&#13;";
    QTest::newRow("backslash stays") << false << "main" << "info" << "C:\\dir" << "out"
                                     << "[Info %TS%] C:\\dir" << 0 << "C:\\dir";
    // A debug message with debug logging off leaves no line and no datagram.
    QTest::newRow("debug, switch off") << false << "main" << "debug" << "quiet" << ""
                                       << "" << -1 << "";
    // With debug logging on, a debug message gets a line with context but still no datagram.
    QTest::newRow("debug, switch on") << true << "main" << "debug" << "loud" << "out"
                                      << "[Debug %TS%] loud" + context << -1 << "";
    QTest::newRow("warning, switch on") << true << "main" << "warning" << "careful" << "err"
                                        << "[Warn. %TS%] careful" + context << 2 << "careful";
    QTest::newRow("unnamed thread") << true << "" << "info" << "anonymous" << "out"
                                    << "[Info %TS%] anonymous (th: ; fn: %ANY%)" << 0
                                    << "anonymous";
    // A message without a context shows (null) and 0 in place of function, file and line.
    QTest::newRow("no function or file") << true << "main" << "bare-warning" << "bare" << "err"
                                         << "[Warn. %TS%] bare (th: main; fn: (null); file: (null):0)"
                                         << 2 << "bare";
    // An empty message is replaced by a warning of its own, with the full label, and sends no
    // datagram; the next row shows the same even for debug with logging off.
    QTest::newRow("empty warning")
        << false << "main" << "warning" << "" << "err"
        << "[Warning %TS%] qtMessageHandler() has caught an empty message" << -1 << "";
    QTest::newRow("empty debug, switch off")
        << false << "main" << "debug" << "" << "err"
        << "[Warning %TS%] qtMessageHandler() has caught an empty message" << -1 << "";
    // A fatal message is sent with type 3, like a critical one, and the child then aborts.
    QTest::newRow("fatal") << false << "main" << "fatal" << "the end" << "err"
                           << "[Fatal %TS%] the end" << 3 << "the end";
    // clang-format on
}

void TestLogger::messageLine()
{
    QFETCH(bool, debug);
    QFETCH(QString, thread);
    QFETCH(QString, action);
    QFETCH(QString, text);
    QFETCH(QString, stream);
    QFETCH(QString, line);
    QFETCH(int, datagramType);
    QFETCH(QString, datagramMessage);

    // A fatal message ends the child before a marker action could run, so that run is awaited by
    // its first datagram instead.
    const bool fatal = action == QLatin1String("fatal");
    QStringList actions;
    if (debug)
        actions << QStringLiteral("debug-on");
    if (!thread.isEmpty())
        actions << QStringLiteral("thread=") + thread;
    // No log directory: the streams stay where they are, the handler is installed.
    actions << QStringLiteral("init=") << action + QLatin1Char('=') + text;
    if (!fatal)
        actions << QStringLiteral("marker");

    ChildRun run;
    runChild(actions, &run);
    if (QTest::currentTestFailed())
        return;
    if (fatal) {
        QCOMPARE(run.exitStatus, QProcess::CrashExit);
    } else {
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
    }

    QStringList outLines;
    // The empty log directory makes init print this complaint first, with the empty path between
    // the two spaces.
    QStringList errLines{QStringLiteral("\"Could not create directory  for logs\"")};
    if (stream == QLatin1String("out"))
        outLines << line;
    else if (stream == QLatin1String("err"))
        errLines << line;
    QStringList stamps;
    // Each row has at most one line with a stamp, so the single stamp comes from whichever stream
    // carried it.
    compareLines(run.out, outLines, QString(), QStringLiteral("stdout"), &stamps);
    compareLines(run.err, errLines, QString(), QStringLiteral("stderr"), &stamps);
    if (QTest::currentTestFailed())
        return;

    // The datagrams may still be arriving after the child exits, so the check is retried until the
    // wait runs out.
    if (fatal)
        QTRY_VERIFY_WITH_TIMEOUT(!datagramsOf(run.pid).isEmpty(), WAIT_MS);
    else
        QTRY_VERIFY_WITH_TIMEOUT(hasMarker(run.pid), WAIT_MS);
    QList<QByteArray> expected;
    // stamps.value(0) is the stamp of the row's only line; every row with a datagram type has such
    // a line.
    if (datagramType >= 0)
        expected << expectedDatagram(run.pid, thread, stamps.value(0), datagramType, datagramMessage);
    // The exact list comparison also catches datagrams the row does not expect.
    QCOMPARE(datagramsOf(run.pid), expected);
}

void TestLogger::releaseRestoresDefaultHandler()
{
    ChildRun run;
    // After release, the rows expect the bare text on stderr and nothing more sent to the agent.
    runChild({QStringLiteral("init="), QStringLiteral("warning=before"), QStringLiteral("release"),
              QStringLiteral("warning=after"), QStringLiteral("marker")},
             &run);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(run.exitCode, 0);

    QStringList stamps;
    // The warning before release is formatted by the logger, while the one after it is plain.
    compareLines(run.err,
                 {QStringLiteral("\"Could not create directory  for logs\""), QStringLiteral("[Warn. %TS%] before"),
                  QStringLiteral("after")},
                 QString(), QStringLiteral("stderr"), &stamps);
    if (QTest::currentTestFailed())
        return;

    QTRY_VERIFY_WITH_TIMEOUT(hasMarker(run.pid), WAIT_MS);
    // Only the warning before release reaches the agent; no thread was named, so thread_id is
    // empty.
    QCOMPARE(datagramsOf(run.pid),
             QList<QByteArray>{expectedDatagram(run.pid, QString(), stamps.first(), 2, QStringLiteral("before"))});
}

void TestLogger::redirection_data()
{
    QTest::addColumn<int>("failDup2");      // the descriptor that dup2() cannot replace, or -1
    QTest::addColumn<QStringList>("setup"); // "dir:<path>" or "file:<path>=<content>"
    QTest::addColumn<QString>("logDir");
    QTest::addColumn<QStringList>("actions"); // %DIR% is the log directory
    // "stdout", "stderr" or a file of the log directory, with all of its lines.
    QTest::addColumn<Expectations>("expected");
    QTest::addColumn<QStringList>("absent"); // files of the log directory

    // Notices the child writes once its streams are redirected; %DIR% stands for the log
    // directory.
    const QString duplicated = QStringLiteral(
        "STDOUT and STDERR has been successfully duplicated to  \"%DIR%/logger_child.log\"");
    const QString outMoved = QStringLiteral(
        "STDOUT has been successfully redirected to  \"%DIR%/logger_child_stdout.log\"");
    const QString errMoved = QStringLiteral(
        "STDERR has been successfully redirected to  \"%DIR%/logger_child_stderr.log\"");
    const QStringList separateFiles{QStringLiteral("logger_child_stdout.log"),
                                    QStringLiteral("logger_child_stderr.log")};

    // Everything, including text written after release, lands in the combined file, and the
    // streams stay empty: release does not put the streams back.
    QTest::newRow("combined file in a new directory")
        << -1 << QStringList() << "logs/nested"
        << QStringList{"init=%DIR%",      "out=plain out", "err=plain err",         "info=hello",
                       "warning=careful", "release",       "warning=after release", "out=still here"}
        << Expectations{{"stdout", {}},
                        {"stderr", {}},
                        {"logger_child.log",
                         {duplicated, "plain out", "plain err", "[Info %TS%] hello", "[Warn. %TS%] careful",
                          "after release", "still here"}}}
        << separateFiles;
    // The combined file is opened for appending, so the existing line stays first.
    QTest::newRow("combined file is appended to")
        << -1 << QStringList{"file:logs/logger_child.log=earlier line\n"} << "logs"
        << QStringList{"init=%DIR%", "out=plain out"}
        << Expectations{{"logger_child.log", {"earlier line", duplicated, "plain out"}}} << separateFiles;

    // Falling back to one file per stream; a later redirection goes there straight away.
    const QStringList fallbackActions{"init=%DIR%", "out=o1", "err=e1",  "warning=w1",           "move=_2",
                                      "out=o2",     "err=e2", "release", "warning=after release"};
    // When dup2 fails, the streams go to one file each. The stdout notice reaches stderr before
    // stderr itself is moved. The combined file exists but stays empty. After move=_2, the moved=1
    // report already lands in the new stderr file.
    const Expectations fallbackFiles{{"stdout", {}},
                                     {"stderr", {outMoved}},
                                     {"logger_child.log", {}},
                                     {"logger_child_stdout.log", {"o1"}},
                                     {"logger_child_stderr.log", {errMoved, "e1", "[Warn. %TS%] w1"}},
                                     {"logger_child_2_stdout.log", {"o2"}},
                                     {"logger_child_2_stderr.log", {"moved=1", "e2"}}};
    // The same expectations hold whichever of the two descriptors fails.
    QTest::newRow("duplication onto stdout fails")
        << 1 << QStringList() << "logs" << fallbackActions << fallbackFiles << QStringList{"logger_child_2.log"};
    QTest::newRow("duplication onto stderr fails")
        << 2 << QStringList() << "logs" << fallbackActions << fallbackFiles << QStringList{"logger_child_2.log"};

    // A directory in place of the stdout file makes opening it fail; the failure is both printed
    // to stderr and logged as a warning in the combined file.
    QTest::newRow("stdout file cannot be opened")
        << 1 << QStringList{"dir:logs/logger_child_stdout.log"} << "logs"
        << QStringList{"init=%DIR%", "err=e1", "warning=w1"}
        << Expectations{{"stdout", {}},
                        {"stderr", {"\"Could not redirect stdout to file '%DIR%/logger_child_stdout.log'.\""}},
                        {"logger_child.log",
                         {"[Warn. %TS%] Could not redirect stdout to file '%DIR%/logger_child_stdout.log'."}},
                        {"logger_child_stderr.log", {errMoved, "e1", "[Warn. %TS%] w1"}}}
        << QStringList();
    // The move to _x fails on its stdout file and reports moved=0. It warns in the _x combined
    // file as well as through the stderr file, which is still redirected.
    QTest::newRow("separate files cannot be opened again")
        << 1 << QStringList{"dir:logs/logger_child_x_stdout.log"} << "logs"
        << QStringList{"init=%DIR%", "move=_x", "err=e1"}
        << Expectations{{"stdout", {}},
                        {"stderr", {outMoved}},
                        {"logger_child_stdout.log", {}},
                        {"logger_child_stderr.log",
                         {errMoved, "[Warn. %TS%] \\\"Could not redirect stdout to file "
                                    "'%DIR%/logger_child_x_stdout.log'.\\\""}},
                        {"logger_child_x_stderr.log", {"moved=0", "e1"}},
                        {"logger_child_x.log",
                         {"[Warn. %TS%] Could not redirect stdout and stderrs to the separted files "
                          "'%DIR%/logger_child_x_stdout.log' and '%DIR%/logger_child_x_stderr.log'"}}}
        << QStringList();

    // blocker is a plain file, so blocker/logs cannot be made and both streams stay as they were.
    QTest::newRow("log directory cannot be created")
        << -1 << QStringList{"file:blocker=x"} << "blocker/logs" << QStringList{"init=%DIR%", "out=o1", "warning=w1"}
        << Expectations{{"stdout", {"o1"}},
                        {"stderr", {"\"Could not create directory %DIR% for logs\"", "[Warn. %TS%] w1"}}}
        << QStringList();
    // With a directory where the combined file should be, nothing is redirected and no separate
    // files are made.
    QTest::newRow("combined file cannot be opened")
        << -1 << QStringList{"dir:logs/logger_child.log"} << "logs" << QStringList{"init=%DIR%", "out=o1", "warning=w1"}
        << Expectations{{"stdout", {"o1"}},
                        {"stderr",
                         {"\"Could not open ('a' mode) file %DIR%/logger_child.log for "
                          "duplicating stdout and stderr to it.\"",
                          "[Warn. %TS%] w1"}}}
        << separateFiles;
}

void TestLogger::redirection()
{
    QFETCH(int, failDup2);
    QFETCH(QStringList, setup);
    QFETCH(QString, logDir);
    QFETCH(QStringList, actions);
    QFETCH(Expectations, expected);
    QFETCH(QStringList, absent);

    const QDir root(m_root->path());
    // dir: entries create a directory; the others are file:<path>=<content>, and their parent
    // directories are made first.
    for (const QString &item : setup) {
        if (item.startsWith(QLatin1String("dir:"))) {
            QVERIFY(root.mkpath(item.mid(4)));
        } else {
            const int equals = item.indexOf(QLatin1Char('='));
            // The path runs from just after the five-character file: prefix up to the first '='.
            const QString path = root.filePath(item.mid(5, equals - 5));
            QVERIFY(root.mkpath(QFileInfo(path).path()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The file is closed when it leaves scope at the end of the iteration, before the
            // child starts.
            file.write(item.mid(equals + 1).toLocal8Bit());
        }
    }
    const QString dir = root.filePath(logDir);
    if (failDup2 >= 0)
        actions.prepend(QStringLiteral("fail-dup2=%1").arg(failDup2));
    for (QString &action : actions)
        action.replace(QLatin1String("%DIR%"), dir);

    ChildRun run;
    runChild(actions, &run);
    if (QTest::currentTestFailed())
        return;
    // The child exits with 77 when it cannot install the dup2 failure, and the row is skipped
    // instead of failed.
    if (run.exitCode == 77)
        QSKIP("dup2() cannot be made to fail on this machine");
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);

    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QByteArray content;
        if (it.key() == QLatin1String("stdout")) {
            content = run.out;
        } else if (it.key() == QLatin1String("stderr")) {
            content = run.err;
        } else {
            // Each listed file must exist; an empty expectation checks that the file exists and is
            // empty.
            QFile file(QDir(dir).filePath(it.key()));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(it.key()));
            content = file.readAll();
        }
        // The log directory is passed so that %DIR% in the patterns matches the real path.
        compareLines(content, it.value(), dir, it.key());
        if (QTest::currentTestFailed())
            return;
    }
    // Files that the run must not have created.
    for (const QString &name : absent)
        QVERIFY2(!QFileInfo::exists(QDir(dir).filePath(name)), qPrintable(name));
}

// Gives the test a QCoreApplication without a GUI, for QUdpSocket and QProcess.
QTEST_GUILESS_MAIN(TestLogger)

#include "tst_logger.moc"

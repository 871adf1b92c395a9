// Crashes a real child program in each of the ways the crash logger reports and reads the report
// from the child's standard error.

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__)
// GCC reports the thread sanitizer through __SANITIZE_THREAD__ and clang only through
// __has_feature, which is tested in a nested #if so that compilers without it never see the call.
#define THREAD_SANITIZER_BUILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define THREAD_SANITIZER_BUILD 1
#endif
#endif

namespace {

// The child runs with core dumps off and, when asked, with standard error on a descriptor of ours.
class CrashChild : public QProcess
{
public:
    // While negative, the child keeps QProcess's own standard error channel; otherwise
    // setupChildProcess puts this descriptor over it.
    int stderrDescriptor = -1;

    CrashChild()
    {
#ifdef THREAD_SANITIZER_BUILD
        // The report demangles names with the C++ run-time's demangler, which allocates; the
        // thread sanitizer would interleave a warning on each allocation inside the signal handler.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Appended to whatever options the run already set, joined by ':' as the sanitizer
        // expects: "halt_on_error=1" becomes "halt_on_error=1:report_signal_unsafe=0", and an
        // empty value gives just the new option.
        QString options = environment.value(QStringLiteral("TSAN_OPTIONS"));
        if (!options.isEmpty())
            options += QLatin1Char(':');
        environment.insert(QStringLiteral("TSAN_OPTIONS"), options + QStringLiteral("report_signal_unsafe=0"));
        setProcessEnvironment(environment);
#endif
    }

protected:
    // Runs in the forked child before the program is executed, so the limit and the dup2 touch
    // only the child. Without the zero core limit, each abort by the crash logger could leave a
    // core file. The dup2 comes after QProcess has set up its pipes, so it replaces the pipe.
    void setupChildProcess() override
    {
        const rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        if (stderrDescriptor >= 0)
            dup2(stderrDescriptor, STDERR_FILENO);
    }
};

struct Frame
{
    int number = -1;
    QString symbol;
    QString file; // empty when the line has no location
    int line = 0;
};

// The fields of one parsed report. The lines marked ERROR go to errors, with their text only, and
// never into frames.
struct Report
{
    QString path;
    qint64 pid = 0;
    QString why;
    QVector<Frame> frames;
    QStringList errors;
};

QString signalReason(int sig)
{
    // sigdescr_np is the glibc description of the signal, so the text depends on the C library, as
    // it does in the report itself.
    return QStringLiteral("uncaught signal %1 (%2)").arg(sig).arg(QString::fromUtf8(sigdescr_np(sig)));
}

// The line of the child's source that carries the comment "site:<mode>".
int siteLine(const QString &mode)
{
    QFile source(QStringLiteral(CRASH_CHILD_SOURCE));
    // -1 never equals a reported line, so a test that compares against it fails instead of
    // passing.
    if (!source.open(QIODevice::ReadOnly))
        return -1;
    // Matched at the end of the trimmed line, so "// site:segv" does not match the line marked "//
    // site:segv-thread", which ends in "-thread".
    const QByteArray marker = "// site:" + mode.toUtf8();
    // Counted from 1, as debug information counts source lines.
    for (int number = 1; !source.atEnd(); ++number) {
        if (source.readLine().trimmed().endsWith(marker))
            return number;
    }
    return -1;
}

bool waitForCrash(CrashChild &child)
{
    // Generous: a loaded machine or a sanitizer build reads the debug information slowly.
    return child.waitForFinished(120000) && child.exitStatus() == QProcess::CrashExit && child.exitCode() == SIGABRT;
}

// Frame numbers are right-aligned in three columns and count up from 0, one step at a time (the
// inlined functions of one frame share its number).
bool takeFrameNumber(const QString &field, const QVector<Frame> &frames, int &number)
{
    // The field is the three characters captured: "  7" gives 7 and is accepted, because 7
    // right-justified to three columns is "  7" again; "07 " also gives 7 but is rejected.
    number = field.trimmed().toInt();
    // The comparison is against the last real frame, since ERROR lines are never appended to
    // frames.
    const int previous = frames.isEmpty() ? 0 : frames.last().number;
    return QString::number(number).rightJustified(3) == field
           && (frames.isEmpty() ? number == 0 : number == previous || number == previous + 1);
}

// Reads text that must be exactly one report and nothing else; fails the test where it is not.
void parseReport(const QString &text, bool coloured, Report &report)
{
    // The greedy path capture backtracks to the last " (digits) crashed", so a path containing
    // parentheses is still read whole.
    static const QRegularExpression head(QStringLiteral(R"(^\*\*\* process (.*) \((\d+)\) crashed \*\*\*$)"));
    // The greedy captures end at the last " [hex]" and the last ":digits", so symbols with
    // brackets and file names with colons are still captured whole.
    static const QRegularExpression plainFrame(
        QStringLiteral(R"(^ ([ \d]{3}): (.*) \[([0-9a-f]+)\](?: in (.*):(\d+))?$)"));
    // The same five fields as the plain pattern, in the same order, wrapped in terminal colour
    // escape sequences, so the loop below reads both kinds alike.
    static const QRegularExpression colouredFrame(
        QStringLiteral("^ ([ \\d]{3}): \x1b\\[1m(.*)\x1b\\[0m \\[\x1b\\[36m([0-9a-f]+)\x1b\\[0m\\]"
                       "(?: in \x1b\\[35m(.*)\x1b\\[0m:\x1b\\[35;1m(\\d+)\x1b\\[0m)?$"));
    static const QRegularExpression plainError(QStringLiteral(R"(^ ([ \d]{3}): ERROR: (.*) \((-?\d+)\)$)"));
    static const QRegularExpression colouredError(
        QStringLiteral("^ ([ \\d]{3}): \x1b\\[31;1mERROR: \x1b\\[0;1m(.*) \\((-?\\d+)\\)\x1b\\[0m$"));

    const QStringList lines = text.split(QLatin1Char('\n'));
    // Six header lines and the four ending lines make 10, the least a report can have with no
    // frames; the check also keeps the indexing below in range.
    QVERIFY2(lines.size() >= 10, qPrintable(text));
    QCOMPARE(lines[0], QString());
    const QRegularExpressionMatch headMatch = head.match(lines[1]);
    QVERIFY2(headMatch.hasMatch(), qPrintable(lines[1]));
    report.path = headMatch.captured(1);
    report.pid = headMatch.captured(2).toLongLong();
    QCOMPARE(lines[2], QString());
    QVERIFY2(lines[3].startsWith(QLatin1String(" > why: ")), qPrintable(lines[3]));
    report.why = lines[3].mid(8);
    QCOMPARE(lines[4], QString());
    QCOMPARE(lines[5], QStringLiteral(" > backtrace:"));
    // The report ends with two newlines after the abort line, and splitting on '\n' turns these
    // into the last two empty strings.
    const QStringList ending = {QString(), QStringLiteral(" > the process will be aborted (core dump)"), QString(),
                                QString()};
    QCOMPARE(lines.mid(lines.size() - ending.size()), ending);

    // Only the lines between the six header lines and the four ending lines are read as frames.
    for (const QString &line : lines.mid(6, lines.size() - 6 - ending.size())) {
        const QRegularExpressionMatch error = (coloured ? colouredError : plainError).match(line);
        const QRegularExpressionMatch frame = (coloured ? colouredFrame : plainFrame).match(line);
        QVERIFY2(error.hasMatch() || frame.hasMatch(), qPrintable(QStringLiteral("not a frame line: ") + line));
        Frame parsed;
        QVERIFY2(takeFrameNumber((error.hasMatch() ? error : frame).captured(1), report.frames, parsed.number),
                 qPrintable(QStringLiteral("frame number out of order: ") + line));
        if (error.hasMatch()) {
            report.errors << error.captured(2);
            continue;
        }
        parsed.symbol = frame.captured(2);
        // Without the " in file:line" part, both captures are empty, and toInt gives 0, matching
        // Frame's defaults.
        parsed.file = frame.captured(4);
        parsed.line = frame.captured(5).toInt();
        report.frames << parsed;
    }
}

// The first frame whose symbol matches exactly; the pointer is into report.frames and is valid
// only while the report is not changed.
const Frame *findFrame(const Report &report, const QString &symbol)
{
    for (const Frame &frame : report.frames) {
        if (frame.symbol == symbol)
            return &frame;
    }
    return nullptr;
}

// libbacktrace puts the compilation directory in front of the absolute path that clang's DWARF 5
// already gives; GCC's debug information comes out as the path itself.
bool isChildSource(const QString &file)
{
    return file.endsWith(QStringLiteral(CRASH_CHILD_SOURCE));
}

QString childPath()
{
    // The report reads the path from /proc/self/exe and cuts it to 255 bytes.
    return QFileInfo(QStringLiteral(CRASH_CHILD)).canonicalFilePath().left(255);
}

// Crashes the child with standard error on a pipe and reads its report.
void crash(const QString &mode, Report &report)
{
    CrashChild child;
    child.start(QStringLiteral(CRASH_CHILD), {mode});
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    // Taken while the child still runs, because processId gives 0 once the process has ended.
    const qint64 pid = child.processId();
    const bool crashed = waitForCrash(child);
    // QProcess keeps what the child wrote to its pipe while waitForFinished ran, so the whole
    // report is read here.
    const QString text = QString::fromUtf8(child.readAllStandardError());
    QVERIFY2(crashed, qPrintable(text));
    QVERIFY2(!text.contains(QLatin1Char('\x1b')), "colour on a pipe");
    parseReport(text, false, report);
    // The checks in parseReport return only from that function, so the test must check the failure
    // state itself before it reads the report.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(report.path, childPath());
    QCOMPARE(report.pid, pid);
    // Any ERROR line means a frame the logger could not resolve; a crash reported through a pipe
    // must show none.
    QVERIFY2(report.errors.isEmpty(), qPrintable(report.errors.join(QLatin1Char('\n'))));
}

} // namespace

class TestCrashlogger : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reportsFatalCrash_data();
    void reportsFatalCrash();
    void printsFramesZeroToHundred();
    void printsLongDemangledNamesWhole();
    void printsInlinedNamesAsTheyAre();
    void writesNoColourToAFile();
    void coloursFramesOnATerminal();
};

void TestCrashlogger::reportsFatalCrash_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("function");
    // The stack-overflow row has no site comment in the child, and siteLine would give -1 for it.
    QTest::addColumn<bool>("siteKnown"); // false where the faulting instruction has no one line

    QTest::newRow("invalid access") << "segv" << signalReason(SIGSEGV) << "crashchild::writeToNull()" << true;
    QTest::newRow("invalid access in a second thread")
        << "segv-thread" << signalReason(SIGSEGV) << "crashchild::writeToNullInThread()" << true;
    // The demangler writes the parameter as "char volatile*", and findFrame compares names
    // exactly.
    QTest::newRow("stack overflow") << "stack-overflow" << signalReason(SIGSEGV)
                                    << "crashchild::overflowStack(char volatile*)" << false;
    QTest::newRow("division by zero") << "fpe" << signalReason(SIGFPE) << "crashchild::divideByZero()" << true;
    QTest::newRow("abort") << "abort" << signalReason(SIGABRT) << "crashchild::callAbort()" << true;
    QTest::newRow("uncaught runtime_error") << "runtime-error"
                                            << "uncaught exception of type std::runtime_error (boom)"
                                            << "crashchild::throwRuntimeError()" << true;
    QTest::newRow("uncaught int") << "int"
                                  << "uncaught exception of type int"
                                  << "crashchild::throwInt()" << true;
    QTest::newRow("terminate without exception") << "terminate"
                                                 << "terminate was called although no exception was thrown"
                                                 << "crashchild::callTerminate()" << true;
}

void TestCrashlogger::reportsFatalCrash()
{
    QFETCH(QString, mode);
    QFETCH(QString, why);
    QFETCH(QString, function);
    QFETCH(bool, siteKnown);

    Report report;
    crash(mode, report);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(report.why, why);
    const Frame *frame = findFrame(report, function);
    QVERIFY2(frame, qPrintable(function + QStringLiteral(" is not among the frames")));
    // The frame must point into the child's source, not into a header or library file.
    QVERIFY2(isChildSource(frame->file), qPrintable(frame->file));
    if (siteKnown)
        QCOMPARE(frame->line, siteLine(mode));
}

void TestCrashlogger::printsFramesZeroToHundred()
{
#ifdef THREAD_SANITIZER_BUILD
    QSKIP("The thread sanitizer calls signal handlers from its own, whose frames then lead the backtrace.");
#endif
    // The child recurses 150 deep before it crashes.
    Report report;
    crash(QStringLiteral("deep"), report);
    if (QTest::currentTestFailed())
        return;
    // recurse(150) down to recurse(0) makes 151 recurse frames. The report stops at frame 100, so
    // frames 0 to 100 are all recurse and main never appears.
    QCOMPARE(report.frames.size(), 101);
    QCOMPARE(report.frames.last().number, 100);
    QCOMPARE(report.frames.first().line, siteLine(QStringLiteral("deep")));
    for (const Frame &frame : qAsConst(report.frames))
        QCOMPARE(frame.symbol, QStringLiteral("crashchild::recurse(int)"));
}

void TestCrashlogger::printsLongDemangledNamesWhole()
{
#ifdef THREAD_SANITIZER_BUILD
    QSKIP("The thread sanitizer calls signal handlers from its own, whose frames then lead the backtrace.");
#endif
    const QString type = QStringLiteral(
        "crashchild::AnIntentionallyLongTypeNameThatMakesTheDemangledNameOfTheCrashingFunctionOutgrowTheFirstBuffer");
    const QString longName = QStringLiteral("crashchild::crashWithLongName(%1, %1*, %1 const*, %1**, %1&)").arg(type);
    // Checks that the expected name really exceeds 511 characters, so that the test still grows
    // the first buffer if the type's name is shortened.
    QVERIFY(longName.size() > 511);

    Report report;
    crash(QStringLiteral("long-name"), report);
    if (QTest::currentTestFailed())
        return;
    // The noinline attribute keeps each of the three calls as its own frame, numbered 0 to 2 from
    // the fault outwards.
    QVERIFY(report.frames.size() >= 3);
    QCOMPARE(report.frames[0].symbol, longName);
    QCOMPARE(report.frames[0].line, siteLine(QStringLiteral("long-name")));
    // Names demangled after the grown buffer come out right too.
    QCOMPARE(report.frames[1].symbol, QStringLiteral("crashchild::callWithLongName()"));
    QCOMPARE(report.frames[2].symbol, QStringLiteral("main"));
}

void TestCrashlogger::printsInlinedNamesAsTheyAre()
{
    Report report;
    crash(QStringLiteral("inlined"), report);
    if (QTest::currentTestFailed())
        return;
    const Frame *caller = findFrame(report, QStringLiteral("crashchild::callInlined()"));
    QVERIFY(caller);
    const int site = siteLine(QStringLiteral("inlined"));
    const Frame *inlined = nullptr;
    // f has no frame of its own: its entry sits at the site line, under its caller's number, and
    // the loop keeps the last such entry.
    for (const Frame &frame : qAsConst(report.frames)) {
        if (isChildSource(frame.file) && frame.line == site)
            inlined = &frame;
    }
    QVERIFY2(inlined, "no frame at the inlined function's line");
    QCOMPARE(inlined->number, caller->number);
    // GCC's debug information names an inlined function of internal linkage plainly, clang's by
    // its mangled name; neither is a type.
    const QStringList names = {QStringLiteral("crashchild::(anonymous namespace)::f()"), QStringLiteral("f")};
    QVERIFY2(names.contains(inlined->symbol), qPrintable(inlined->symbol));
}

void TestCrashlogger::writesNoColourToAFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("stderr.txt"));
    CrashChild child;
    // A regular file is not a terminal, so the report must come without colour, just as it does on
    // a pipe.
    child.setStandardErrorFile(path);
    child.start(QStringLiteral(CRASH_CHILD), {QStringLiteral("segv")});
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    QVERIFY(waitForCrash(child));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(!text.contains(QLatin1Char('\x1b')), qPrintable(text));
    Report report;
    parseReport(text, false, report);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(report.why, signalReason(SIGSEGV));
    QVERIFY(findFrame(report, QStringLiteral("crashchild::writeToNull()")));
}

void TestCrashlogger::coloursFramesOnATerminal()
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        QSKIP("no pseudo-terminal available");
    // grantpt and unlockpt must succeed before the slave side can be opened.
    const char *slaveName = grantpt(master) == 0 && unlockpt(master) == 0 ? ptsname(master) : nullptr;
    const int slave = slaveName ? open(slaveName, O_RDWR | O_NOCTTY) : -1;
    if (slave < 0) {
        close(master);
        QSKIP("no pseudo-terminal available");
    }
    // Raw, so that the terminal passes the bytes through unchanged (no "\r\n").
    termios mode;
    tcgetattr(slave, &mode);
    cfmakeraw(&mode);
    // Without raw mode, each line would keep a carriage return and fail the exact comparisons in
    // parseReport.
    tcsetattr(slave, TCSANOW, &mode);
    // Non-blocking, so drain returns as soon as nothing is waiting instead of stalling the polling
    // loop.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    CrashChild child;
    // The child's standard error is then a terminal, which is what makes the crash logger colour
    // its report.
    child.stderrDescriptor = slave;
    child.start(QStringLiteral(CRASH_CHILD), {QStringLiteral("segv")});
    const bool started = child.waitForStarted();
    // The child holds its own copy of the slave; once it exits and this copy is closed, reading
    // the master fails with EIO, which ends drain.
    close(slave);

    // Drained while the child runs, so that a full terminal buffer cannot stall it.
    QByteArray output;
    const auto drain = [&] {
        char buffer[4096];
        ssize_t length;
        // Reading goes on while data comes and on EINTR; it stops on end of file, on EAGAIN when
        // nothing is waiting yet, and on EIO once no slave is open.
        while ((length = read(master, buffer, sizeof buffer)) > 0 || (length < 0 && errno == EINTR)) {
            if (length > 0)
                output.append(buffer, static_cast<int>(length));
        }
    };
    bool finished = false;
    // Polls in 20 ms steps up to 120000 ms, 6000 rounds at most, and does not run at all when the
    // child never started.
    for (int waited = 0; started && !finished && waited < 120000; waited += 20) {
        finished = child.waitForFinished(20);
        drain();
    }
    // A last drain collects what the child wrote between the final poll and its exit.
    drain();
    close(master);
    // Checked only after both descriptors are closed, because a failing check returns at once and
    // would otherwise leave them open.
    QVERIFY2(started, qPrintable(child.errorString()));
    QVERIFY(finished);
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(child.exitCode(), SIGABRT);

    Report report;
    parseReport(QString::fromUtf8(output), true, report);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(report.why, signalReason(SIGSEGV));
    const Frame *frame = findFrame(report, QStringLiteral("crashchild::writeToNull()"));
    QVERIFY(frame);
    QVERIFY2(isChildSource(frame->file), qPrintable(frame->file));
    QCOMPARE(frame->line, siteLine(QStringLiteral("segv")));
}

QTEST_GUILESS_MAIN(TestCrashlogger)
#include "tst_crashlogger.moc"

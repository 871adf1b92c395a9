// A program that uses the process logger. Its arguments are actions, done in order:
//   fail-dup2=<fd>   every dup2() onto <fd> fails from then on
//   debug-on         switch debug logging on
//   thread=<name>    name the main thread
//   init=<dir>       initLogger("tst_component", <dir>)
//   move=<suffix>    moveTheSteamsToLogFile(<suffix>); "moved=<0|1>" on standard error
//   out=<text>, err=<text>                            a plain line on stdout / stderr
//   debug=, info=, warning=, critical=, fatal=<text>  a message of that level
//   bare-warning=<text>   a warning without function, file and line
//   release          releaseLogger()
//   marker           a datagram "@@end@@" straight to the log agent: nothing comes after it
// Exits with 77 when dup2() cannot be made to fail here.

#include "TimePoint.h"
#include "utils.h"

#include <QCoreApplication>
#include <QThread>

#include <cerrno>
#include <cstddef>
#include <cstdio>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>

namespace {

// A kernel filter that answers dup2(..., fd) with EBUSY: the one way to make the
// duplication fail for real.
bool failDup2Onto(unsigned fd)
{
#if defined(__x86_64__)
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_dup2, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, fd, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EBUSY),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
    Q_UNUSED(fd);
    return false;
#endif
}

void logMessage(QtMsgType type, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const QMessageLogger logger(__FILE__, __LINE__, Q_FUNC_INFO);
    switch (type) {
    case QtDebugMsg: logger.debug("%s", utf8.constData()); break;
    case QtInfoMsg: logger.info("%s", utf8.constData()); break;
    case QtWarningMsg: logger.warning("%s", utf8.constData()); break;
    case QtCriticalMsg: logger.critical("%s", utf8.constData()); break;
    case QtFatalMsg: logger.fatal("%s", utf8.constData()); break;
    }
}

void printLine(FILE *stream, const QString &text)
{
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stream);
}

} // namespace

int main(int argc, char *argv[])
{
    // The fatal message ends in abort(): no core file for it.
    const rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);

    QCoreApplication app(argc, argv);
    const QStringList actions = app.arguments().mid(1);
    for (const QString &action : actions) {
        const int equals = action.indexOf(QLatin1Char('='));
        const QString name = action.left(equals);
        const QString value = equals < 0 ? QString() : action.mid(equals + 1);

        if (name == QLatin1String("fail-dup2")) {
            if (!failDup2Onto(value.toUInt()))
                return 77;
        } else if (name == QLatin1String("debug-on")) {
            orvel::setDebugLoggingEnabled(true);
        } else if (name == QLatin1String("thread")) {
            QThread::currentThread()->setObjectName(value);
        } else if (name == QLatin1String("init")) {
            orvel::initLogger(QStringLiteral("tst_component"), value);
        } else if (name == QLatin1String("move")) {
            const bool moved = orvel::moveTheSteamsToLogFile(value);
            printLine(stderr, QStringLiteral("moved=%1").arg(moved ? 1 : 0));
        } else if (name == QLatin1String("out")) {
            printLine(stdout, value);
        } else if (name == QLatin1String("err")) {
            printLine(stderr, value);
        } else if (name == QLatin1String("debug")) {
            logMessage(QtDebugMsg, value);
        } else if (name == QLatin1String("info")) {
            logMessage(QtInfoMsg, value);
        } else if (name == QLatin1String("warning")) {
            logMessage(QtWarningMsg, value);
        } else if (name == QLatin1String("critical")) {
            logMessage(QtCriticalMsg, value);
        } else if (name == QLatin1String("fatal")) {
            logMessage(QtFatalMsg, value);
        } else if (name == QLatin1String("bare-warning")) {
            QMessageLogger().warning("%s", value.toUtf8().constData());
        } else if (name == QLatin1String("release")) {
            orvel::releaseLogger();
        } else if (name == QLatin1String("marker")) {
            orvel::sendDatagramToBroxLogAgent(0, orvel::TimePoint::currentTime(), QString(), QStringLiteral("@@end@@"));
        } else {
            return 2;
        }
    }
    return 0;
}

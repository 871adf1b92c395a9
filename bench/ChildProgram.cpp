/*
 * Starts a program as a child process with the window probe preloaded, its reports arriving
 * through a pipe on the child's descriptor 3. It then reads those report lines, measures the
 * child's processor time, and ends or collects it. start must come first, because it sets m_pid
 * and m_report_fd, which every other method reads. Collecting the child sets m_pid to -1, after
 * which stop and waitForExit return -1. m_buffer carries partial and unread lines from one
 * waitForReport call to the next.
 */
#include "ChildProgram.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// The parent's environment, copied into the child's before the probe's variables are added.
extern char **environ;

namespace orvel {
namespace bench {

namespace {

// The probe reports on this descriptor of the child.
const int PROBE_FD = 3;

} // namespace

qint64 monotonicNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole seconds and nanoseconds are combined into one count of nanoseconds.
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

ChildProgram::~ChildProgram()
{
    // A child still running at destruction is ended and collected.
    if (m_pid > 0)
        stop();
    if (m_report_fd >= 0)
        ::close(m_report_fd);
}

bool ChildProgram::start(const QString &program, const QString &probeMode,
                         const QMap<QByteArray, QByteArray> &environment)
{
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the exec'd child. The write end still reaches it,
    // because the dup2 copy on descriptor 3 does not carry close-on-exec.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;

    // A QMap keeps one value per name, so each later insert replaces an earlier one. The probe's
    // variables therefore override the inherited ones, and the caller's `environment` overrides
    // both. An entry with no '=' or a leading '=' is dropped.
    QMap<QByteArray, QByteArray> variables;
    for (char **entry = environ; *entry; ++entry) {
        const QByteArray text(*entry);
        const int equals = text.indexOf('=');
        if (equals > 0)
            variables.insert(text.left(equals), text.mid(equals + 1));
    }
    variables.insert("QT_QPA_PLATFORM", "offscreen");
    variables.insert("LD_PRELOAD", ORVEL_WINDOW_PROBE_PATH);
    variables.insert("ORVEL_PROBE_FD", QByteArray::number(PROBE_FD));
    variables.insert("ORVEL_PROBE_MODE", probeMode.toUtf8());
    // canonicalFilePath is empty when the program file does not exist.
    variables.insert("ORVEL_PROBE_TARGET", QFile::encodeName(QFileInfo(program).canonicalFilePath()));
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        variables.insert(it.key(), it.value());

    // envp points into `strings`, so `strings` must live until posix_spawnp has returned.
    std::vector<std::string> strings;
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        strings.push_back((it.key() + '=' + it.value()).toStdString());
    std::vector<char *> envp;
    for (std::string &s : strings)
        envp.push_back(&s[0]);
    envp.push_back(nullptr);

    // A wrapper (valgrind, perf) goes first; the program is then its argument.
    std::vector<std::string> words;
    // Repeated blanks produce empty words, which are skipped.
    for (const QByteArray &word : m_wrapper.split(' ')) {
        if (!word.isEmpty())
            words.push_back(word.toStdString());
    }
    words.push_back(QFile::encodeName(program).toStdString());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The write end becomes descriptor 3 in the child, where the probe looks for it through
    // ORVEL_PROBE_FD.
    posix_spawn_file_actions_adddup2(&actions, fds[1], PROBE_FD);
    // Quiet: the toolkit's warnings about the offscreen platform are no report.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    m_started_ns = monotonicNs();
    // The p variant searches PATH for argv[0], which is the wrapper's first word when a wrapper is
    // set.
    const int rc = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        m_pid = -1;
        ::close(fds[0]);
        return false;
    }
    m_report_fd = fds[0];
    m_buffer.clear();
    return true;
}

QByteArray ChildProgram::waitForReport(const QByteArray &word, int timeoutMs)
{
    const qint64 deadline = monotonicNs() + qint64(timeoutMs) * 1000000;
    for (;;) {
        int newline;
        // Only complete lines are examined. A line whose first word differs is consumed and
        // discarded, so it is no longer available to a later call.
        while ((newline = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(newline);
            m_buffer.remove(0, newline + 1);
            if (line.split(' ').value(0) == word)
                return line;
        }
        const qint64 left = deadline - monotonicNs();
        if (left <= 0 || m_report_fd < 0)
            return QByteArray();
        pollfd p{m_report_fd, POLLIN, 0};
        // The remaining time is rounded down to milliseconds plus one, so poll never gets 0 while
        // time remains: 2.5 ms left becomes 3.
        const int ready = ::poll(&p, 1, int(left / 1000000) + 1);
        // After a signal, the wait resumes with the remaining time recomputed.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return QByteArray();
        char chunk[512];
        const ssize_t n = ::read(m_report_fd, chunk, sizeof chunk);
        if (n <= 0)
            return QByteArray(); // the program ended
        m_buffer.append(chunk, int(n));
    }
}

double ChildProgram::cpuSeconds() const
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(m_pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1.0;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which is in parentheses and may hold blanks.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the whole line, 12 and 13 here.
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    // utime and stime are in clock ticks and are turned into seconds here. The method returns -1
    // when the stat file cannot be opened.
    return ticks / double(sysconf(_SC_CLK_TCK));
}

int ChildProgram::stop()
{
    if (m_pid <= 0)
        return -1;
    ::kill(m_pid, SIGTERM);
    // The child gets three seconds to end on SIGTERM before SIGKILL.
    int status = waitForExit(3000);
    if (status == -1) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    return status;
}

int ChildProgram::waitForExit(int timeoutMs)
{
    if (m_pid <= 0)
        return -1;
    const qint64 deadline = monotonicNs() + qint64(timeoutMs) * 1000000;
    for (;;) {
        int status = 0;
        rusage usage;
        // WNOHANG returns 0 while the child still runs, so the loop checks every 2 ms until the
        // deadline. The rusage covers all of the child's threads.
        const pid_t done = ::wait4(m_pid, &status, WNOHANG, &usage);
        if (done == m_pid) {
            m_pid = -1;
            // Seconds and microseconds of user and system time are added into one figure in
            // seconds.
            m_exit_cpu_seconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
                                 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
            return status;
        }
        if (monotonicNs() > deadline)
            return -1;
        ::usleep(2000);
    }
}

} // namespace bench
} // namespace orvel

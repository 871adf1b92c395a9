#ifndef ORVEL_BENCH_CHILDPROGRAM_H
#define ORVEL_BENCH_CHILDPROGRAM_H

#include <QByteArray>
#include <QMap>
#include <QStringList>

#include <sys/types.h>

namespace orvel {
namespace bench {

// A program started with the window probe preloaded (window_probe.cpp) and a
// pipe for its reports, on the offscreen platform, with its output discarded.
class ChildProgram
{
public:
    ChildProgram() = default;
    ~ChildProgram();
    ChildProgram(const ChildProgram &) = delete;
    ChildProgram &operator=(const ChildProgram &) = delete;

    // A command put before the program, words split at blanks ("valgrind
    // --tool=callgrind"); empty by default.
    void setWrapper(const QByteArray &wrapper) { m_wrapper = wrapper; }

    // `environment` is added to this process's own. Returns false if the
    // program could not be started.
    bool start(const QString &program, const QString &probeMode, const QMap<QByteArray, QByteArray> &environment);

    pid_t pid() const { return m_pid; }
    // CLOCK_MONOTONIC, in nanoseconds, just before the program was started.
    qint64 startedNs() const { return m_started_ns; }

    // The next report line whose first word is `word`, or an empty array if
    // none came within the time-out or the program ended first.
    QByteArray waitForReport(const QByteArray &word, int timeoutMs);

    // User and system time of the whole process so far, in seconds.
    double cpuSeconds() const;

    // Ends the program (SIGTERM, then SIGKILL) and collects it. Returns its wait status.
    int stop();
    // Collects a program that ends by itself. Returns its wait status, or -1 on time-out.
    int waitForExit(int timeoutMs);
    // User and system time of a collected program, all its threads, in seconds.
    double exitCpuSeconds() const { return m_exit_cpu_seconds; }

private:
    pid_t m_pid = -1;
    int m_report_fd = -1;
    qint64 m_started_ns = 0;
    double m_exit_cpu_seconds = 0.0;
    QByteArray m_wrapper;
    QByteArray m_buffer;
};

qint64 monotonicNs();

} // namespace bench
} // namespace orvel

#endif // ORVEL_BENCH_CHILDPROGRAM_H

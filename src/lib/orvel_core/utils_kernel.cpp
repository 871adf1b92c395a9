#include "utils.h"

#include <QDebug>
#include <QDir>
#include <QObject>
#include <QUuid>

#include <cerrno>
#include <cmath>
#include <limits>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace orvel {

namespace kernel {

namespace {

// One unit of timex.freq (a part per million scaled by 65536) in nanoseconds per second.
constexpr std::chrono::duration<double, std::nano> FREQ_STEP(1000.0 / 65536.0);

const char *const GETCONF = "getconf";

// Runs "getconf CLK_TCK" without a shell, its output going to out_fd. Returns the exit
// status; 127, as a shell would, when it cannot be started.
int runGetconf(int out_fd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    char arg0[] = "getconf";
    char arg1[] = "CLK_TCK";
    char *argv[] = {arg0, arg1, nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, GETCONF, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return 127;

    int status = 0;
    while (waitpid(pid, &status, 0) == -1) {
        if (errno != EINTR)
            return 127;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}

QByteArray readAll(int fd)
{
    QByteArray content;
    char buffer[256];
    off_t offset = 0;
    for (;;) {
        const ssize_t count = pread(fd, buffer, sizeof buffer, offset);
        if (count > 0) {
            content.append(buffer, static_cast<int>(count));
            offset += count;
        } else if (count == 0 || errno != EINTR) {
            return content;
        }
    }
}

// The rate divides the tick length: 0, and what does not fit a long, are no rate.
long parseTickRate(const QByteArray &content)
{
    bool ok = false;
    const qulonglong value = content.trimmed().toULongLong(&ok, 10);
    if (!ok || value == 0 || value > static_cast<qulonglong>(std::numeric_limits<long>::max()))
        return 0;
    return static_cast<long>(value);
}

} // namespace

long getUserHzKernelVariableValue()
{
    static long result = 0;
    static const long default_value = 100;
    if (result != 0)
        return result;

    // The output goes through a file of our own, created exclusively and private, so
    // that no file or link of another user in the temporary directory can take its place.
    static const QString temp_dir = QDir::tempPath();
    QString path;
    int fd = -1;
    do {
        path = QStringLiteral("%1/%2").arg(temp_dir, QUuid::createUuid().toString());
        fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    } while (fd == -1 && errno == EEXIST);
    const QString command = QStringLiteral("getconf CLK_TCK > %1").arg(path);

    long value = 0;
    if (fd == -1) {
        qCritical() << QObject::tr("Unable to open file %1").arg(path);
    } else {
        const int status = runGetconf(fd);
        if (status != 0) {
            qCritical() << QObject::tr("Unable to get CLK_TCK's value. The 'system(%1)' returns "
                                       "error [%2].")
                               .arg(command, QString::number(status));
        } else {
            const QByteArray content = readAll(fd);
            value = parseTickRate(content);
            if (value == 0) {
                qCritical() << QObject::tr("'%1' returns unupported result: %2")
                                   .arg(command, QString::fromLocal8Bit(content.constData()));
            }
        }
        ::close(fd);
        ::unlink(path.toLocal8Bit().constData());
    }

    result = value != 0 ? value : default_value;
    return result;
}

namespace {

// Before main(), in this order.
const long USER_HZ = getUserHzKernelVariableValue();
const long BASE_TICK = 1000000 / USER_HZ;
const std::chrono::nanoseconds TICK_STEP(USER_HZ * 1000);

} // namespace

std::chrono::nanoseconds getCorrection(const timex &tmx)
{
    return (tmx.tick - BASE_TICK) * TICK_STEP + std::chrono::nanoseconds(std::lround(tmx.freq * FREQ_STEP.count()));
}

void setCorrection(const std::chrono::nanoseconds &correction_per_second, timex *tmx)
{
    const qint64 correction = correction_per_second.count();

    long new_tick = BASE_TICK + static_cast<long>(correction / TICK_STEP.count());
    if (static_cast<double>(new_tick) >= 9000.0 && static_cast<double>(new_tick) <= 11000.0) {
        if (new_tick != tmx->tick) {
            tmx->modes |= ADJ_TICK;
            tmx->tick = new_tick;
        }
    } else {
        new_tick = tmx->tick;
    }

    // The frequency takes whatever the tick does not give.
    const qint64 correction_by_tick = TICK_STEP.count() * (new_tick - BASE_TICK);
    const qint64 correction_by_freq = correction - correction_by_tick;
    const double scaled = static_cast<double>(correction_by_freq) / FREQ_STEP.count();
    // Beyond the range of long no tolerance can hold it, and lround would be unspecified.
    if (!(std::fabs(scaled) < static_cast<double>(std::numeric_limits<long>::max())))
        return;
    const long new_freq = std::lround(scaled);
    if (-tmx->tolerance <= new_freq && new_freq <= tmx->tolerance && new_freq != tmx->freq) {
        tmx->modes |= ADJ_FREQUENCY;
        tmx->freq = new_freq;
    }
}

} // namespace kernel

} // namespace orvel

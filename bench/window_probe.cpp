// Preloaded (LD_PRELOAD) into a Qt program started by the start-up and
// steady-state benchmarks, so that the control panel and the bare window are
// measured alike without any change to either. It reports on the descriptor
// named by ORVEL_PROBE_FD, one line per event:
//   shown <CLOCK_MONOTONIC ns> <VmHWM kB> <USS kB>   once the first window has been exposed and painted
//   polling <CLOCK_MONOTONIC ns>            (mode "drive") once the panel is connected with the sky view open
// ORVEL_PROBE_MODE:
//   "startup"  ends the process with status 0 right after "shown";
//   "drive"    connects the control panel to the address its settings offer and opens the sky view;
//   otherwise  only reports "shown".
// ORVEL_PROBE_TARGET is the program's canonical path: a wrapper started
// before it (valgrind's launcher script) carries the probe too and passes it on.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

qint64 monotonicNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

long statusField(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(name) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Private memory (USS): the pages no other process shares, which VmHWM, mostly
// the toolkit's shared library pages, hides.
long privateKiB()
{
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    if (!rollup.open(QIODevice::ReadOnly))
        return -1;
    long total = 0;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        if (line.startsWith("Private_"))
            total += line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLong();
    }
    return total;
}

void report(const QByteArray &line)
{
    const int fd = qEnvironmentVariableIntValue("ORVEL_PROBE_FD");
    if (fd <= 2)
        return;
    const QByteArray text = line + '\n';
    ssize_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + written, size_t(text.size() - written));
        if (n <= 0)
            return;
        written += n;
    }
}

// Connects, then waits for the page to be enabled (the first answer of the
// service) before it presses "Sats", as the operator would.
void drive()
{
    QMainWindow *window = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *main = qobject_cast<QMainWindow *>(widget))
            window = main;
    }
    if (!window) {
        report("error no main window");
        return;
    }
    // The window's own checkable action; the tool bar's view toggle is the tool bar's.
    QAction *connect = nullptr;
    for (QAction *action : window->findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (action->isCheckable())
            connect = action;
    }
    QAbstractButton *sats = window->findChild<QAbstractButton *>(QStringLiteral("sats_button"));
    if (!connect || !sats) {
        report("error no connect action or sats button");
        return;
    }
    connect->setChecked(true);

    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, sats]() {
        if (!sats->isEnabled())
            return;
        poll->stop();
        poll->deleteLater();
        sats->click();
        report("polling " + QByteArray::number(monotonicNs()));
    });
    poll->start(50);
}

class Probe : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_done && event->type() == QEvent::Expose) {
            auto *window = qobject_cast<QWindow *>(watched);
            if (window && window->isExposed()) {
                m_done = true;
                // Queued, so that it runs once the exposure has been painted.
                QMetaObject::invokeMethod(this, &Probe::shown, Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    void shown()
    {
        const qint64 now = monotonicNs();
        report("shown " + QByteArray::number(now) + ' ' + QByteArray::number(qlonglong(statusField("VmHWM"))) + ' '
               + QByteArray::number(qlonglong(privateKiB())));
        const QByteArray mode = qgetenv("ORVEL_PROBE_MODE");
        if (mode == "startup")
            ::_exit(0);
        if (mode == "drive")
            drive();
    }

    bool m_done = false;
};

void installProbe()
{
    auto *probe = new Probe;
    probe->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(probe);
}

} // namespace

// Runs when the program creates its application object.
Q_COREAPP_STARTUP_FUNCTION(installProbe)

// Runs before the program's own static initialisation, which starts a
// utility (getconf): that child must not carry the probe and the toolkit with
// it. Only in the program itself: a wrapper's processes pass it on.
__attribute__((constructor)) static void keepProbeFromChildren()
{
    const char *target = std::getenv("ORVEL_PROBE_TARGET");
    char link[PATH_MAX];
    // Under valgrind the link names the program that valgrind runs.
    const ssize_t n = ::readlink("/proc/self/exe", link, sizeof link - 1);
    if (!target || n <= 0)
        return;
    link[n] = '\0';
    char self[PATH_MAX];
    if (::realpath(link, self) && std::strcmp(self, target) == 0)
        ::unsetenv("LD_PRELOAD");
}

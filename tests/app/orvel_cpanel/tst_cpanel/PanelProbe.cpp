/*
 * Loaded into the control panel under test, the probe reports on standard output what the panel
 * shows and how its controller's thread ends, and runs commands read from standard input. An
 * application-wide event filter catches the first move of an orvel::Controller object to another
 * thread, and a deferred call then hooks the controller's and thread's end signals. A 20 ms timer
 * polls until a visible orvel::MainWindow appears, then hooks its status bar and its checkable
 * tool bar action. Commands are run only once that window is known.
 */
#include "PanelProbe.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QThread>
#include <QToolBar>
#include <QToolButton>

#include <cstdio>
#include <unistd.h>

namespace {

// May run on any thread: one whole line per call.
void report(const QString &line)
{
    // The prefix lets the test tell probe lines from anything else the panel prints, and the flush
    // sends the line into the pipe at once, because the test waits on it.
    const QByteArray text = "probe: " + line.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

} // namespace

// The window may not exist yet when the plugin creates the probe, hence the polling timer; the
// notifier, parented to the probe, fires whenever standard input has data.
PanelProbe::PanelProbe()
    : m_commands(new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this))
{
    // The controller is moved to its thread from the GUI thread, which lets
    // the application's filters see the move.
    QCoreApplication::instance()->installEventFilter(this);
    connect(m_commands, &QSocketNotifier::activated, this, &PanelProbe::readCommands);
    connect(&m_window_search, &QTimer::timeout, this, &PanelProbe::findWindow);
    m_window_search.start(20);
}

PanelProbe::~PanelProbe()
{
    report(QStringLiteral("application object destroyed"));
}

bool PanelProbe::eventFilter(QObject *watched, QEvent *event)
{
    // Only the first such move counts: once m_controller is set, later ThreadChange events are
    // ignored until the QPointer goes null with the object.
    if (event->type() == QEvent::ThreadChange && !m_controller
        && qstrcmp(watched->metaObject()->className(), "orvel::Controller") == 0) {
        m_controller = watched;
        // The move is complete once the event loop runs.
        QTimer::singleShot(0, this, &PanelProbe::watchController);
    }
    // The event always goes on to its receiver.
    return false;
}

void PanelProbe::watchController()
{
    // The controller may already be gone when the deferred call runs.
    if (!m_controller)
        return;
    QThread *thread = m_controller->thread();
    report(QStringLiteral("controller on thread %1").arg(thread->objectName()));
    // Without a context object, these lambdas run on the thread that emits the signal, so the
    // report names the thread the controller is destroyed on.
    connect(m_controller, &QObject::destroyed, [] {
        report(QStringLiteral("controller destroyed on thread %1").arg(QThread::currentThread()->objectName()));
    });
    connect(thread, &QThread::finished, [] { report(QStringLiteral("thread finished")); });
    connect(thread, &QObject::destroyed, [] { report(QStringLiteral("thread object deleted")); });
}

void PanelProbe::findWindow()
{
    // The first visible top-level window of the right class wins; if none is found, the timer
    // tries again 20 ms later.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<QMainWindow *>(widget);
        if (!window || !window->isVisible() || qstrcmp(window->metaObject()->className(), "orvel::MainWindow") != 0)
            continue;
        m_window_search.stop();
        m_window = window;
        connect(window->statusBar(), &QStatusBar::messageChanged, this,
                [](const QString &message) { report(QStringLiteral("status ") + message); });
        if (QAction *action = connectAction()) {
            // Connected after the window's own handler: reports its outcome.
            connect(action, &QAction::toggled, this, [action](bool checked) {
                report(QStringLiteral("action %1 %2")
                           .arg(action->text(), checked ? QStringLiteral("checked") : QStringLiteral("unchecked")));
            });
        }
        report(QStringLiteral("window shown"));
        return;
    }
}

QAction *PanelProbe::connectAction() const
{
    // The Connect/Disconnect action is taken to be the first checkable action of the tool bar
    // named "toolbar"; the result is null when either is missing.
    QToolBar *toolbar = m_window ? m_window->findChild<QToolBar *>(QStringLiteral("toolbar")) : nullptr;
    if (!toolbar)
        return nullptr;
    for (QAction *action : toolbar->actions()) {
        if (action->isCheckable())
            return action;
    }
    return nullptr;
}

void PanelProbe::readCommands()
{
    char buffer[256];
    // read returns 0 at end of input and a negative value on error; disabling the notifier then
    // stops it firing again and again on a dead descriptor.
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
        m_commands->setEnabled(false);
        return;
    }
    // Bytes after the last newline stay pending: "label a\nclo" runs "label a" and keeps "clo"
    // until the rest of that line arrives.
    m_pending.append(buffer, int(got));
    int end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QByteArray command = m_pending.left(end).trimmed();
        m_pending.remove(0, end + 1);
        run(command);
    }
}

void PanelProbe::run(const QByteArray &command)
{
    // Commands that arrive before the window is found are reported and dropped, not queued.
    if (!m_window) {
        report(QStringLiteral("no window for: ") + QString::fromUtf8(command));
        return;
    }
    if (command == "click connect") {
        QToolBar *toolbar = m_window->findChild<QToolBar *>(QStringLiteral("toolbar"));
        auto *button = qobject_cast<QToolButton *>(toolbar->widgetForAction(connectAction()));
        if (button)
            button->click();
        else
            report(QStringLiteral("no connect button"));
    } else if (command.startsWith("label ")) {
        // Everything after "label " is the object name to look up.
        const QString name = QString::fromUtf8(command.mid(6));
        const QLabel *label = m_window->findChild<QLabel *>(name);
        report(QStringLiteral("label %1=%2").arg(name, label ? label->text() : QStringLiteral("<none>")));
    } else if (command == "close") {
        m_window->close();
    } else {
        report(QStringLiteral("unknown command: ") + QString::fromUtf8(command));
    }
}

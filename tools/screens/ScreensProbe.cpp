/*
 * Polls every 100 ms: it waits for a visible main window, checks its tool bar's first checkable
 * action once, then waits until two value labels have text and the window has neither moved nor
 * resized for 1.5 s. Success, a missing action or 60 s all lead to finish, which writes the report
 * and a screen picture to files named by environment variables and quits.
 */
#include "ScreensProbe.h"

#include "WindowReport.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QScreen>
#include <QToolBar>

#include <cstdio>

namespace orvel {

namespace {

constexpr int STEP_MS = 100;
// The window manager may place and size the window after it shows, and the
// layouts follow each value that arrives.
constexpr int SETTLE_MS = 1500;
constexpr int GIVE_UP_MS = 60000;

bool hasText(const QMainWindow *window, const char *name)
{
    const auto *label = window->findChild<const QLabel *>(QLatin1String(name));
    return label && !label->text().isEmpty();
}

void fail(const char *what)
{
    std::fprintf(stderr, "orvelscreens: %s\n", what);
}

} // namespace

ScreensProbe::ScreensProbe()
{
    connect(&m_timer, &QTimer::timeout, this, &ScreensProbe::step);
    m_timer.start(STEP_MS);
    m_since_start.start();
    m_since_change.start();
}

ScreensProbe::~ScreensProbe() = default;

bool ScreensProbe::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        m_since_change.restart();
    // Returning false lets the window still handle every event; the filter only watches.
    return false;
}

void ScreensProbe::step()
{
    // Checked first, so a window that never appears still ends the run after 60 s.
    if (m_since_start.elapsed() > GIVE_UP_MS) {
        finish(false);
        return;
    }
    if (!m_window && !findWindow())
        return;
    if (!m_connect_pressed) {
        // Pressing is tried once: with no checkable action there is nothing to wait for, so the
        // run ends at once.
        m_connect_pressed = connectWindow();
        if (!m_connect_pressed)
            finish(false);
        return;
    }
    // Example: labels filled at 3.0 s and a last resize at 3.4 s give finish on the first step at
    // or after 4.9 s.
    if (showsValues() && m_since_change.elapsed() >= SETTLE_MS)
        finish(true);
}

bool ScreensProbe::findWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<QMainWindow *>(widget);
        if (window && window->isVisible()) {
            m_window = window;
            window->installEventFilter(this);
            // Restarting here makes the 1.5 s settle count from the window showing, not from the
            // probe's start.
            m_since_change.restart();
            return true;
        }
    }
    return false;
}

// The tool bar's one checkable action starts the link.
bool ScreensProbe::connectWindow()
{
    const auto *toolbar = m_window->findChild<const QToolBar *>(QStringLiteral("toolbar"));
    const QList<QAction *> actions = toolbar ? toolbar->actions() : QList<QAction *>();
    for (QAction *action : actions) {
        if (action->isCheckable()) {
            action->setChecked(true);
            return true;
        }
    }
    fail("no Connect action in the tool bar");
    return false;
}

// The first status answer fills the uptime, the first configuration the limit.
bool ScreensProbe::showsValues() const
{
    return hasText(m_window, "uptime_value") && hasText(m_window, "offset_limit_value");
}

void ScreensProbe::finish(bool connected)
{
    m_timer.stop();
    QFile report(qEnvironmentVariable("ORVEL_SCREENS_REPORT"));
    if (report.open(QIODevice::WriteOnly)) {
        const QStringList cells = connected ? WindowReport(m_window).cells()
                                            : QStringList{QStringLiteral("no values shown")};
        report.write(cells.join(QLatin1Char('\n')).toUtf8() + '\n');
    } else {
        fail("cannot write the report (ORVEL_SCREENS_REPORT)");
    }
    // Without a window the primary screen is grabbed; window id 0 grabs the whole screen.
    QScreen *screen = m_window ? m_window->screen() : QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(qEnvironmentVariable("ORVEL_SCREENS_SHOT"), "PNG"))
        fail("cannot write the picture (ORVEL_SCREENS_SHOT)");
    if (m_window) {
        // The window goes with the program's main(), past the point where
        // this filter could still look at it.
        m_window->removeEventFilter(this);
        m_window->close();
    }
    QCoreApplication::quit();
}

} // namespace orvel

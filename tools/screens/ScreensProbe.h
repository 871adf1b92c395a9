#ifndef ORVEL_SCREENSPROBE_H
#define ORVEL_SCREENSPROBE_H

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

QT_BEGIN_NAMESPACE
class QMainWindow;
QT_END_NAMESPACE

namespace orvel {

// Lives inside the control panel. Once the main window shows, it presses
// Connect (the address box offers what the settings store remembers), waits
// for the service's status and configuration and for the window to settle,
// then writes WindowReport's cells, one a line, to the file that
// ORVEL_SCREENS_REPORT names, a picture of the whole screen to the PNG file
// that ORVEL_SCREENS_SHOT names, and closes the window. A panel that shows no
// values within a minute is reported as it stands.
class ScreensProbe : public QObject
{
    Q_OBJECT

public:
    ScreensProbe();
    ~ScreensProbe() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void step();
    bool findWindow();
    bool connectWindow();
    bool showsValues() const;
    void finish(bool connected);

    QTimer m_timer;
    QElapsedTimer m_since_start;
    // Restarted whenever the window moves or changes size.
    QElapsedTimer m_since_change;
    QPointer<QMainWindow> m_window;
    bool m_connect_pressed = false;
};

} // namespace orvel

#endif // ORVEL_SCREENSPROBE_H

#ifndef PANELPROBE_H
#define PANELPROBE_H

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

QT_BEGIN_NAMESPACE
class QAction;
class QMainWindow;
class QSocketNotifier;
class QThread;
QT_END_NAMESPACE

// Lives inside the control panel under test. Reports on standard output, one
// line each beginning with "probe: ", what the window shows and how the
// controller's thread ends; takes commands from standard input, one a line:
//   click connect     presses the Connect/Disconnect button
//   label <name>      reports the text of the label of that object name
//   close             closes the main window
class PanelProbe : public QObject
{
    Q_OBJECT

public:
    PanelProbe();
    ~PanelProbe() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void findWindow();
    void watchController();
    void readCommands();
    void run(const QByteArray &command);
    QAction *connectAction() const;

    QTimer m_window_search;
    QPointer<QMainWindow> m_window;
    QPointer<QObject> m_controller;
    QSocketNotifier *m_commands;
    QByteArray m_pending;
};

#endif // PANELPROBE_H

#ifndef ORVEL_MAINWINDOW_H
#define ORVEL_MAINWINDOW_H

#include <QMainWindow>

QT_BEGIN_NAMESPACE
class QAction;
class QComboBox;
QT_END_NAMESPACE

namespace Ui {
class MainWindow;
}

namespace orvel {

class Controller;

// The control panel's window: the address box with the Connect and About
// actions, the information and settings pages, and the status bar that
// reports the link. Remembers its geometry and the addresses connected to.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    MainWindow(orvel::Controller *controller, QWidget *parent);
    ~MainWindow() override;

private Q_SLOTS:
    void showAboutDialog();
    void onConnectionClicked(bool checked);
    void onConnected();
    void onDisconnected();

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    orvel::Controller *const m_controller;
    Ui::MainWindow *const m_ui;
    QComboBox *const m_address_combobox;
    QAction *const m_connect_action;
};

} // namespace orvel

#endif // ORVEL_MAINWINDOW_H

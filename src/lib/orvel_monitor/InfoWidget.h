#ifndef ORVEL_INFOWIDGET_H
#define ORVEL_INFOWIDGET_H

#include "Satellite.h"
#include "StateData.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

namespace Ui {
class InfoWidget;
}

namespace orvel {

class Controller;
class GnssWidget;

// The "Information" page: shows the service's last state and its
// configuration as the controller reports them, colours the values that tell
// the service's health, and opens the satellite sky view.
class InfoWidget : public QWidget
{
    Q_OBJECT

public:
    InfoWidget(orvel::Controller *controller, QWidget *parent);
    ~InfoWidget() override;

Q_SIGNALS:
    // True while the sky view wants satellites, false once it is hidden.
    void setNeedSats(bool need_sats);

private Q_SLOTS:
    void onConnected();
    void onDisconnected();
    void onStateChanged(const orvel::StateData &current, const orvel::StateData &previous);
    void onConfigChanged(const QVariantMap &current, const QVariantMap &previous);
    void onSatsReceived(const orvel::visible_satellite_list &);
    void showGnssWidget();

private:
    orvel::Controller *m_controller;
    Ui::InfoWidget *m_ui;
    QPointer<orvel::GnssWidget> m_gnss_widget;
};

} // namespace orvel

#endif // ORVEL_INFOWIDGET_H

#ifndef ORVEL_VALUELABEL_H
#define ORVEL_VALUELABEL_H

#include <QLabel>

namespace orvel {

// A label of the information page that shows a value from the service. The
// service decides how long its values are, so a value may be of any length:
// such a label asks its layout for no more width than a value of ordinary
// length needs, and shows what does not fit elided. A value of ordinary
// length looks and lays out as on any label.
class ValueLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ValueLabel(QWidget *parent = nullptr);
    ~ValueLabel() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int widestValue() const;
    QRect textArea() const;
};

} // namespace orvel

#endif // ORVEL_VALUELABEL_H

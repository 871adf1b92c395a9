#ifndef ORVEL_VALUELABEL_H
#define ORVEL_VALUELABEL_H

#include <QLabel>

namespace orvel {

// A label of the information page that shows a value from the service. The
// service decides how long its values are. A value that fits on the screen
// is shown, sized and laid out as any label shows it, whole. A value that
// does not claims the room of one empty line, so that it costs no more to
// lay out than an ordinary one. Wherever a label gets less room than its
// value needs, it shows the value shortened to the room (see fittedText).
class ValueLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ValueLabel(QWidget *parent = nullptr);
    ~ValueLabel() override;

    // As setText(); where the text must be shortened, its last `count`
    // characters stay whole.
    void setTextKeepingEnd(const QString &text, int count);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool fitsScreen() const;
    bool judgeFit(const QSize &screen) const;
    bool fitsHere() const;
    QSize emptyLineHint() const;
    QRect textArea() const;

    int m_kept_end = 0;
    // The text and screen size that m_fits_screen was last judged on.
    mutable QString m_judged_text;
    mutable QSize m_judged_screen;
    mutable bool m_fits_screen = true;
};

} // namespace orvel

#endif // ORVEL_VALUELABEL_H

#ifndef ORVEL_VALUELABEL_H
#define ORVEL_VALUELABEL_H

#include <QLabel>
#include <QVector>

namespace orvel {

// A label of the information page that shows a value from the service. The
// service decides how long its values are. A value that fits on the screen
// is shown, sized and laid out as any label shows it, whole. A value that
// does not claims the room of one empty line, so that it costs no more to
// lay out than an ordinary one. Wherever a label gets less room than its
// value needs, it shows the value shortened to the room (see fittedText),
// and the value whole, as far as the screen has room, in its tool tip.
//
// Only the service's free texts may be shortened: such a label asks for no
// more room than a sample of an ordinary value takes, so that a long value
// never makes the page's minimum larger. Every other label asks for the room
// of its whole text.
class ValueLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ValueLabel(QWidget *parent = nullptr);
    ~ValueLabel() override;

    // The label asks for no more width than `sample` and the end kept whole
    // take; with word wrap, that much for each item.
    void setShortenable(const QString &sample);
    bool isShortenable() const;
    // With word wrap, the text is a list of items joined by `separator`,
    // broken into lines between items only.
    void setItemSeparator(const QString &separator);

    // As setText(); where the text must be shortened, its last `count`
    // characters stay whole as long as its start fits beside them.
    void setTextKeepingEnd(const QString &text, int count);

    // The width at which the label shows its text whole, where the screen has room for it.
    int wholeWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool fitsScreen() const;
    bool judgeFit(const QSize &screen) const;
    bool fitsHere() const;
    bool wrapsItems() const;
    const QVector<qreal> &itemWidths() const;
    int widestItem() const;
    int itemLinesHeight(int width) const;
    bool breaksAsItems() const;
    int shortenedWidth() const;
    QSize emptyLineHint() const;
    QRect textArea() const;

    QString m_sample;
    QString m_separator;
    int m_kept_end = 0;
    // The text and screen size that m_fits_screen was last judged on.
    mutable QString m_judged_text;
    mutable QSize m_judged_screen;
    mutable bool m_fits_screen = true;
    // The widths of the items of m_items_text.
    mutable QString m_items_text;
    mutable QVector<qreal> m_item_widths;
};

} // namespace orvel

#endif // ORVEL_VALUELABEL_H

#ifndef REPLYSIGNALS_H
#define REPLYSIGNALS_H

#include <QObject>
#include <QStringList>
#include <QtGlobal>

QT_BEGIN_NAMESPACE
class QNetworkReply;
QT_END_NAMESPACE

// The signals of one network reply, by name, in the order they came, from
// its creation on; recording goes on after the reply has finished, so that
// a signal too many shows.
class ReplySignals : public QObject
{
    Q_OBJECT

public:
    explicit ReplySignals(QNetworkReply *reply);

    QStringList names() const { return m_names; }
    // The order that two replies of different engines share for one
    // answer, up to finished(): a signal repeated in a row counts once, and
    // only the last progress of each kind counts, as the toolkit leaves out
    // progress that comes faster than ten times a second. A download
    // progress before the first readyRead stays: it is out of order.
    QStringList order() const;
    // Signals that came after finished(). The toolkit's reply sends a
    // progress after it when a readyRead handler aborts it; ours sends none.
    int afterFinished() const;
    // The arguments of the last downloadProgress; -2 before there was one.
    qint64 lastReceived() const { return m_last_received; }
    qint64 lastTotal() const { return m_last_total; }

private:
    void add(const char *name);

    QStringList m_names;
    qint64 m_last_received = -2;
    qint64 m_last_total = -2;
};

#endif // REPLYSIGNALS_H

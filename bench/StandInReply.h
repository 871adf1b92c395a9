#ifndef ORVEL_BENCH_STANDINREPLY_H
#define ORVEL_BENCH_STANDINREPLY_H

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QVector>

namespace orvel {
namespace bench {

// What the network manager returns for a GET or PUT in the benchmarks that link
// StandInReply.cpp: that file defines the manager's get() and put() in their
// place, so that the communicator's own code runs up to the network and the
// benchmark answers each request itself, with no socket or network thread.
class StandInReply : public QNetworkReply
{
    Q_OBJECT

public:
    StandInReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, QObject *parent);

    // A 200 with `body`, as the network manager reports one: the headers,
    // the body, the end.
    void answer(const QByteArray &body);

    void abort() override;
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    QByteArray m_body;
    qint64 m_read = 0;
};

// The replies made since the last call, oldest first.
QVector<QPointer<StandInReply>> takeStandInReplies();

} // namespace bench
} // namespace orvel

#endif // ORVEL_BENCH_STANDINREPLY_H

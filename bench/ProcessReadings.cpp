#include "ProcessReadings.h"

#include <QDir>
#include <QFile>

#include <QtEndian>

namespace orvel {
namespace bench {

qint64 processorTimeNs(qint64 pid)
{
    const QString taskDir = QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList tasks = QDir(taskDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (tasks.isEmpty())
        return -1;
    qint64 sum = 0;
    for (const QString &task : tasks) {
        QFile file(taskDir + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
        // A thread that has ended meanwhile used what it used.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        sum += file.readAll().split(' ').value(0).toLongLong();
    }
    return sum;
}

int timeWaitSockets(const QHostAddress &address, quint16 port)
{
    QFile file(QStringLiteral("/proc/net/tcp"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The kernel prints the address as the word in memory, in network order,
    // and the port as a number.
    const QByteArray
        end = QByteArray::number(qToBigEndian(address.toIPv4Address()), 16).rightJustified(8, '0').toUpper() + ':'
              + QByteArray::number(port, 16).rightJustified(4, '0').toUpper();
    constexpr char TIME_WAIT[] = "06";
    int count = 0;
    file.readLine(); // the heading
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        if (fields.size() > 3 && fields.at(3) == TIME_WAIT && (fields.at(1) == end || fields.at(2) == end))
            ++count;
    }
    return count;
}

} // namespace bench
} // namespace orvel

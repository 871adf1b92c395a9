/*
 * Records the name of each signal a network reply emits, plus the arguments of the last download
 * progress, and reduces the record to an order that replies of different engines can share. As the
 * reply's child, it is destroyed with the reply.
 */
#include "ReplySignals.h"

#include <QNetworkReply>

ReplySignals::ReplySignals(QNetworkReply *reply)
    : QObject(reply)
{
    // Each lambda only appends a name; with this object as context, the connections end when it
    // does.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this]() { add("metaDataChanged"); });
    connect(reply, &QNetworkReply::readyRead, this, [this]() { add("readyRead"); });
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        add("downloadProgress");
        m_last_received = received;
        m_last_total = total;
    });
    connect(reply, &QNetworkReply::uploadProgress, this, [this]() { add("uploadProgress"); });
    connect(reply, &QNetworkReply::errorOccurred, this, [this]() { add("errorOccurred"); });
    connect(reply, &QNetworkReply::aboutToClose, this, [this]() { add("aboutToClose"); });
    connect(reply, &QNetworkReply::readChannelFinished, this, [this]() { add("readChannelFinished"); });
    connect(reply, &QNetworkReply::finished, this, [this]() { add("finished"); });
}

void ReplySignals::add(const char *name)
{
    m_names.append(QString::fromLatin1(name));
}

QStringList ReplySignals::order() const
{
    const QString download = QStringLiteral("downloadProgress");
    const QString upload = QStringLiteral("uploadProgress");
    const int finished = m_names.indexOf(QStringLiteral("finished"));
    // Keeps names up to and including the first finished; with none, mid(0, -1) keeps them all.
    const QStringList names = m_names.mid(0, finished < 0 ? -1 : finished + 1);
    QStringList order;
    bool readyReadSeen = false;
    for (int i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        readyReadSeen = readyReadSeen || name == QLatin1String("readyRead");
        // True when the same name comes again later; only such earlier progress signals may be
        // dropped, so the last of each kind stays.
        const bool laterAgain = names.indexOf(name, i + 1) > i;
        // For downloadProgress, readyRead, downloadProgress, downloadProgress, finished this
        // yields downloadProgress, readyRead, downloadProgress, finished: the first stays, since
        // no readyRead had come, and the middle one is skipped.
        const bool skipped = laterAgain && ((name == download && readyReadSeen) || name == upload);
        // The order.last() test collapses runs, so readyRead, readyRead counts once.
        if (!skipped && (order.isEmpty() || order.last() != name))
            order.append(name);
    }
    return order;
}

int ReplySignals::afterFinished() const
{
    const int at = m_names.indexOf(QStringLiteral("finished"));
    // Counts from the first finished; with no finished the answer is 0.
    return at < 0 ? 0 : m_names.size() - at - 1;
}

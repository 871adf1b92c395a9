#ifndef ORVEL_DIRECTHTTPREPLY_H
#define ORVEL_DIRECTHTTPREPLY_H

#include "ClientConnection.h"
#include "ConnectionWaiter.h"
#include "HttpResponseParser.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace orvel {

class ConnectionPool;

// A plain-HTTP GET or PUT sent straight to its host, over a connection of
// the calling thread that the pool keeps between exchanges. Each pass of
// the thread's event loop takes at most what the socket's bounded buffer
// holds, so that no peer, however it sends, keeps the thread from its other
// events, and each answer is read within the limits of HttpResponseParser.
// A request that a kept connection lost before its answer began goes once
// more on a new one. Nothing is decompressed, no cookie is kept or sent, no
// redirect is followed and no authentication is offered.
//
// It behaves as the toolkit's HTTP reply does: the same codes and texts for
// each failure, readyRead before downloadProgress, a last downloadProgress
// with the whole size, no signal after finished, a reader's buffer size
// held; the reply may be deleted in any of its own signals' handlers.
class DirectHttpReply : public QNetworkReply, private ConnectionWaiter
{
    Q_OBJECT

public:
    // `parent` is the manager that made the reply; `pool` gives its
    // connections.
    DirectHttpReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, const QByteArray &body,
                    ConnectionPool *pool, QObject *parent);
    ~DirectHttpReply() override;

    // Both fail the reply with the cancellation error at once, inside the
    // call, and close its connection.
    void abort() override;
    void close() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }
    // Reading from the connection waits while this much is unread.
    void setReadBufferSize(qint64 size) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    void useConnection(ClientConnection *connection) override;
    void failConnecting(NetworkError code, const QString &text) override;

    void start();
    void sendRequest();
    void readResponse(bool wholeSocket = false);
    qint64 roomToRead(bool wholeSocket) const;
    bool takeHead();
    bool takeBody(qint64 bodyBefore);
    void readLater();
    void onBytesWritten(qint64 bytes);
    void onSocketError(QAbstractSocket::SocketError socketError);
    void onPeerClosed();
    void resend();
    void finish();
    void cancel();
    void fail(NetworkError code, const QString &text);
    void end();
    void releaseConnection(bool keep);
    qint64 announcedLength() const;

    QPointer<ConnectionPool> m_pool;
    QPointer<ClientConnection> m_connection; // lent by the pool; gone with it
    bool m_waiting = false;                  // for a connection from the pool
    bool m_on_kept = false;                  // the request went on a kept connection
    bool m_answer_begun = false;             // a byte of the answer arrived
    bool m_read_queued = false;              // a pass of readResponse is on its way
    bool m_held = false;                     // not reading while the reader holds its buffer's worth
    QByteArray m_request_body;
    qint64 m_request_bytes = 0; // head and body, as sent on the current connection
    qint64 m_written = 0;
    bool m_upload_reported = false;
    QElapsedTimer m_progress_choke; // since the last download progress, or the start
    HttpResponseParser m_parser;
    QByteArray m_received_piece; // what one pass took from the socket
    QByteArray m_body;           // received and not yet read
    int m_read_offset = 0;       // of the next byte to read in m_body
    qint64 m_received = 0;       // bytes of the body so far
};

} // namespace orvel

#endif // ORVEL_DIRECTHTTPREPLY_H
